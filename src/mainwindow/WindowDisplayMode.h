#pragma once

#include <QtGlobal>

// The main window's mode.
enum class WindowDisplayMode : qint32 { Normal = 0, Search = 1, Journal = 2 };

// The main list's row set; the window modes 0, 1, 2 set it to 0, 2, 1.
enum class ListDisplayMode : qint64 { Tracking = 0, Journal = 1, Search = 2 };
