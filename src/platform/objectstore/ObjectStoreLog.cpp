/*
 * Defines the logging category that the object store's messages go through.
 */
#include "platform/objectstore/ObjectStoreLog.h"

Q_LOGGING_CATEGORY(lcObjectStore, "vorlo.objectstore")
