#include "widgets/RoundedRectangle.h"

#include <algorithm>

// The corner bits were defined for a y-up plane, where "top" is the larger y. Qt's y grows
// downwards, so the visual top of a QRectF is rect.top() (the smaller y). The path below is
// therefore built on screen terms: Corner::TopLeft always rounds the corner that appears top-left,
// which is (left, top) here and (min x, max y) in the y-up plane. Qt's arc angles are measured
// counter-clockwise as seen on screen, so the angles of the y-up construction carry over as they
// are, and the path keeps its counter-clockwise visual order: bottom-left, bottom-right,
// top-right, top-left.
QPainterPath RoundedRectangle::bezierPathWithRoundedRect(const QRectF &rect, qreal cornerRadius, CornerMask inCorners)
{
    const qreal r = std::max<qreal>(0, std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2));
    const CornerMask rounded = r > 0 ? inCorners : Corners::None;
    const QRectF inner = rect.adjusted(r, r, -r, -r);
    const QSizeF arcSize(2 * r, 2 * r);
    auto arcRect = [&](QPointF centre) { return QRectF(centre - QPointF(r, r), arcSize); };

    QPainterPath path;
    if (rounded.testFlag(Corner::BottomLeft))
        path.arcMoveTo(arcRect(inner.bottomLeft()), 180);
    else
        path.moveTo(rect.bottomLeft());
    if (rounded.testFlag(Corner::BottomLeft))
        path.arcTo(arcRect(inner.bottomLeft()), 180, 90);

    if (rounded.testFlag(Corner::BottomRight))
        path.arcTo(arcRect(inner.bottomRight()), 270, 90);
    else
        path.lineTo(rect.bottomRight());

    if (rounded.testFlag(Corner::TopRight))
        path.arcTo(arcRect(inner.topRight()), 0, 90);
    else
        path.lineTo(rect.topRight());

    if (rounded.testFlag(Corner::TopLeft))
        path.arcTo(arcRect(inner.topLeft()), 90, 90);
    else
        path.lineTo(rect.topLeft());

    path.closeSubpath();
    return path;
}

QPainterPath RoundedRectangle::bezierPathWithRoundedRect(const QRectF &rect, qreal cornerRadius)
{
    return bezierPathWithRoundedRect(rect, cornerRadius, Corners::All);
}
