/*
 * Defines the logging category for the location code's debug messages.
 */
#include "location/LocationLog.h"

Q_LOGGING_CATEGORY(lcLocation, "vorlo.location")
