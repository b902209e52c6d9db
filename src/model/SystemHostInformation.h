#pragma once

#include "model/HostInformation.h"

// Names from the password database (getpwuid_r), the host name, and the pretty host name of
// /etc/machine-info when there is one. The Wi-Fi name is unknown here: the network service
// that knows it is asked elsewhere.
class SystemHostInformation : public HostInformation
{
public:
    QString userName() const override;
    QString fullUserName() const override;
    QString hostName() const override;
    QString fullHostName() const override;
    QString wLANName() const override { return {}; }
};
