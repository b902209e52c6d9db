/*
 * Defines the log category that ProgramModule uses to report module loading.
 */
#include "platform/PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "vorlo.platform")
