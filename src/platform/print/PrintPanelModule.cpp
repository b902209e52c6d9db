// The print module: the system's print panel through Qt's print support (see platform/PrintPanel.h).

#include "platform/PrintPanel.h"

#include <QPrintDialog>
#include <QPrinter>

extern "C" __attribute__((visibility("default"))) void vorlo_open_print_panel(
    QWidget *window, const PrintPanel::PrintHandler &print)
{
    auto *printer = new QPrinter;
    auto *dialog = new QPrintDialog(printer, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::accepted, window, [printer, print] { print(printer); });
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    dialog->open();
}
