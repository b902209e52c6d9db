#pragma once

#include <QByteArray>
#include <QString>

// The system's time-zone files. QTimeZone takes any word it does not know for a POSIX rule
// with offset 0, and its list of available zones leaves out the links and the old names
// ("US/Eastern", "EST5EDT"); a name is checked against the zone files instead.
namespace ZoneInfo {

// The folder the C library and QTimeZone read zone files from.
QString folder();

// Whether `name` is the name of a zone file in folder() ("Europe/Berlin", "US/Eastern",
// "Etc/GMT+5"). Answered from a cache of the calling thread after the first look.
bool isZoneName(const QByteArray &name);

} // namespace ZoneInfo
