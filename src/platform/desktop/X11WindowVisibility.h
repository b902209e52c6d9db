#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWindow;

// Follows how much of one top-level window other windows leave in sight, from the X server's
// stacking order and window geometry. The window's own expose events cannot tell a fully
// covered window from one on screen, and the server's visibility events are never sent for
// redirected windows (every translucent window, with or without a compositor). It listens on a
// connection of its own, so the toolkit's event masks stay untouched. Off X11 it reports nothing.
class X11WindowVisibility : public QObject {
    Q_OBJECT

public:
    enum class Visibility { Unobscured, PartiallyObscured, FullyObscured };
    Q_ENUM(Visibility)

    explicit X11WindowVisibility(QWindow *window, QObject *parent = nullptr);
    ~X11WindowVisibility() override;

    bool isAvailable() const;
    // Unobscured while the window is unmapped or unknown to the server.
    Visibility visibility() const { return m_visibility; }
    // Works the state out now (the changes of other windows are followed by themselves, within
    // a tenth of a second).
    void refresh();

Q_SIGNALS:
    void visibilityChanged(X11WindowVisibility::Visibility visibility);

private:
    void handleServerEvents();
    void scheduleRefresh();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QPointer<QWindow> m_window;
    Visibility m_visibility = Visibility::Unobscured;
};
