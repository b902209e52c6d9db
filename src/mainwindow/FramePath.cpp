#include "mainwindow/FramePath.h"

#include <algorithm>

QPainterPath FramePath::roundedRect(const QRectF &rect, double radius, int corners)
{
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    const double d = 2 * r;
    QPainterPath path;
    // Clockwise on screen from the top-left corner.
    if (corners & 1) {
        path.moveTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    } else {
        path.moveTo(rect.topLeft());
    }
    if (corners & 4)
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    else
        path.lineTo(rect.topRight());
    if (corners & 8)
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    else
        path.lineTo(rect.bottomRight());
    if (corners & 2)
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    else
        path.lineTo(rect.bottomLeft());
    path.closeSubpath();
    return path;
}
