/*
 * Defines the logging category that lcServices refers to.
 */
#include "services/ServicesLog.h"

Q_LOGGING_CATEGORY(lcServices, "vorlo.services")
