/*
 * Defines the timelines logging category, which Qt's logging rules can switch.
 */
#include "timelines/TimelinesLog.h"

Q_LOGGING_CATEGORY(lcTimelines, "vorlo.timelines")
