#pragma once

#include <QLatin1String>

// Keys of a format-options dictionary, as extension files and the "Extensions" setting
// store them (the misspellings are part of the stored names).
namespace FormatOptions {
inline constexpr QLatin1String CustomUnits{"CustomUnits"};
inline constexpr QLatin1String UnitsFormat{"UnitsFormat"};
inline constexpr QLatin1String Style{"Style"};
inline constexpr QLatin1String DateFormat{"DateFormat"};
inline constexpr QLatin1String TimeFormat{"TimeFormat"};
inline constexpr QLatin1String CurrenctSymbol{"CurrenctSymbol"};
inline constexpr QLatin1String Multiplicator{"Multiplicator"};
inline constexpr QLatin1String Decimals{"Decimals"};
inline constexpr QLatin1String ThousandsSeperator{"ThousandsSeperator"};
inline constexpr QLatin1String Rounding{"Rounding"};
inline constexpr QLatin1String IgnoreRounding{"IgnoreRounding"};
} // namespace FormatOptions

// Settings the duration texts read on every call.
namespace FormattingSettings {
inline constexpr QLatin1String WorkingHoursPerDay{"WorkingHoursPerDay"};
inline constexpr QLatin1String WorkingDaysPerWeek{"WorkingDaysPerWeek"};
} // namespace FormattingSettings
