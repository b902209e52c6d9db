#pragma once

#include <QObject>
#include <QVariantList>

#include <functional>

class Shortcut;

// The global and local keyboard shortcuts, kept in the user default "Shortcuts". It watches the
// application's key presses for the local ones and runs shortcut functions by name.
class ShortcutController : public QObject {
    Q_OBJECT

public:
    static inline const QString ShortcutsKey = QStringLiteral("Shortcuts");
    static inline const QString ToggleWindowFunction = QStringLiteral("toggleWindow");
    static inline const QString NextTimelineFunction = QStringLiteral("nextTimeline");

    enum class Scope { Global, Local };

    static ShortcutController *sharedShortcutController();
    // Drops the shared instance, archiving its list first (tests, quit).
    static void resetSharedShortcutController();

    // Runs a shortcut function; true when it acted. "toggleWindow" always acts; "nextTimeline"
    // answers what the installed handler answers (false without one); other names do nothing.
    static bool handleShortcutWithName(const QString &name, Scope scope);
    // Replaces what a function runs (the engine installs "nextTimeline"; tests install fakes).
    // An empty handler restores the default.
    static void setFunctionHandler(const QString &name, std::function<bool()> handler);

    // The list, read from the user defaults on first use (which registers the global hot keys).
    QList<Shortcut *> shortcutArray();
    // Appends a new shortcut in its initial state; the controller owns it.
    Shortcut *addShortcut();
    // Appends an active shortcut for a function, global as the function's "global" entry says;
    // null for a name that is not in allFunctionsArray.
    Shortcut *addShortcutWithFunction(const QString &functionName);
    void removeShortcut(Shortcut *shortcut);
    // Writes the list to "Shortcuts"; an empty list leaves the stored value as it was. Every
    // change of the list or of a shortcut in it is archived in the next turn of the main loop.
    void archiveShortcuts();
    // The bindable functions: dictionaries with "label", "value" and "global".
    QVariantList allFunctionsArray();

    // The local matching of one key press; true when a shortcut took it.
    bool handleKeyDown(int key, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void shortcutArrayChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortcutController();
    ~ShortcutController() override;
    void loadShortcuts();
    // Takes the shortcut into the list kept: its changes are archived.
    void adopt(Shortcut *shortcut);
    void scheduleArchive();

    bool m_loaded = false;
    QList<Shortcut *> m_shortcutArray;
    QVariantList m_allFunctionsArray;
};
