#pragma once

#include <QObject>

// The global and local keyboard shortcuts, kept in the user default "Shortcuts".
class ShortcutController : public QObject
{
    Q_OBJECT

public:
    static ShortcutController *sharedShortcutController();

    // Writes the shortcut list back to the user defaults.
    void archiveShortcuts();

private:
    ShortcutController() = default;
};
