/*
 * Defines the logging category through which preferences code reports its warnings.
 */
#include "preferences/PreferencesLog.h"

Q_LOGGING_CATEGORY(lcPreferences, "vorlo.preferences")
