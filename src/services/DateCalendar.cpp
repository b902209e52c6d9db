#include "services/DateCalendar.h"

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
    return m_timeZoneId.isEmpty() ? QTimeZone::systemTimeZoneId() : m_timeZoneId;
}

QTimeZone DateCalendar::timeZone() const
{
    return m_timeZoneId.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(m_timeZoneId);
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
