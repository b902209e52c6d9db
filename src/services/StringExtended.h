#pragma once

#include <QColor>
#include <QString>

#include <optional>

// A text with the one font and colour it is drawn in.
struct StyledText
{
    QString text;
    QString fontFamily;
    int pixelSize = 0;
    QColor color;
};

namespace StringExtended {

// The text in the small label face at 11 pixels, black; nothing for an empty text. The
// design's face is not shipped on this system; the label face Debian ships stands in.
std::optional<StyledText> attributedS11(const QString &text);

} // namespace StringExtended
