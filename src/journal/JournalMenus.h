#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class Extension;
class ReportMO;

// The journal's two menus as data: the add-report menu of the "+" button and the export menu,
// which offers every extension that can write the current report. The window turns them into
// menus each time a button is clicked.
namespace JournalMenus {

inline const QString AddMenuTitle = QStringLiteral("AddtMenu");

struct AddReportEntry {
    QString title;
    int tag = 0; // the report period
};
QList<AddReportEntry> addReportMenu();

struct ExportEntry {
    enum class Type { Header, Extension, Separator, EditExtensions };
    Type type = Type::Header;
    QString title;
    QPointer<Extension> extension;
    QString imageName; // "extensionMarkAsBilled" or "extensionMarkAsBilledNo"
    bool enabled = true;
};
// The kinds in menu order, by the extension's class name, with their header titles.
QList<std::pair<QString, QString>> exportKinds();
QList<ExportEntry> exportMenu(const ReportMO *report, const QList<Extension *> &extensions);

// Where the "+" and export menus open, in the button's coordinates.
inline constexpr int MenuOffsetX = -28;
inline constexpr int MenuOffsetY = 2;

// Exports `report` through `extension`; a report without records shows the alert instead.
// `alert` gets the message and the informative text.
void exportReport(Extension *extension, ReportMO *report,
    const std::function<void(const QString &message, const QString &informative)> &alert);

} // namespace JournalMenus
