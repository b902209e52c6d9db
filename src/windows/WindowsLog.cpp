/*
 * Defines the logging category lcWindows, switched by the name "vorlo.windows".
 */
#include "windows/WindowsLog.h"

Q_LOGGING_CATEGORY(lcWindows, "vorlo.windows")
