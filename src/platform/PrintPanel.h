#pragma once

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QWidget;

// The system's print panel, from the print module (ProgramModule), which Qt's print support
// comes with, loaded the first time a document is printed instead of at each start.
namespace PrintPanel {
using PrintHandler = std::function<void(QPagedPaintDevice *printer)>;
// Opens the panel as a sheet of `window`; once the user accepts it, `print` draws the pages
// into the printer chosen. False, with the reason in `failure`, when the module cannot be loaded.
bool open(QWidget *window, const PrintHandler &print, QString *failure = nullptr);

// The module's one entry.
inline constexpr const char *Entry = "vorlo_open_print_panel";
using EntryFunction = void (*)(QWidget *window, const PrintHandler &print);
} // namespace PrintPanel
