#pragma once

#include <QPainterPath>
#include <QRectF>

// The rounded shapes of the main window's frame. Corners are named as seen on screen:
// 1 top-left, 2 bottom-left, 4 top-right, 8 bottom-right.
namespace FramePath {

inline constexpr int TopCorners = 5;
inline constexpr int BottomCorners = 10;
inline constexpr int BottomRightCorner = 8;
inline constexpr int AllCorners = 15;

QPainterPath roundedRect(const QRectF &rect, double radius, int corners);

} // namespace FramePath
