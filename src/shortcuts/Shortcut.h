#pragma once

#include "platform/desktop/GlobalHotKeyService.h"
#include "platform/desktop/KeyCombination.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

// One binding of a key combination to a shortcut function. An inactive shortcut is kept but does
// nothing. An active global shortcut with a key holds one hot-key registration with the installed
// GlobalHotKeyService, kept in step by its setters.
class Shortcut : public QObject {
    Q_OBJECT

public:
    static inline const QString FunctionNameKey = QStringLiteral("FunctionName");
    static inline const QString ActiveKey = QStringLiteral("Active");
    static inline const QString GlobalKey = QStringLiteral("Global");
    static inline const QString ShortcutDataKey = QStringLiteral("ShortcutData");

    // No function, not active, local, no key.
    explicit Shortcut(QObject *parent = nullptr);
    ~Shortcut() override;

    // Null for an empty dictionary.
    static Shortcut *itemFromDictionary(const QVariantMap &dict, QObject *parent = nullptr);
    void initializeExtensionWithDict(const QVariantMap &dict);
    QVariantMap convertToDictionary() const;

    QString functionName() const { return m_functionName; }
    void setFunctionName(const QString &name);
    // Off: no hot key is held and the local matching passes the shortcut by.
    bool active() const { return m_active; }
    void setActive(bool active);
    bool global() const { return m_global; }
    void setGlobal(bool global);
    std::optional<KeyCombination> shortcut() const { return m_shortcut; }
    void setShortcut(const std::optional<KeyCombination> &combination);

    // Active, global and with a key: it should hold a system-wide key.
    bool wantsHotKey() const { return m_active && m_global && m_shortcut; }
    // Wants a hot key, but the system-wide key could not be had (no grabs on this display, or
    // another program holds the key).
    bool isUnavailable() const { return wantsHotKey() && m_hotKeyToken == 0; }

Q_SIGNALS:
    void changed();

private:
    void updateHotKey();
    void registerHotKey();
    void unregisterHotKey();

    QString m_functionName;
    bool m_active = false;
    bool m_global = false;
    std::optional<KeyCombination> m_shortcut;
    GlobalHotKeyService::Token m_hotKeyToken = 0;
    // The service the token belongs to, so a replaced service is never asked about it.
    std::weak_ptr<GlobalHotKeyService> m_hotKeyService;
};
