/*
 * Registrations sit in a map keyed by a token from a rising counter, and simulating a key press
 * walks that map for equal combinations. Removing by token drops the handler with its key, so
 * later presses no longer reach it.
 */
#pragma once

#include "platform/desktop/GlobalHotKeyService.h"

#include <QMap>

// Records hot-key registrations; `press` runs the handlers of a combination. `refusing` makes it
// refuse every key, as a display without grabs does.
class FakeGlobalHotKeys : public GlobalHotKeyService {
public:
    bool refusing = false;

    Token registerHotKey(const KeyCombination &combination, std::function<void()> handler) override
    {
        if (refusing)
            return 0;
        // Numbers start at 1 and are not reused, so 0 stays free to report a refusal.
        const Token token = m_next++;
        m_registered.insert(token, { combination, std::move(handler) });
        return token;
    }
    void unregisterHotKey(Token token) override { m_registered.remove(token); }

    QList<KeyCombination> registeredKeys() const
    {
        QList<KeyCombination> keys;
        for (const auto &entry : m_registered)
            keys.append(entry.first);
        return keys;
    }
    void press(const KeyCombination &combination)
    {
        // Iterates over a copy, since a handler may register or unregister keys while the loop
        // runs.
        const auto registered = m_registered;
        for (const auto &entry : registered) {
            if (entry.first == combination)
                entry.second();
        }
    }

private:
    QMap<Token, std::pair<KeyCombination, std::function<void()>>> m_registered;
    Token m_next = 1;
};
