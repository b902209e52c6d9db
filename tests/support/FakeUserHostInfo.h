/*
 * Serves four names from memory, each optional, so a test can also play a name that is missing by
 * setting std::nullopt. A setter replaces the stored value and the matching getter reads it afresh
 * at each call.
 */
#pragma once

#include "platform/desktop/UserHostInfo.h"

// User and host names the test sets; each starts with a plain sample value.
class FakeUserHostInfo final : public UserHostInfo {
    Q_OBJECT

public:
    explicit FakeUserHostInfo(QObject *parent = nullptr)
        : UserHostInfo(parent)
    {
    }

    std::optional<QString> userName() const override { return m_userName; }
    std::optional<QString> fullUserName() const override { return m_fullUserName; }
    std::optional<QString> hostName() const override { return m_hostName; }
    std::optional<QString> fullHostName() const override { return m_fullHostName; }

    void setUserName(const std::optional<QString> &name) { m_userName = name; }
    void setFullUserName(const std::optional<QString> &name) { m_fullUserName = name; }
    void setHostName(const std::optional<QString> &name) { m_hostName = name; }
    void setFullHostName(const std::optional<QString> &name)
    {
        // Stored before the signal goes out, so a slot that calls fullHostName() gets the new
        // name. Setting the same name again still signals.
        m_fullHostName = name;
        Q_EMIT fullHostNameChanged();
    }

private:
    std::optional<QString> m_userName = QStringLiteral("tester");
    std::optional<QString> m_fullUserName = QStringLiteral("Test User");
    std::optional<QString> m_hostName = QStringLiteral("testhost");
    std::optional<QString> m_fullHostName = QStringLiteral("Test Host");
};
