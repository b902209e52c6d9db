#pragma once

#include "preferences/AdditionCalendarsPane.h"

class AdditionTypeReminder;

// The settings pane of the reminder source: which reminder lists are offered.
class AdditionReminderViewController : public AdditionCalendarsPane {
    Q_OBJECT

public:
    explicit AdditionReminderViewController(AdditionTypeReminder *source, QWidget *parent = nullptr);

protected:
    QList<QVariantMap> settingsRows() const override;
    QString showAllText() const override { return tr("Show all Reminder Lists"); }
    void setRowListed(const QVariantMap &row, bool listed) override;

private:
    AdditionTypeReminder *m_source;
};
