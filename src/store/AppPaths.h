#pragma once

#include <QString>

namespace AppPaths {

// The application's folder, "~/.local/share/Vorlo" ($XDG_DATA_HOME/Vorlo): the store, the
// extension queue file and the other files the program keeps.
QString applicationFilesDirectory();

// Makes `folder` (the application's folder) readable by the user alone (0700) and the files in
// it that hold the user's records (the store with its -wal and -shm files, the lock, the
// extension queue) 0600, whatever the umask made them. Answers whether all of that worked.
bool protectApplicationFiles(const QString &folder);

// Makes one folder the program keeps to itself 0700; answers whether it worked.
bool protectFolder(const QString &folder);

} // namespace AppPaths
