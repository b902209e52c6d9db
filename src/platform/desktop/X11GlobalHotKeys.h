#pragma once

#include "platform/desktop/GlobalHotKeyService.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <memory>

// Hot keys as key grabs on the X11 root window, heard through the application's native events.
// Off X11 (Wayland, offscreen) it refuses every registration.
class X11GlobalHotKeys : public GlobalHotKeyService, public QAbstractNativeEventFilter {
public:
    X11GlobalHotKeys();
    ~X11GlobalHotKeys() override;
    X11GlobalHotKeys(const X11GlobalHotKeys &) = delete;
    X11GlobalHotKeys &operator=(const X11GlobalHotKeys &) = delete;

    bool isAvailable() const;
    Token registerHotKey(const KeyCombination &combination, std::function<void()> handler) override;
    void unregisterHotKey(Token token) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        std::function<void()> handler;
    };
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QHash<Token, Grab> m_grabs;
    Token m_nextToken = 1;
};
