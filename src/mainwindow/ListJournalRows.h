#pragma once

#include "journal/JournalListInterface.h"
#include "mainwindow/ListJournalSource.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class Extension;
class JournalHeaderItem;
class JournalHeaderView;
class ListViewController;
class ReportListViewController;
class ReportMO;
class TimeRecordGroupItem;
class QWidget;

// The journal half of the main list: the header row of the current report, the report's
// result rows (work-times, or one group row per period, timeline and main addition), the
// report panel, and the add-report and export menus of the journal's buttons.
class ListJournalRows : public QObject, public ListJournalSource, public JournalListInterface {
    Q_OBJECT

public:
    explicit ListJournalRows(ListViewController *list, QObject *parent = nullptr);
    ~ListJournalRows() override;

    // ListJournalSource
    QList<QObject *> journalRows(const QList<QObject *> &oldRows) override;
    QWidget *headerView(QObject *headerItem, QWidget *parent) override;
    QString journalIdentity() const override { return m_identity; }

    // JournalListInterface
    ReportMO *currentReport() override;
    void setCurrentReport(ReportMO *report) override;
    void refreshJournal() override;

    // The report panel, made anew each time the journal opens.
    QWidget *makeReportPanel(QWidget *parent);
    ReportListViewController *reportListViewController() const;
    // The menus of the "+" and export buttons, opened below `button`.
    void addReportAction(QWidget *button);
    void makeNewReport(int tag);
    void exportReportAction(QWidget *button);
    void exportReport(Extension *extension);
    void setExtensionsProvider(std::function<QList<Extension *>()> provider) { m_extensions = std::move(provider); }
    void setOpenExtensionsHandler(std::function<void()> handler) { m_openExtensions = std::move(handler); }
    // Shows the alert of an export without records on `window`.
    void setAlertParent(QWidget *window);

private:
    TimeRecordGroupItem *groupItem(const class ReportResultRow &row);
    void presentRangePopover();

    ListViewController *m_list = nullptr;
    QPointer<ReportMO> m_currentReport;
    bool m_showTop = false;
    QString m_identity;
    QPointer<JournalHeaderItem> m_header;
    QPointer<JournalHeaderView> m_headerView;
    QPointer<ReportListViewController> m_reportList;
    QPointer<QWidget> m_rangePopover;
    QPointer<QWidget> m_alertParent;
    // Group rows of this rebuild and of the one before (still shown while rows fade).
    QList<QPointer<TimeRecordGroupItem>> m_groups;
    QList<QPointer<TimeRecordGroupItem>> m_previousGroups;
    std::function<QList<Extension *>()> m_extensions;
    std::function<void()> m_openExtensions;
};
