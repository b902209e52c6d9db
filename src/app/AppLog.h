#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
// Each press, key, wheel turn and motion from the window system, once handled (debug level only).
Q_DECLARE_LOGGING_CATEGORY(lcInput)
