#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <clocale>

// For one test: the process locale taken from LC_ALL as QCoreApplication takes it at start-up
// (setlocale(LC_ALL, "")), so that C libraries read and write numbers as they would for a user
// of that locale. Restores the variable and the locale it found. `isAvailable()` is false when
// the system has no such locale.
class EnvironmentLocale {
public:
    explicit EnvironmentLocale(const QByteArray &name)
        : m_hadVariable(qEnvironmentVariableIsSet("LC_ALL"))
        , m_variable(qgetenv("LC_ALL"))
        , m_locale(std::setlocale(LC_ALL, nullptr))
    {
        qputenv("LC_ALL", name);
        m_available = std::setlocale(LC_ALL, "") != nullptr;
    }
    ~EnvironmentLocale()
    {
        if (m_hadVariable)
            qputenv("LC_ALL", m_variable);
        else
            qunsetenv("LC_ALL");
        std::setlocale(LC_ALL, m_locale.constData());
    }
    EnvironmentLocale(const EnvironmentLocale &) = delete;
    EnvironmentLocale &operator=(const EnvironmentLocale &) = delete;

    bool isAvailable() const { return m_available; }

private:
    bool m_hadVariable;
    QByteArray m_variable;
    QByteArray m_locale;
    bool m_available = false;
};
