#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// Who works and on which computer: the names recorded with each work-time. Each is read when
// asked; none when the system cannot tell.
class UserHostInfo : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QString> userName() const = 0; // login name
    virtual std::optional<QString> fullUserName() const = 0; // the person's name
    virtual std::optional<QString> hostName() const = 0; // network host name
    virtual std::optional<QString> fullHostName() const = 0; // the name the owner gave the computer

    // The person's name from a password entry's comment field: its first comma-separated part,
    // trimmed; none when that is empty.
    static std::optional<QString> fullNameFromGecos(const QByteArray &gecos);

Q_SIGNALS:
    void fullHostNameChanged();
};
