#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

// Starts the application at login through an XDG autostart entry: registering writes
// "vorlo.desktop" into the autostart folder, unregistering removes it. The entry's presence is
// the state; nothing else remembers it.
class GeneralLoginItemController : public QObject {
    Q_OBJECT

public:
    enum class LoginItemState { NotRegistered, Registered };
    Q_ENUM(LoginItemState)

    static inline const QString EntryFileName = QStringLiteral("vorlo.desktop");

    // `autostartDirectory` empty: "$XDG_CONFIG_HOME/autostart". `executablePath` empty: this
    // process's executable.
    explicit GeneralLoginItemController(
        const QString &autostartDirectory = {}, const QString &executablePath = {}, QObject *parent = nullptr);

    QString entryFilePath() const;
    LoginItemState state() const;
    // Writes the entry atomically, or removes it; a missing entry counts as removed.
    Result<void> setState(LoginItemState state);

    // The desktop entry's text for `executablePath`.
    static QByteArray desktopEntry(const QString &executablePath);
    // `path` as one argument of an Exec key: quoted where needed, with the escapes the
    // desktop-entry format requires of the argument and of the key's value.
    static QString execArgument(const QString &path);

Q_SIGNALS:
    void stateChanged(GeneralLoginItemController::LoginItemState state);

private:
    QString m_directory;
    QString m_executable;
};
