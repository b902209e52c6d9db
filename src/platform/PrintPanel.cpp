/*
 * Resolves the print module's entry through ProgramModule and calls it with the window and
 * handler; false means only that this lookup failed.
 */
#include "platform/PrintPanel.h"

#include "platform/ProgramModule.h"

namespace PrintPanel {

bool open(QWidget *window, const PrintHandler &print, QString *failure)
{
    const auto entry
        = reinterpret_cast<EntryFunction>(ProgramModule::entry(QStringLiteral("vorlo-print.so"), Entry, failure));
    if (!entry)
        return false;
    entry(window, print);
    return true;
}

} // namespace PrintPanel
