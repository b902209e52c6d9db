/*
 * Turns the current report into the rows of the journal list and serves the journal's buttons. A
 * rebuild enters through journalRows, which keeps the header row object, lists stored work-times
 * as they are and makes new group items for the remaining results. Setting a report only stores
 * it; refreshJournal then asks the list to refresh, from the top if the report has changed. The
 * header widget, the report panel and the range popover are made on demand and held by guarded
 * pointers, so that a deleted one reads as null.
 */
#include "mainwindow/ListJournalRows.h"

#include "extensions/Extension.h"
#include "journal/JournalHeaderItem.h"
#include "journal/JournalHeaderView.h"
#include "journal/JournalLog.h"
#include "journal/JournalMenus.h"
#include "journal/ReportListViewController.h"
#include "journal/ReportTimeSelectViewController.h"
#include "mainwindow/ListViewController.h"
#include "mainwindow/MainWindowLog.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "services/CurrencyController.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "services/MissingRateText.h"

#include <QIcon>
#include <QMenu>
#include <QMessageBox>

ListJournalRows::ListJournalRows(ListViewController *list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
    // Amounts of a currency that had no rate are converted once the rate comes.
    connect(CurrencyController::sharedCurrencyController(), &CurrencyController::ratesChanged, this, [this] {
        // In the other modes there are no journal amounts to convert. The list is called directly,
        // not through refreshJournal(), so a pending jump to the header stays pending.
        if (m_list && m_list->displayMode() == ListViewController::DisplayMode::Journal)
            m_list->refreshJournal();
    });
}

ListJournalRows::~ListJournalRows()
{
    // The header widget's parent is given by the caller of headerView, so this object has to
    // delete it itself. If that parent was destroyed first, the guarded pointer is null and the
    // delete does nothing.
    delete m_headerView;
    delete m_reportList;
}

ReportListViewController *ListJournalRows::reportListViewController() const
{
    return m_reportList;
}

ReportMO *ListJournalRows::currentReport()
{
    // Looked up on first use, and again if the report held here has been deleted. The result can
    // still be null, which journalRows and presentRangePopover check for.
    if (!m_currentReport)
        m_currentReport = ReportMO::currentReport();
    return m_currentReport;
}

void ListJournalRows::setCurrentReport(ReportMO *report)
{
    // Another report's journal is shown from its header.
    m_showTop = m_showTop || report != m_currentReport;
    // Assigned after the comparison above, which needs the old value. Going from report A to B and
    // then setting B again still leaves the flag true, as only refreshJournal clears it.
    m_currentReport = report;
    ReportMO::setCurrentReport(report);
}

void ListJournalRows::refreshJournal()
{
    if (!m_list)
        return;
    // Reads and clears the flag in one step, so a change of report causes one jump to the header
    // and later refreshes do not repeat it.
    if (std::exchange(m_showTop, false))
        m_list->refreshJournalFromTop();
    else
        m_list->refreshJournal();
}

TimeRecordGroupItem *ListJournalRows::groupItem(const ReportResultRow &row)
{
    auto *group = new TimeRecordGroupItem(this);
    group->setSubText1(row.subText1());
    group->setTitle(row.title());
    group->setAddition(row.addition());
    group->setCDuration(row.cDuration());
    group->setRevenue(row.revenue());
    group->setCurrency(row.currency());
    const double revenue = row.revenue();
    const QString currency = row.currency();
    const QStringList unconverted = row.unconvertedCurrencies();
    // The amount is formatted when the provider runs, not here. It captures copies because `row`
    // refers to an element of the result list, which may be gone by then.
    group->setSubText2Provider([revenue, currency, unconverted] {
        return MissingRateText::markedAmount(
            Formatting::stringForRevenue(revenue, { { FormatOptions::CurrenctSymbol, currency } }), unconverted);
    });
    group->setToolTip(MissingRateText::toolTip(unconverted, currency));
    // Holds a copy of the row, so the work-times behind the group are asked for only when the
    // loader is called.
    group->setTimeRecordLoader([row] { return row.timeRecordArray(); });
    qCDebug(lcMainWindow) << "journal group" << row.subText1();
    return group;
}

