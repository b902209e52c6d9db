/*
 * Builds rounded outlines, converting the integer corner bits to a CornerMask.
 */
#include "mainwindow/FramePath.h"

#include "widgets/RoundedRectangle.h"

QPainterPath FramePath::roundedRect(const QRectF &rect, double radius, int corners)
{
    return RoundedRectangle::bezierPathWithRoundedRect(rect, radius, CornerMask::fromInt(corners));
}
