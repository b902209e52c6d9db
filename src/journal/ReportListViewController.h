#pragma once

#include "model/ListItemInterface.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class JournalListInterface;
class ReportListView;
class ReportMO;
class QWidget;

// The report panel beside the journal: the saved reports by display position. Choosing a row
// makes its report current and shows its journal; reports are added by period at the top and
// removed (never the last one). Logic only; view() makes the panel's widget on first use.
class ReportListViewController : public QObject {
    Q_OBJECT

public:
    static constexpr int RowHeight = 40;
    static inline const QString MenuTitle = QStringLiteral("ReportsMenu");
    static constexpr int ShowInfoTag = 1;
    static constexpr int DeleteTag = 2;

    explicit ReportListViewController(JournalListInterface *list, QObject *parent = nullptr);
    ~ReportListViewController() override;

    QWidget *view();
    ReportListView *listView() const;

    // Loads the reports and selects the list's current report.
    void prepaire();
    QList<ReportMO *> tableSourceArray() const;
    int selectedRow() const { return m_selectedRow; }
    ReportMO *selectedReport() const;
    // Selects one row (-1: none) and makes its report current.
    void selectRow(int row);

    // `type` 1 day, 2 week, 3 month, 4 year: a new report of the current period at the top,
    // saved at once and made current.
    ReportMO *addReportForType(int type);
    // A fresh day report at the top.
    ReportMO *createReport();
    // Removes the selected report unless it is the last one.
    void removeItemFromTable();
    std::optional<ListItemMenu> menuForSelectedItem() const;
    void performMenuEntry(const ListItemMenuEntry &entry);
    // Opens the settings popover of the selected row.
    void presentInfoPopover();
    bool isPopoverShown() const;

Q_SIGNALS:
    void rowsChanged();
    // What row `row` shows of its report changed (its period, range, filter, title or totals).
    void rowContentChanged(int row);
    void selectionChanged(int row);
    // No menu for the request: the view beeps.
    void beepRequested();

private:
    void insertAtTop(ReportMO *report);
    void follow(ReportMO *report);
    void renumber();
    void save();

    JournalListInterface *m_list = nullptr;
    QList<QPointer<ReportMO>> m_reports;
    int m_selectedRow = -1;
    QPointer<ReportListView> m_view;
    QPointer<QWidget> m_popover;
};
