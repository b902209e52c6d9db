/*
 * Shows whether a work-time is billed and offers to mark it unbilled. The section opens and closes
 * by animating its own height over taller content that stays put, while refresh() copies the
 * record's state into the label and button. That state is the billed date alone: a valid date
 * means billed, an invalid one billable.
 */
#include "inspectors/BillingInfoViewController.h"

#include "inspectors/InspectorDateFormat.h"
#include "model/TimeRecordMO.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

BillingInfoViewController::BillingInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : WorkTimeInfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // The content is as tall as the expanded section and pinned to its top: short, the section
    // shows the text's row alone; expanding reveals the button's row below it.
    m_content = new QWidget(this);
    auto layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(14, 0, 14, 4);
    layout->setSpacing(0);
    m_label = new QLabel(m_content);
    m_label->setFixedHeight(ShortHeight);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_label);
    auto row = new QHBoxLayout();
    m_button = new QPushButton(tr("Mark as unbilled"), m_content);
    // Keeps a click on the button from taking the focus that displayDetails() gives the section.
    m_button->setFocusPolicy(Qt::NoFocus);
    row->addStretch();
    row->addWidget(m_button);
    layout->addLayout(row);
    layout->addStretch();
    connect(m_button, &QPushButton::clicked, this, &BillingInfoViewController::markAsUnbilled);
    setFixedSectionHeight(ShortHeight);
    InfoSection::setDisplayMode(DisplayMode::Unset);
    setDisplayMode(DisplayMode::Short);
}

void BillingInfoViewController::resizeEvent(QResizeEvent *)
{
    // Follows the section's width but not its current height, so the rows keep their places while
    // the height is animated.
    m_content->setGeometry(0, 0, width(), std::max(DetailsHeight, m_content->sizeHint().height()));
}

QSize BillingInfoViewController::sizeHint() const
{
    // The hint follows the height the section has at the moment, not the full height of the
    // content.
    return { m_content->sizeHint().width(), height() };
}

QSize BillingInfoViewController::minimumSizeHint() const
{
    // A minimum height of 0 lets the section be shorter than its content.
    return { m_content->minimumSizeHint().width(), 0 };
}

void BillingInfoViewController::refresh()
{
    TimeRecordMO *record = timeRecord();
    if (!record)
        return;
    const bool billed = record->billed().isValid();
    m_label->setText(billed ? tr("Billed: %1").arg(InspectorDateFormat::dayText(record->billed())) : tr("Billable"));
    // With no date to clear there is nothing to undo, so the button is off.
    m_button->setEnabled(billed);
}

void BillingInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
    animateHeight(ShortHeight);
}

void BillingInfoViewController::displayDetails()
{
    setFocus(Qt::OtherFocusReason);
    setDisplayMode(DisplayMode::Details);
    animateHeight(DetailsHeight);
}

bool BillingInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return pointIsOnControl(globalPoint, m_button);
}

void BillingInfoViewController::markAsUnbilled()
{
    // Sets the state rather than toggling, so a second press does not bill the work-time again.
    TimeRecordMO *record = timeRecord();
    // Clearing means storing an invalid QDateTime, the value refresh() reads as billable.
    if (record && record->billed().isValid())
        record->setBilled(QDateTime());
}
