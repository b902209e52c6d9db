/*
 * Shows two buttons that write the date edit mode of one work-time. The record holds the choice: a
 * click stores the mode there, and the buttons are then set again from what the record answers.
 * The record is held weakly, so the popover can outlive it; clicks then store nothing.
 */
#include "inspectors/editors/TimeRecordDurationAdjustViewController.h"

#include "model/TimeRecordMO.h"

#include <QHBoxLayout>
#include <QPushButton>

TimeRecordDurationAdjustViewController::TimeRecordDurationAdjustViewController(TimeRecordMO *record, QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_record(record)
{
    // Together with the window flags this leaves activation and keyboard focus with the window
    // beneath when the popover appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("TimeRecordDurationAdjustViewController"));
    setStyleSheet(QStringLiteral(
        "#TimeRecordDurationAdjustViewController { background: #2b2b2b; border: 1px solid #1a1a1a; border-radius: 6px; "
        "}"
        "QPushButton { color: #dddddd; background: transparent; border: 1px solid #555; border-radius: 4px;"
        " padding: 2px 8px; }"
        "QPushButton:checked { background: #4a90d9; color: white; border-color: #4a90d9; }"));
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 5, 6, 5);
    layout->setSpacing(4);
    // The labels name the end that stays while the members name the end that moves: "Keep end"
    // sets the mode Start.
    m_startMode = new QPushButton(tr("Keep end"), this);
    m_endMode = new QPushButton(tr("Keep start"), this);
    for (QPushButton *button : { m_startMode, m_endMode }) {
        button->setCheckable(true);
        // A click must not pull focus to the button either.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    m_startMode->setToolTip(tr("Swiping moves the start"));
    m_endMode->setToolTip(tr("Swiping moves the end"));
    connect(m_startMode, &QPushButton::clicked, this, &TimeRecordDurationAdjustViewController::startModeAction);
    connect(m_endMode, &QPushButton::clicked, this, &TimeRecordDurationAdjustViewController::endModeAction);
    refresh();
}

TimeRecordMO *TimeRecordDurationAdjustViewController::timeRecord() const
{
    return m_record.data();
}

void TimeRecordDurationAdjustViewController::startModeAction()
{
    if (m_record)
        m_record->setDateEditMode(TimeRecordMO::DateEditMode::Start);
    // The click has already toggled the checkable button, so its state is restored from the
    // record. Clicking the checked button again therefore leaves it checked, and the two never
    // stay checked together.
    refresh();
}

void TimeRecordDurationAdjustViewController::endModeAction()
{
    if (m_record)
        m_record->setDateEditMode(TimeRecordMO::DateEditMode::End);
    refresh();
}

void TimeRecordDurationAdjustViewController::refresh()
{
    // Without a record this is false, and "Keep end" shows as checked.
    const bool end = m_record && m_record->dateEditMode() == TimeRecordMO::DateEditMode::End;
    m_startMode->setChecked(!end);
    m_endMode->setChecked(end);
}

void TimeRecordDurationAdjustViewController::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Sent from the hide event, so it does not depend on which caller hid the popover.
    Q_EMIT closed();
}
