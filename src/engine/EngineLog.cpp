/*
 * Defines the logging category that engine code writes its messages to.
 */
#include "engine/EngineLog.h"

Q_LOGGING_CATEGORY(lcEngine, "vorlo.engine")
