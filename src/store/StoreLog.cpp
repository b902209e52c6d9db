/*
 * Defines the one logging category that Qt filter rules match as "vorlo.store".
 */
#include "store/StoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "vorlo.store")
