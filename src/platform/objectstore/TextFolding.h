#pragma once

#include <QString>

// Text comparison helpers shared by predicates in memory and in SQL (as the SQL function
// vorlo_fold(text, options)), so both fold text the same way.
namespace TextFolding {
constexpr int CaseInsensitive = 0x1;
constexpr int DiacriticInsensitive = 0x2;

QString fold(const QString &text, int options);
} // namespace TextFolding
