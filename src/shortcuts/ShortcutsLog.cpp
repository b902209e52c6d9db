/*
 * Defines the logging category that filter rules address as "vorlo.shortcuts".
 */
#include "shortcuts/ShortcutsLog.h"

Q_LOGGING_CATEGORY(lcShortcuts, "vorlo.shortcuts")
