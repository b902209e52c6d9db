/*
 * Defines two logging categories whose common name prefix lets one filter rule cover both.
 */
#include "widgets/WidgetsLog.h"

Q_LOGGING_CATEGORY(lcWidgets, "vorlo.widgets")
Q_LOGGING_CATEGORY(lcAnimation, "vorlo.widgets.animation")
