#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
// Whether any view animation runs: "moving" and "still" (debug level only).
Q_DECLARE_LOGGING_CATEGORY(lcAnimation)
