/*
 * Answers each name from one of two sources opened on the system bus, and turns a missing answer
 * into an empty text, so a caller cannot tell an unknown name from an empty one.
 */
#include "model/SystemHostInformation.h"

#include "platform/desktop/NetworkManagerNameSource.h"
#include "platform/desktop/SystemUserHostInfo.h"

#include <QDBusConnection>

SystemHostInformation::SystemHostInformation()
    : m_names(std::make_unique<SystemUserHostInfo>(QDBusConnection::systemBus()))
    , m_network(std::make_unique<NetworkManagerNameSource>(QDBusConnection::systemBus()))
{
}

// Defined here because the header only forward-declares the two held types, and unique_ptr needs
// them complete to delete them.
SystemHostInformation::~SystemHostInformation() = default;

QString SystemHostInformation::userName() const
{
    return m_names->userName().value_or(QString());
}

QString SystemHostInformation::fullUserName() const
{
    return m_names->fullUserName().value_or(QString());
}

QString SystemHostInformation::hostName() const
{
    return m_names->hostName().value_or(QString());
}

QString SystemHostInformation::fullHostName() const
{
    return m_names->fullHostName().value_or(QString());
}

QString SystemHostInformation::wLANName() const
{
    return m_network->wLANName().value_or(QString());
}
