/*
 * Builds the add-report and export menus as plain data and starts an export. exportMenu sorts the
 * given extensions by the kinds of exportKinds and leaves out those that cannot write the report;
 * the chosen extension then goes to exportReport, which checks for records again.
 */
#include "journal/JournalMenus.h"

#include "extensions/Extension.h"
#include "journal/JournalLog.h"
#include "model/ReportMO.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("JournalMenus", text);
}
} // namespace

namespace JournalMenus {

// The tags are the report periods, counted from 1 for a day to 4 for a year.
QList<AddReportEntry> addReportMenu()
{
    return { { tr("Daily Report"), 1 }, { tr("Weekly Report"), 2 }, { tr("Monthly Report"), 3 },
        { tr("Yearly Report"), 4 } };
}

// The order of this list is the order of the groups in the export menu.
QList<std::pair<QString, QString>> exportKinds()
{
    return { { QStringLiteral("ExtensionCSV"), tr("CSV") }, { QStringLiteral("ExtensionCalendar"), tr("Calendar") },
        { QStringLiteral("ExtensionWebservice"), tr("Webservice") },
        { QStringLiteral("ExtensionScript"), tr("Script") } };
}

// With a single CSV extension the result has four entries: header, extension, separator and the
// edit entry. A null report gives the extensions as disabled entries.
QList<ExportEntry> exportMenu(const ReportMO *report, const QList<Extension *> &extensions)
{
    QList<ExportEntry> entries;
    const bool grouped = report && report->groupBy() != 0;
    const bool hasRecords = report && report->recordCount() > 0;
    for (const auto &[className, header] : exportKinds()) {
        QList<Extension *> kind;
        for (Extension *extension : extensions) {
            if (!extension || !extension->showInExportMenu() || extension->extensionClass() != className)
                continue;
            // A report grouped by a period leaves out extensions that can write only single
            // records.
            if (grouped && !extension->supportsGrouping())
                continue;
            kind.append(extension);
        }
        // A kind without extensions gets neither a header nor a separator.
        if (kind.isEmpty())
            continue;
        entries.append({ ExportEntry::Type::Header, header, nullptr, {}, false });
        for (Extension *extension : std::as_const(kind)) {
            // An extension with a problem or in editing stays listed but cannot be chosen, and so
            // does each one while the report has no records.
            entries.append({ ExportEntry::Type::Extension, extension->extensionTitle(), extension,
                extension->flagAsBilled() ? QStringLiteral("extensionMarkAsBilled")
                                          : QStringLiteral("extensionMarkAsBilledNo"),
                !extension->problem() && !extension->editing() && hasRecords });
        }
        entries.append({ ExportEntry::Type::Separator, {}, nullptr, {}, false });
    }
    entries.append({ ExportEntry::Type::EditExtensions, tr("Edit Extensions..."), nullptr, {}, true });
    return entries;
}

// Does nothing without an extension or a report. The write reports its end through a callback,
// which here only logs the result.
void exportReport(Extension *extension, ReportMO *report,
    const std::function<void(const QString &message, const QString &informative)> &alert)
{
    if (!extension || !report)
        return;
    if (report->recordCount() > 0) {
        // The extension shows a failure itself, with its problem flag and text.
        extension->writeCounterItemsForReport(
            report, [](bool written) { qCDebug(lcJournal) << "report export finished:" << written; });
        return;
    }
    if (alert)
        alert(tr("Report without records"), tr("This report does not contain any work-times."));
}

} // namespace JournalMenus
