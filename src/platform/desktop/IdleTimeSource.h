#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Tells how long the user has given no keyboard or pointer input. Which desktop service answers
// can be asked, so the preferences can show it.
class IdleTimeSource : public QObject {
    Q_OBJECT

public:
    enum class Backend {
        Unavailable,
        MutterIdleMonitor,
        ScreenSaverService,
        XScreenSaver,
    };
    Q_ENUM(Backend)

    using QObject::QObject;

    virtual Backend backend() const = 0;
    bool isAvailable() const { return backend() != Backend::Unavailable; }
    QString backendDisplayName() const { return displayName(backend()); }
    static QString displayName(Backend backend);

    // Seconds since the last input event of any kind; none when no backend answers.
    virtual std::optional<double> secondsSinceLastInput() = 0;
};