QList<QObject *> ListJournalRows::journalRows(const QList<QObject *> &oldRows)
{
    JournalHeaderItem *header = nullptr;
    for (QObject *row : oldRows) {
        if ((header = qobject_cast<JournalHeaderItem *>(row)))
            break;
    }
    // The header among the old rows is preferred, then the one remembered from an earlier build; a
    // new one is made only when both are missing.
    if (!header)
        header = m_header ? m_header.data() : new JournalHeaderItem(this);
    m_header = header;
    ReportMO *report = currentReport();
    header->setReport(report);

    // Groups made in rebuild 1 become the previous ones in rebuild 2 and are deleted at the start
    // of rebuild 3. Deleting them one rebuild earlier would pull them from under rows that are
    // still drawn.
    for (const QPointer<TimeRecordGroupItem> &group : std::as_const(m_previousGroups)) {
        if (group)
            group->deleteLater();
    }
    m_previousGroups = m_groups;
    m_groups.clear();

    QList<QObject *> rows { header };
    if (!report) {
        // A report's identity holds separators and so is never empty; going from no report to a
        // report therefore always changes it.
        m_identity.clear();
        header->setTotalDuration(0);
        return rows;
    }
    const TimelineMO *timeline = report->timeline();
    // A change to any of these values gives another identity, even within the same report. Totals
    // and work-times are not part of it, so they do not make it another journal. A missing
    // timeline leaves an empty field, which keeps the others in place.
    m_identity = QStringList { report->objectID().uriRepresentation(), report->dateFrom().toString(Qt::ISODateWithMs),
        report->dateTo().toString(Qt::ISODateWithMs), QString::number(report->groupBy()),
        QString::number(report->billingMode()), timeline ? timeline->objectID().uriRepresentation() : QString(),
        QString::number(int(report->combineTimelines())), QString::number(int(report->combineAdditions())) }
                     .join(u'|');
    // The callback fills the local `rows` by reference, so it has to run before this method
    // returns.
    report->reportResultArrayInContext(nullptr, 0, 9999999, [this, &rows](const QList<ReportResultRow> &result) {
        rows.reserve(result.size() + 1);
        for (const ReportResultRow &row : result) {
            // Stored work-times are listed as themselves and stay out of m_groups, so a later
            // rebuild does not delete them.
            if (TimeRecordMO *record = row.timeRecord()) {
                rows.append(record);
            } else {
                TimeRecordGroupItem *group = groupItem(row);
                m_groups.append(group);
                rows.append(group);
            }
        }
    });
    header->setTotalDuration(report->totalDuration());
    // Emitted after the total is set, so that a listener reads the new value.
    Q_EMIT header->totalsComputed();
    qCInfo(lcMainWindow) << "journal of report" << report->objectID().pk() << "rows" << rows.size() - 1 << "work-times"
                         << report->recordCount() << "total" << header->subText3();
    if (m_headerView)
        m_headerView->refreshColection();
    return rows;
}

QWidget *ListJournalRows::headerView(QObject *headerItem, QWidget *parent)
{
    auto *item = qobject_cast<JournalHeaderItem *>(headerItem);
    if (!item)
        return nullptr;
    // Also true after an earlier parent has deleted the widget. The connection is made only along
    // with the widget; repeating it on each call would run the popover toggle several times per
    // click.
    if (!m_headerView) {
        m_headerView = new JournalHeaderView(parent);
        connect(m_headerView, &JournalHeaderView::infoRequested, this, &ListJournalRows::presentRangePopover);
    } else if (m_headerView->parentWidget() != parent) {
        // Qt hides a widget when its parent changes, so the caller has to show it again.
        m_headerView->setParent(parent);
    }
    m_headerView->setObjectValue(item);
    return m_headerView;
}

void ListJournalRows::presentRangePopover()
{
    // A second request while the popover is visible closes it, so the same control opens and
    // closes it.
    if (m_rangePopover && m_rangePopover->isVisible()) {
        m_rangePopover->close();
        return;
    }
    if (!m_headerView || !currentReport())
        return;
    m_rangePopover
        = ReportTimeSelectViewController::presentPopover(currentReport(), this, m_headerView, m_headerView->rect());
}

