/*
 * Pairs a text with fixed drawing attributes, or gives nothing when it is empty.
 */
#include "services/StringExtended.h"

namespace StringExtended {

std::optional<StyledText> attributedS11(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return StyledText{text, QStringLiteral("Lato"), 11, QColor(Qt::black)};
}

} // namespace StringExtended
