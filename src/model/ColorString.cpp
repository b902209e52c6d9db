#include "model/ColorString.h"

#include "services/ColorText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ColorString {

QString fromColor(const QColor &color)
{
    return stringFromColor(color);
}

namespace {
bool readComponents(const QString &text, float (&components)[4])
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double number = parts.at(i).trimmed().toDouble(&ok); // C locale
        if (!ok || !std::isfinite(number))
            return false;
        components[i] = static_cast<float>(std::clamp(number, 0.0, 1.0));
    }
    return true;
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
