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

QColor toColor(const QString &text)
{
    const QStringList parts = text.split(u'|');
    if (parts.size() != 4)
        return {};
    float components[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double number = parts.at(i).trimmed().toDouble(&ok); // C locale
        if (!ok || !std::isfinite(number))
            return {};
        components[i] = static_cast<float>(std::clamp(number, 0.0, 1.0));
    }
    return QColor::fromRgbF(components[0], components[1], components[2], components[3]);
}

} // namespace ColorString
