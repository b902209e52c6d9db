#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <clocale>
#include <ctime>

// For a test whose texts, numbers and times are meant in one locale and zone (its expected
// "€1,234.50", its Berlin wall-clock times), whatever the suite runs under: while it lives, the
// variables the program reads the user's locale and zone from (LC_ALL, LANG, TZ), the C library's
// locale and zone and Qt's default locale are that one; it restores what it found.
class PinnedLocale {
public:
    explicit PinnedLocale(const QByteArray &locale = "en_US.UTF-8", const QByteArray &zone = "Europe/Berlin")
        : m_saved { Saved("LC_ALL"), Saved("LANG"), Saved("TZ") }
        , m_cLocale(std::setlocale(LC_ALL, nullptr))
        , m_qtLocale(QLocale())
    {
        qputenv("LC_ALL", locale);
        qputenv("LANG", locale);
        qputenv("TZ", zone);
        tzset();
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale(QString::fromLatin1(locale.left(locale.indexOf('.')))));
    }
    ~PinnedLocale()
    {
        for (const Saved &saved : m_saved)
            saved.restore();
        tzset();
        std::setlocale(LC_ALL, m_cLocale.constData());
        QLocale::setDefault(m_qtLocale);
    }
    PinnedLocale(const PinnedLocale &) = delete;
    PinnedLocale &operator=(const PinnedLocale &) = delete;

private:
    struct Saved {
        explicit Saved(const char *variable)
            : name(variable)
            , wasSet(qEnvironmentVariableIsSet(variable))
            , value(qgetenv(variable))
        {
        }
        void restore() const { wasSet ? qputenv(name, value) : qunsetenv(name); }
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    Saved m_saved[3];
    QByteArray m_cLocale;
    QLocale m_qtLocale;
};
