/*
 * Converts a key with its modifiers to and from stored text, and to text for display. Reading goes
 * through fromKey, so stored data meets the same limits as a freshly given key.
 */
#include "platform/desktop/KeyCombination.h"

#include <QKeySequence>

namespace {
constexpr qsizetype MaximumDataSize = 256;
}

Qt::KeyboardModifiers KeyCombination::significantModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QByteArray KeyCombination::toData() const
{
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::PortableText).toUtf8();
}

std::optional<KeyCombination> KeyCombination::fromData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > MaximumDataSize)
        return std::nullopt;
    const QKeySequence sequence = QKeySequence::fromString(QString::fromUtf8(data), QKeySequence::PortableText);
    // Text may hold several strokes: "Ctrl+K, Ctrl+C" counts two and is refused.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    return fromKey(combination.key(), combination.keyboardModifiers());
}

std::optional<KeyCombination> KeyCombination::fromKey(int key, Qt::KeyboardModifiers modifiers)
{
    // A modifier pressed alone arrives as a key of its own and cannot serve as a shortcut.
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return std::nullopt;
    default:
        break;
    }
    // Reduced here so that the same stroke compares equal with or without the keypad flag.
    return KeyCombination { Qt::Key(key), significantModifiers(modifiers) };
}

QString KeyCombination::displayText() const
{
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::NativeText);
}
