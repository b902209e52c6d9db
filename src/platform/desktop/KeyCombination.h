#pragma once

#include <QByteArray>
#include <QKeyCombination>

#include <optional>

// One recorded key with its modifiers, and the form it is stored in ("ShortcutData").
struct KeyCombination {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    // Keypad and group-switch flags are dropped: only Shift, Control, Alt and Meta count.
    static Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers);

    // The portable text of the key sequence, e.g. "Ctrl+Shift+K".
    QByteArray toData() const;
    // Nothing for empty, oversized or unreadable data, or data holding more than one key.
    static std::optional<KeyCombination> fromData(const QByteArray &data);
    // Nothing for a lone modifier or an unknown key.
    static std::optional<KeyCombination> fromKey(int key, Qt::KeyboardModifiers modifiers);

    QString displayText() const;

    friend bool operator==(const KeyCombination &a, const KeyCombination &b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};
