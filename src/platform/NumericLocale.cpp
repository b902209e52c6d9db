#include "platform/NumericLocale.h"

#include <clocale>

namespace {

locale_t cLocale()
{
    // Made once and kept for the process's life; newlocale with "C" cannot fail for want of data.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

namespace NumericLocale {

void useFileNotation()
{
    std::setlocale(LC_NUMERIC, "C");
}

FileNotationScope::FileNotationScope()
    : m_previous(uselocale(cLocale()))
{
}

FileNotationScope::~FileNotationScope()
{
    uselocale(m_previous);
}

} // namespace NumericLocale
