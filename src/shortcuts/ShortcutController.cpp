/*
 * Owns the list of shortcuts, loads and stores it, and routes key presses to named functions.
 * Global shortcuts reach handleShortcutWithName() from their hot-key callbacks, local ones from
 * the application's event filter through handleKeyDown(). Handlers live in a table apart from the
 * controller, so they can be set before it exists and outlast a reset. A change to a listed
 * shortcut arms a single delayed write of the whole list.
 */
#include "shortcuts/ShortcutController.h"

#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/X11GlobalHotKeys.h"
#include "shortcuts/Shortcut.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>

namespace {

ShortcutController *s_controller = nullptr;
const QString ArchiveOperation = QStringLiteral("archiveShortcuts");

// Created on first use, so setting a handler does not depend on the order in which static objects
// are built.
QHash<QString, std::function<bool()>> &functionHandlers()
{
    static QHash<QString, std::function<bool()>> handlers;
    return handlers;
}

} // namespace

ShortcutController *ShortcutController::sharedShortcutController()
{
    if (!s_controller) {
        // The service has to be in place before the constructor runs, since loading registers hot
        // keys at once. One that is already installed is kept.
        if (!GlobalHotKeyService::shared() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            GlobalHotKeyService::setShared(std::make_shared<X11GlobalHotKeys>());
        s_controller = new ShortcutController;
    }
    return s_controller;
}

void ShortcutController::resetSharedShortcutController()
{
    delete s_controller;
    s_controller = nullptr;
}

ShortcutController::ShortcutController()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Read at once, so that the global hot keys work before the application sees its first key.
    loadShortcuts();
}

ShortcutController::~ShortcutController()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // A scheduled write may still be waiting, so the list is written now, while its shortcuts
    // still exist.
    if (m_loaded)
        archiveShortcuts();
    // The shortcuts have no parent object, so they are deleted here; each one releases its hot key
    // as it goes.
    qDeleteAll(m_shortcutArray);
}

bool ShortcutController::handleShortcutWithName(const QString &name, Scope)
{
    // value() returns a copy, so a handler may replace or remove its own entry while it runs.
    const auto handler = functionHandlers().value(name);
    if (handler)
        return handler();
    return false;
}

void ShortcutController::setFunctionHandler(const QString &name, std::function<bool()> handler)
{
    if (handler)
        functionHandlers().insert(name, std::move(handler));
    else
        functionHandlers().remove(name);
}

QList<Shortcut *> ShortcutController::shortcutArray()
{
    if (!m_loaded)
        loadShortcuts();
    return m_shortcutArray;
}

void ShortcutController::loadShortcuts()
{
    // Set first, so that a call of shortcutArray() during loading does not start a second load.
    m_loaded = true;
    const QVariantList stored = UserDefaults::standardUserDefaults()->arrayForKey(ShortcutsKey);
    for (const QVariant &entry : stored) {
        if (Shortcut *shortcut = Shortcut::itemFromDictionary(entry.toMap()))
            adopt(shortcut);
    }
    // With nothing usable stored, the list starts with one entry for toggling the window. It has
    // no key yet, so it holds no hot key until one is set.
    if (m_shortcutArray.isEmpty()) {
        auto *shortcut = new Shortcut;
        shortcut->setFunctionName(ToggleWindowFunction);
        shortcut->setActive(true);
        shortcut->setGlobal(true);
        adopt(shortcut);
    }
}

void ShortcutController::adopt(Shortcut *shortcut)
{
    m_shortcutArray.append(shortcut);
    // Connected only now, so values set before adopt() cause no write; loading therefore does not
    // schedule one.
    connect(shortcut, &Shortcut::changed, this, &ShortcutController::scheduleArchive);
}

void ShortcutController::scheduleArchive()
{
    // Several changes in one turn share one write. It reads the list when it runs, so changes made
    // after arming are included.
    if (!Scheduler::shared()->isArmed(this, ArchiveOperation))
        Scheduler::shared()->arm(this, ArchiveOperation, {}, 0.0, [this] { archiveShortcuts(); });
}

Shortcut *ShortcutController::addShortcut()
{
    // Called for its loading: stored entries must be in the list before the new one is appended.
    shortcutArray();
    auto *shortcut = new Shortcut;
    adopt(shortcut);
    scheduleArchive();
    Q_EMIT shortcutArrayChanged();
    return shortcut;
}

Shortcut *ShortcutController::addShortcutWithFunction(const QString &functionName)
{
    // The name is checked against the bindable functions before anything is created.
    // "toggleWindow" gives a global shortcut, "nextTimeline" a local one.
    for (const QVariant &entry : allFunctionsArray()) {
        const QVariantMap function = entry.toMap();
        if (function.value(QStringLiteral("value")).toString() != functionName)
            continue;
        shortcutArray();
        auto *shortcut = new Shortcut;
        shortcut->setFunctionName(functionName);
        shortcut->setActive(true);
        shortcut->setGlobal(function.value(QStringLiteral("global")).toBool());
        adopt(shortcut);
        scheduleArchive();
        Q_EMIT shortcutArrayChanged();
        return shortcut;
    }
    return nullptr;
}

void ShortcutController::removeShortcut(Shortcut *shortcut)
{
    // Removal also proves ownership: a pointer that is not in the list, null included, is left
    // alone. The signal comes last, when the list no longer holds the deleted object.
    if (m_shortcutArray.removeOne(shortcut)) {
        delete shortcut;
        scheduleArchive();
        Q_EMIT shortcutArrayChanged();
    }
}

void ShortcutController::archiveShortcuts()
{
    const QList<Shortcut *> list = shortcutArray();
    if (list.isEmpty())
        return;
    QVariantList records;
    for (const Shortcut *shortcut : list)
        records.append(shortcut->convertToDictionary());
    UserDefaults::standardUserDefaults()->setObject(records, ShortcutsKey);
}

QVariantList ShortcutController::allFunctionsArray()
{
    // Built on the first call and then kept, so the labels stay in the language in use at that
    // time.
    if (m_allFunctionsArray.isEmpty()) {
        m_allFunctionsArray = {
            QVariantMap { { QStringLiteral("label"), tr("Toggle Window") },
                { QStringLiteral("value"), ToggleWindowFunction }, { QStringLiteral("global"), true } },
            QVariantMap { { QStringLiteral("label"), tr("Next Timeline") },
                { QStringLiteral("value"), NextTimelineFunction }, { QStringLiteral("global"), false } },
        };
    }
    return m_allFunctionsArray;
}

bool ShortcutController::handleKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const auto pressed = KeyCombination::fromKey(key, modifiers);
    if (!pressed)
        return false;
    for (Shortcut *shortcut : shortcutArray()) {
        // Global shortcuts are passed over because their hot key runs them. One without a key
        // never matches, as an empty optional differs from the pressed combination.
        if (!shortcut->active() || shortcut->global() || shortcut->shortcut() != pressed)
            continue;
        // A handler that answers false does not end the search, so another shortcut on the same
        // key gets its turn. If none acts, the press goes on to the window.
        if (handleShortcutWithName(shortcut->functionName(), Scope::Local))
            return true;
    }
    return false;
}

bool ShortcutController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Every key press reaches its window first; an unhandled one is then offered to the focus
    // widget and each of its parents, which must not run the shortcuts again.
    if (!watched->isWindowType())
        return false;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    // True stops the delivery, so a press taken by a shortcut does not also type into the focus
    // widget.
    return handleKeyDown(keyEvent->key(), keyEvent->modifiers());
}
