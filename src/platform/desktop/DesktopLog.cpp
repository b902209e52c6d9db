/*
 * Defines the log category that the desktop integration code writes to.
 */
#include "platform/desktop/DesktopLog.h"

Q_LOGGING_CATEGORY(lcDesktop, "vorlo.desktop")
