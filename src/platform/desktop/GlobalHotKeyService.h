#pragma once

#include "platform/desktop/KeyCombination.h"

#include <functional>
#include <memory>

// System-wide hot keys. The application installs one at launch; with none installed (or where
// the display offers no key grabs) every registration is refused and the shortcut is unavailable.
class GlobalHotKeyService {
public:
    // 0 stands for "not registered".
    using Token = int;

    virtual ~GlobalHotKeyService() = default;

    static std::shared_ptr<GlobalHotKeyService> shared() { return s_shared; }
    static void setShared(std::shared_ptr<GlobalHotKeyService> service) { s_shared = std::move(service); }

    // The handler runs on the main thread for every press. Answers 0 when the key cannot be had.
    virtual Token registerHotKey(const KeyCombination &combination, std::function<void()> handler) = 0;
    virtual void unregisterHotKey(Token token) = 0;

private:
    static inline std::shared_ptr<GlobalHotKeyService> s_shared;
};
