#pragma once

#include <QString>

namespace AppPaths {

// The application's folder, "~/.local/share/Vorlo" ($XDG_DATA_HOME/Vorlo): the store, the
// extension queue file and the other files the program keeps.
QString applicationFilesDirectory();

} // namespace AppPaths
