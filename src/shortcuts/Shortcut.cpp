/*
 * Keeps one key binding, its stored dictionary form and its system-wide hot key in step. Setters
 * for the active flag, the global flag and the key store the value, then call updateHotKey(),
 * which releases the old registration and takes a new one if wantsHotKey() holds. A nonzero token
 * means a registration is held.
 */
#include "shortcuts/Shortcut.h"

#include "shortcuts/ShortcutController.h"
#include "shortcuts/ShortcutsLog.h"

#include <QPointer>

Shortcut::Shortcut(QObject *parent)
    : QObject(parent)
{
}

Shortcut::~Shortcut()
{
    unregisterHotKey();
}

Shortcut *Shortcut::itemFromDictionary(const QVariantMap &dict, QObject *parent)
{
    if (dict.isEmpty())
        return nullptr;
    auto *shortcut = new Shortcut(parent);
    shortcut->initializeExtensionWithDict(dict);
    return shortcut;
}

void Shortcut::initializeExtensionWithDict(const QVariantMap &dict)
{
    // On a new shortcut no key is set during the next two calls, so wantsHotKey() stays false
    // through both. Entries missing from the dictionary read as an empty name or false.
    setFunctionName(dict.value(FunctionNameKey).toString());
    setActive(dict.value(ActiveKey).toBool());
    setGlobal(dict.value(GlobalKey).toBool());
    // Last, so that the hot key is registered once.
    setShortcut(KeyCombination::fromData(dict.value(ShortcutDataKey).toByteArray()));
}

QVariantMap Shortcut::convertToDictionary() const
{
    QVariantMap dict { { ActiveKey, m_active }, { GlobalKey, m_global } };
    if (!m_functionName.isEmpty())
        dict.insert(FunctionNameKey, m_functionName);
    if (m_shortcut)
        dict.insert(ShortcutDataKey, m_shortcut->toData());
    return dict;
}

void Shortcut::setFunctionName(const QString &name)
{
    if (m_functionName == name)
        return;
    m_functionName = name;
    Q_EMIT changed();
}

void Shortcut::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Done before changed(), so a listener that asks isUnavailable() gets the answer for the new
    // state.
    updateHotKey();
    Q_EMIT changed();
}

void Shortcut::setGlobal(bool global)
{
    if (m_global == global)
        return;
    m_global = global;
    updateHotKey();
    Q_EMIT changed();
}

void Shortcut::setShortcut(const std::optional<KeyCombination> &combination)
{
    if (m_shortcut == combination)
        return;
    m_shortcut = combination;
    updateHotKey();
    Q_EMIT changed();
}

void Shortcut::updateHotKey()
{
    // Dropped and made again, so that a new key replaces the registration of the old one.
    unregisterHotKey();
    if (wantsHotKey())
        registerHotKey();
}

void Shortcut::registerHotKey()
{
    const auto service = GlobalHotKeyService::shared();
    // The token stays 0 here, which makes isUnavailable() true for a shortcut that wants a key.
    if (!service)
        return;
    // The function is looked up at press time, so a later change of it takes effect.
    QPointer<Shortcut> self(this);
    m_hotKeyToken = service->registerHotKey(*m_shortcut, [self] {
        // The service may call back after this object is gone; the QPointer is null then and the
        // press does nothing.
        if (self && self->active()) {
            qCDebug(lcShortcuts) << "global shortcut" << self->functionName();
            ShortcutController::handleShortcutWithName(self->functionName(), ShortcutController::Scope::Global);
        }
    });
    m_hotKeyService = service;
}

void Shortcut::unregisterHotKey()
{
    // Lets the destructor and updateHotKey() call this without knowing whether a key is held.
    if (m_hotKeyToken == 0)
        return;
    // The weak pointer does not keep the service alive; if it is gone, the token is simply
    // forgotten.
    if (const auto service = m_hotKeyService.lock())
        service->unregisterHotKey(m_hotKeyToken);
    m_hotKeyToken = 0;
    m_hotKeyService.reset();
}
