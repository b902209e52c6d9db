#pragma once

#include <QFlags>
#include <QPainterPath>
#include <QRectF>

// The corners of a rectangle, named as they appear on screen. The bit values are those of the
// stored and shared corner masks: 1 top-left, 2 bottom-left, 4 top-right, 8 bottom-right.
enum class Corner : int {
    TopLeft = 1,
    BottomLeft = 2,
    TopRight = 4,
    BottomRight = 8,
};
Q_DECLARE_FLAGS(CornerMask, Corner)
Q_DECLARE_OPERATORS_FOR_FLAGS(CornerMask)

namespace Corners {
constexpr CornerMask None = CornerMask::fromInt(0);
constexpr CornerMask All = CornerMask::fromInt(15);
constexpr CornerMask Top = CornerMask::fromInt(5);
constexpr CornerMask Bottom = CornerMask::fromInt(10);
} // namespace Corners

// Rounded-rectangle paths for the views that draw the window's rounded shapes.
class RoundedRectangle {
public:
    // A closed path of `rect` whose corners in `inCorners` are quarter circles. The radius is
    // clamped to half the shorter side (and to 0 from below); mask 0 gives the plain rectangle.
    static QPainterPath bezierPathWithRoundedRect(const QRectF &rect, qreal cornerRadius, CornerMask inCorners);
    // The same with all four corners rounded.
    static QPainterPath bezierPathWithRoundedRect(const QRectF &rect, qreal cornerRadius);
};
