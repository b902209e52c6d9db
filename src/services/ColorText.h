#pragma once

#include <QColor>
#include <QString>

// The text form of a colour that the record dictionary and the store carry: red, green, blue
// and alpha between 0 and 1 with six decimals, joined by "|" ("1.000000|0.000000|0.000000|1.000000").
// Written and read in the C locale whatever the user's locale is.

QString stringFromColor(const QColor &color);
// White when the text does not split into exactly four parts at "|"; a part that does not
// start with a number counts as 0, and components are clamped to 0...1.
QColor colorWithString(const QString &text);
