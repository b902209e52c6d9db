#pragma once

#include "mainwindow/WindowDisplayMode.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class QWidget;

// A work-time as the main window needs to see it: its record, its state (0 counting,
// 1 stopped, 2 idle, awaiting resolution) and where it ended.
struct WorkTimeSummary {
    QVariant record;
    int state = 1;
    QDateTime endDate;
};

// The list's selected row: nothing, a work-time, or a row of any other kind (a group, an addition).
struct ListSelection {
    enum class Kind { None, WorkTime, Other };
    Kind kind = Kind::None;
    WorkTimeSummary workTime; // set for Kind::WorkTime
};

enum class RowDirection { Up, Down };

// What the main window asks of the list page of its page strip.
class MainListPage {
public:
    virtual ~MainListPage() = default;

    // The page's view, owned by the page strip once it is shown there.
    virtual QWidget *view() = 0;
    virtual void setDisplayMode(ListDisplayMode mode) = 0;
    virtual void setSearchString(const QString &text) = 0;
    // Moves the selection one row; answers false when there is no row that way (the list has
    // then cleared its selection).
    virtual bool selectNextRow(RowDirection direction) = 0;
    // Acts on `record` (stops a running work-time, continues a stopped one); an invalid
    // QVariant acts on the selected row.
    virtual void selectListItem(const QVariant &record) = 0;
    virtual ListSelection tableSelectedItem() const = 0;
    virtual void showInfo() = 0;
    // Loads the rows and sizes the window; sent before the window shows.
    virtual void display() = 0;
    // The page's hook for what it showed the last time it was on screen.
    virtual void cleenupAfterDisplay() { }
    // Gives the keyboard focus to the list's table.
    virtual void focusTable() { }

    // The journal's report panel (made anew each time the journal opens) and the menus of its
    // "+" and export buttons, opened below `button`. A page without a journal offers none.
    virtual QWidget *makeReportPanel(QWidget *parent)
    {
        Q_UNUSED(parent)
        return nullptr;
    }
    virtual void addReportAction(QWidget *button) { Q_UNUSED(button) }
    virtual void exportReportAction(QWidget *button) { Q_UNUSED(button) }
};
