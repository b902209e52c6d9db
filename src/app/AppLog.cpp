/*
 * Defines the log categories, whose "vorlo." prefix lets the release build's filter rules silence
 * them.
 */
#include "app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "vorlo.app")
Q_LOGGING_CATEGORY(lcInput, "vorlo.input")