QWidget *ListJournalRows::makeReportPanel(QWidget *parent)
{
    // One panel exists at a time; makeNewReport reaches the newest through m_reportList.
    delete m_reportList;
    m_reportList = new ReportListViewController(this, this);
    QWidget *view = m_reportList->view();
    view->setParent(parent);
    return view;
}

void ListJournalRows::addReportAction(QWidget *button)
{
    QMenu menu(JournalMenus::AddMenuTitle, button);
    menu.setObjectName(QStringLiteral("addReportMenu"));
    for (const JournalMenus::AddReportEntry &entry : JournalMenus::addReportMenu()) {
        QAction *action = menu.addAction(entry.title);
        // Copied because the entries live only as long as the loop, while the handler runs later,
        // inside exec().
        const int tag = entry.tag;
        connect(action, &QAction::triggered, this, [this, tag] { makeNewReport(tag); });
    }
    // exec() takes screen coordinates and blocks until the menu closes, so the menu can live on
    // the stack. For a button of 24 by 20 the menu opens at (24 + MenuOffsetX, 20 + MenuOffsetY)
    // from its top left corner.
    menu.exec(button->mapToGlobal(
        QPoint(button->width() + JournalMenus::MenuOffsetX, button->height() + JournalMenus::MenuOffsetY)));
}

void ListJournalRows::makeNewReport(int tag)
{
    // The panel does the adding, so without one the tag is dropped.
    if (m_reportList)
        m_reportList->addReportForType(tag);
}

void ListJournalRows::exportReportAction(QWidget *button)
{
    initJournalResources();
    // Calling an empty std::function would throw, so a missing provider counts as no extensions.
    const QList<Extension *> extensions = m_extensions ? m_extensions() : QList<Extension *>();
    QMenu menu(button);
    menu.setObjectName(QStringLiteral("exportMenu"));
    for (const JournalMenus::ExportEntry &entry : JournalMenus::exportMenu(currentReport(), extensions)) {
        switch (entry.type) {
        case JournalMenus::ExportEntry::Type::Header: {
            QAction *action = menu.addAction(entry.title);
            QFont font = action->font();
            font.setPixelSize(12);
            action->setFont(font);
            // Disabled, the action serves as a caption that cannot be chosen.
            action->setEnabled(false);
            break;
        }
        case JournalMenus::ExportEntry::Type::Extension: {
            QAction *action = menu.addAction(QIcon(u":/journal/" % entry.imageName % u".svg"), entry.title);
            action->setEnabled(entry.enabled);
            QPointer<Extension> extension = entry.extension;
            connect(action, &QAction::triggered, this, [this, extension] { exportReport(extension); });
            break;
        }
        case JournalMenus::ExportEntry::Type::Separator:
            menu.addSeparator();
            break;
        case JournalMenus::ExportEntry::Type::EditExtensions: {
            QAction *action = menu.addAction(entry.title);
            connect(action, &QAction::triggered, this, [this] {
                if (m_openExtensions)
                    m_openExtensions();
            });
            break;
        }
        }
    }
    menu.exec(button->mapToGlobal(
        QPoint(button->width() + JournalMenus::MenuOffsetX, button->height() + JournalMenus::MenuOffsetY)));
}

void ListJournalRows::setAlertParent(QWidget *window)
{
    m_alertParent = window;
}

void ListJournalRows::exportReport(Extension *extension)
{
    JournalMenus::exportReport(extension, currentReport(), [this](const QString &message, const QString &informative) {
        // open() returns at once, so the box lives on the heap and deletes itself when closed.
        // With an alert parent it blocks that window only, otherwise the whole application.
        auto *box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, m_alertParent);
        box->setObjectName(QStringLiteral("reportWithoutRecordsAlert"));
        box->setInformativeText(informative);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(m_alertParent ? Qt::WindowModal : Qt::ApplicationModal);
        box->open();
    });
}
