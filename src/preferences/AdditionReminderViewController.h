/*
 * Declares the lists pane for reminders, which differs from the shared one in its source, its
 * show-all text and a taller show-all row.
 */
#pragma once

#include "preferences/AdditionListsPane.h"

class AdditionTypeReminder;

// The settings pane of the reminder source: which reminder lists are offered.
class AdditionReminderViewController : public AdditionListsPane {
    Q_OBJECT

public:
    // Replaces the usual row height of 24 for the show-all row only, by way of showAllHeight().
    static constexpr int ShowAllHeight = 34;

    explicit AdditionReminderViewController(AdditionTypeReminder *source, QWidget *parent = nullptr);

protected:
    QList<QVariantMap> settingsRows() const override;
    QString showAllText() const override { return tr("Show all Reminder Lists"); }
    int showAllHeight() const override { return ShowAllHeight; }
    void setRowListed(const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, bool listed) override;

private:
    AdditionTypeReminder *m_source;
};
