#include "app/ShortcutController.h"

ShortcutController *ShortcutController::sharedShortcutController()
{
    static ShortcutController *controller = new ShortcutController;
    return controller;
}

void ShortcutController::archiveShortcuts()
{
    // Nothing is recorded yet, so nothing is written: an untouched list stays as stored.
}
