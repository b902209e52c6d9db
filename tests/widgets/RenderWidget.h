#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// Renders a widget as it paints itself, on a transparent image, without any window background.
inline QImage renderWidget(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Colours compared per channel within `tolerance` (antialiasing and rounding of fractions).
inline bool sameColor(QColor actual, QColor expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}
