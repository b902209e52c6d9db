#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

class Extension;

// How the editor reaches an extension's settings by the key paths its parameter rows name.
// The shipped kinds' settings are known here; any other kind is reached through its Qt
// properties (Q_PROPERTY named as the rows' "fieldBinding"), so a new kind needs nothing from
// the editor.
namespace ExtensionAccess {

QVariantList parameterArray(const Extension *extension);
// Whether the extension has a setting under `key`.
bool hasKey(const Extension *extension, const QString &key);
QVariant value(const Extension *extension, const QString &key);
// False for a key the extension does not have.
bool setValue(Extension *extension, const QString &key, const QVariant &value);

// Fills the extension again from its dictionary in the stored list (else the one it was last
// filled from), title included, then lets the engine store the list and ends the editing.
void revertChanges(Extension *extension);

} // namespace ExtensionAccess
