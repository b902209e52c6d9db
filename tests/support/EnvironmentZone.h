#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// For one test: TZ set to `value` (or unset), as a user's session sets it, with the C library
// told; the variable as it was comes back after the test.
class EnvironmentZone
{
public:
    enum class Variable { Set, Unset };

    explicit EnvironmentZone(const QByteArray &value, Variable variable = Variable::Set)
        : m_wasSet(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        if (variable == Variable::Set)
            qputenv("TZ", value);
        else
            qunsetenv("TZ");
        tzset();
    }
    ~EnvironmentZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    EnvironmentZone(const EnvironmentZone &) = delete;
    EnvironmentZone &operator=(const EnvironmentZone &) = delete;

private:
    bool m_wasSet;
    QByteArray m_previous;
};
