#pragma once

#include "model/HostInformation.h"

#include <memory>

class NetworkNameSource;
class UserHostInfo;

// Who and where, from the desktop services: the password database and host names, and the
// Wi-Fi name NetworkManager reports on the system bus.
class SystemHostInformation : public HostInformation
{
public:
    SystemHostInformation();
    ~SystemHostInformation() override;

    QString userName() const override;
    QString fullUserName() const override;
    QString hostName() const override;
    QString fullHostName() const override;
    QString wLANName() const override;

private:
    std::unique_ptr<UserHostInfo> m_names;
    std::unique_ptr<NetworkNameSource> m_network;
};
