#pragma once

#include "preferences/AdditionListsPane.h"

class AdditionTypeEvent;
class QComboBox;

// The settings pane of the calendar-event source: the adjustment when a work-time counted on
// an event stops, the time window of the offered events, and which calendars are offered.
class AdditionEventsViewController : public AdditionListsPane {
    Q_OBJECT

public:
    explicit AdditionEventsViewController(AdditionTypeEvent *source, QWidget *parent = nullptr);

    QComboBox *adjustmentBox() const { return m_adjustment; }
    QComboBox *eventsDisplayedBox() const { return m_eventsDisplayed; }

protected:
    QList<QVariantMap> settingsRows() const override;
    QString showAllText() const override { return tr("Show all Calendars"); }
    void setRowListed(const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, bool listed) override;
    void addFixedRows(QVBoxLayout *layout) override;

private:
    void archiveAction();

    AdditionTypeEvent *m_source;
    QComboBox *m_adjustment = nullptr;
    QComboBox *m_eventsDisplayed = nullptr;
};
