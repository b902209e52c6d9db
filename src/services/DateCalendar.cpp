#include "services/DateCalendar.h"

#include "platform/ZoneInfo.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// The zone that the zone file at `path` holds: its name within a zone folder, or the POSIX rule
// at the end of a file of version 2 or later; UTC for anything else, as the C library reads it.
QByteArray zoneIdOfFile(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = ZoneInfo::folder() + u'/';
    for (const QString &candidate : { info.absoluteFilePath(), info.canonicalFilePath() }) {
        if (!candidate.startsWith(prefix))
            continue;
        const QByteArray id = candidate.mid(prefix.size()).toUtf8();
        if (ZoneInfo::isZoneName(id))
            return id;
    }
    constexpr qint64 maximumBytes = 1 << 20;
    const QFileInfo target(info.canonicalFilePath());
    QFile file(target.absoluteFilePath());
    if (target.isFile() && target.size() <= maximumBytes && file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.read(maximumBytes);
        if (data.startsWith("TZif") && data.size() > 5 && data.at(4) >= '2' && data.endsWith('\n')) {
            const qsizetype start = data.lastIndexOf('\n', data.size() - 2);
            const QByteArray rule = data.mid(start + 1, data.size() - start - 2);
            if (start >= 0 && !rule.isEmpty() && QTimeZone(rule).isValid())
                return rule;
        }
    }
    return QByteArrayLiteral("UTC");
}

} // namespace

DateCalendar::DateCalendar(const QString &localeIdentifier, const QByteArray &timeZoneId)
    : m_localeIdentifier(localeIdentifier)
    , m_timeZoneId(timeZoneId)
{
}

QString DateCalendar::localeIdentifier() const
{
    if (m_localeIdentifier.isEmpty())
        return userLocaleIdentifier();
    // ICU keywords ("@fw=mon") stay; only a POSIX encoding is cut off.
    const qsizetype at = m_localeIdentifier.indexOf(u'@');
    const QString base = at < 0 ? m_localeIdentifier : m_localeIdentifier.left(at);
    const QString keywords = at < 0 ? QString() : m_localeIdentifier.mid(at);
    const qsizetype dot = base.indexOf(u'.');
    return (dot < 0 ? base : base.left(dot)) + keywords;
}

QByteArray DateCalendar::timeZoneId() const
{
    return m_timeZoneId.isEmpty() ? systemTimeZoneId() : m_timeZoneId;
}

QTimeZone DateCalendar::timeZone() const
{
    if (m_timeZoneId.isEmpty() && !std::getenv("TZ"))
        return QTimeZone::systemTimeZone();
    // A name the zone data does not know counts in UTC, as the C library does with it.
    const QTimeZone zone(timeZoneId());
    return zone.isValid() ? zone : QTimeZone::utc();
}

QByteArray DateCalendar::systemTimeZoneId()
{
    const char *variable = std::getenv("TZ");
    if (!variable)
        return QTimeZone::systemTimeZoneId();
    QByteArray value(variable);
    if (value.startsWith(':'))
        value.remove(0, 1);
    if (value.isEmpty())
        return QByteArrayLiteral("UTC");
    // Asked for every date computed: a value is looked up once while TZ stays the same. A name
    // or rule the zone data cannot read is UTC, as the C library counts it.
    thread_local QByteArray knownValue;
    thread_local QByteArray knownId;
    if (value != knownValue) {
        if (value.startsWith('/'))
            knownId = zoneIdOfFile(QString::fromLocal8Bit(value));
        else
            knownId = QTimeZone(value).isValid() ? value : QByteArrayLiteral("UTC");
        knownValue = value;
    }
    return knownId;
}

QString DateCalendar::identity() const
{
    return localeIdentifier() + u'|' + QString::fromLatin1(timeZoneId());
}

QString DateCalendar::userLocaleIdentifier()
{
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return localeIdentifierFromPosix(value);
    }
    return QStringLiteral("en_US");
}

QString DateCalendar::localeIdentifierFromPosix(const QString &value)
{
    QString id = value;
    for (const QChar cut : {u'.', u'@'}) {
        const qsizetype index = id.indexOf(cut);
        if (index >= 0)
            id.truncate(index);
    }
    if (id.isEmpty() || id == u"C" || id == u"POSIX")
        return QStringLiteral("en_US");
    return id;
}
