#include "services/ColorText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The number at the start of a part, as strtof would read it but never in the user's locale.
float leadingNumber(const QString &part)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(part);
    if (!match.hasMatch())
        return 0.0f;
    const float value = match.captured(0).trimmed().toFloat();
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// A colour keeps 16 bits per component, so a text read in comes back a little off ("0.5" as
// 0.500008). A value that a decimal of up to four places reads back to is written as that
// decimal ("0.500000"), any other as its nearest six-place decimal ("0.666667"): either way a
// text read and written again stays the same.
QString component(float value)
{
    constexpr double steps = 65535.0;
    const long stored = std::lround(double(value) * steps);
    for (int digits = 1; digits <= 4; ++digits) {
        const double scale = std::pow(10.0, digits);
        const double shortest = std::round(double(value) * scale) / scale;
        if (std::lround(shortest * steps) == stored)
            return QString::number(shortest, 'f', 6);
    }
    return QString::number(double(value), 'f', 6);
}

} // namespace

QString stringFromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return component(float(rgb.redF())) + u'|' + component(float(rgb.greenF())) + u'|' + component(float(rgb.blueF()))
        + u'|' + component(float(rgb.alphaF()));
}

QColor colorWithString(const QString &text)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 4)
        return QColor(Qt::white);
    return QColor::fromRgbF(
        leadingNumber(parts[0]), leadingNumber(parts[1]), leadingNumber(parts[2]), leadingNumber(parts[3]));
}
