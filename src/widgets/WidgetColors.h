#pragma once

#include <QColor>

// The named colours the generic controls fall back to: light grey is two thirds white, grey
// one half, white(level) an opaque grey of that level.
namespace WidgetColors {
inline QColor white(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}
inline QColor lightGray()
{
    return white(2.0 / 3.0);
}
inline QColor gray()
{
    return white(0.5);
}
inline QColor yellow()
{
    return QColor::fromRgbF(1, 1, 0);
}
inline QColor clear()
{
    return QColor::fromRgbF(0, 0, 0, 0);
}
} // namespace WidgetColors
