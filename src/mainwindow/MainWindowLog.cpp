/*
 * Defines the logging category under which main-window messages can be filtered.
 */
#include "mainwindow/MainWindowLog.h"

Q_LOGGING_CATEGORY(lcMainWindow, "vorlo.mainwindow")
