#pragma once

#include <QString>

// The modules of the program's own that it loads at their first use instead of at each start
// (the network module, the print panel), so that the Qt libraries they need, and what those
// bring along, are not loaded before the window shows. A module is found only in fixed places:
// installed, in the program's library folder beside its bin folder; in a build folder, beside
// the program or the library that holds this code.
namespace ProgramModule {
// The address of `entryName` in the module file `fileName` (loaded once, never unloaded), or
// nullptr, with the reason in `failure`, when it cannot be loaded.
void *entry(const QString &fileName, const char *entryName, QString *failure = nullptr);
} // namespace ProgramModule
