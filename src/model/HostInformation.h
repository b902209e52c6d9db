#pragma once

#include <QString>

#include <memory>

// Who and where the program runs: the user's login and full names, the host's network and
// display names, and the Wi-Fi network's name. An empty text means unknown.
class HostInformation
{
public:
    virtual ~HostInformation() = default;

    // The installed instance; the system one unless a test installed another.
    static HostInformation *shared();
    // nullptr installs the system one.
    static void setShared(std::unique_ptr<HostInformation> information);

    virtual QString userName() const = 0;
    virtual QString fullUserName() const = 0;
    virtual QString hostName() const = 0;
    virtual QString fullHostName() const = 0;
    virtual QString wLANName() const = 0;
};
