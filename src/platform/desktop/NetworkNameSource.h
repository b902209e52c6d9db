#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Names the Wi-Fi network the computer is on, recorded with each work-time.
class NetworkNameSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the network service answered at all.
    virtual bool isAvailable() const = 0;
    // The SSID of the first wireless interface's network; none when not on Wi-Fi or unknown.
    virtual std::optional<QString> wLANName() const = 0;

Q_SIGNALS:
    void wLANNameChanged();
};
