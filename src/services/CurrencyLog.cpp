/*
 * Defines the logging category that the currency code's messages go through.
 */
#include "services/CurrencyLog.h"

Q_LOGGING_CATEGORY(lcCurrency, "vorlo.currency")
