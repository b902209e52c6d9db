/*
 * Defines the logging category lcModel, so the model's messages can be filtered as "vorlo.model".
 */
#include "model/ModelLog.h"

Q_LOGGING_CATEGORY(lcModel, "vorlo.model")
