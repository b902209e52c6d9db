#pragma once

#include <QColor>
#include <QString>

// The colour text of the store and the record dictionary: red, green, blue and alpha between
// 0 and 1 joined by "|", written and read in the C locale.
namespace ColorString {
QString fromColor(const QColor &color);
// Nothing (an invalid colour) when the text is not four numbers joined by "|"; components are
// clamped to 0...1.
QColor toColor(const QString &text);
// The text as the store and the dictionary write it back: each component clamped to 0...1, in
// single precision, with six decimals. Empty when the text is not four numbers joined by "|".
// A colour of 16 bits per component cannot hold six decimals, so the model keeps this text.
QString normalized(const QString &text);
} // namespace ColorString
