#include "model/ColorString.h"

#include "services/ColorText.h"

#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace ColorString {

QString fromColor(const QColor &color)
{
    return stringFromColor(color);
}

namespace {
// A number in the C locale, as QString::toDouble reads it (a sign, blanks around it), without
// its look-up of the locale's data, which costs each of a timeline's colours some thousands of
// instructions as its row is read.
std::optional<double> readNumber(QStringView text)
{
    text = text.trimmed();
    char latin[64] = {};
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() >= qsizetype(sizeof latin)) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    qsizetype length = 0;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        latin[length++] = char(c.unicode());
    }
    const char *begin = latin;
    const char *end = latin + length;
    // One sign at most: std::from_chars reads a minus but no plus.
    if (*begin == '+' && (++begin == end || *begin == '-'))
        return std::nullopt;
    double number = 0;
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

bool readComponents(const QString &text, float (&components)[4])
{
    int count = 0;
    for (const QStringView part : QStringView(text).tokenize(u'|')) {
        if (count == 4)
            return false;
        const std::optional<double> number = readNumber(part);
        if (!number || !std::isfinite(*number))
            return false;
        components[count++] = static_cast<float>(std::clamp(*number, 0.0, 1.0));
    }
    return count == 4;
}
} // namespace

QColor toColor(const QString &text)
{
    float components[4];
    if (!readComponents(text, components))
        return {};
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

QString normalized(const QString &text)
{
    float components[4];
    if (!readComponents(text, components))
        return {};
    QString written;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            written += u'|';
        written += QString::number(double(components[i]), 'f', 6);
    }
    return written;
}

} // namespace ColorString
