/*
 * Holds an optional network name and an availability flag, and signals when a set name differs
 * from the held one.
 */
#pragma once

#include "platform/desktop/NetworkNameSource.h"

// A Wi-Fi name the test sets.
class FakeNetworkNameSource final : public NetworkNameSource {
    Q_OBJECT

public:
    explicit FakeNetworkNameSource(QObject *parent = nullptr)
        : NetworkNameSource(parent)
    {
    }

    bool isAvailable() const override { return m_available; }
    std::optional<QString> wLANName() const override { return m_name; }
    // Emits nothing and leaves the name as it is; the two are independent.
    void setAvailable(bool available) { m_available = available; }
    void setWLANName(const std::optional<QString> &name)
    {
        // Setting an equal name, or no name twice, is no change and stays silent.
        if (name == m_name)
            return;
        m_name = name;
        Q_EMIT wLANNameChanged();
    }

private:
    bool m_available = true;
    std::optional<QString> m_name;
};
