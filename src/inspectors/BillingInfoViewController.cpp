#include "inspectors/BillingInfoViewController.h"

#include "model/TimeRecordMO.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BillingInfoViewController::BillingInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : WorkTimeInfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 7, 14, 6);
    layout->setSpacing(6);
    m_label = new QLabel(this);
    layout->addWidget(m_label);
    auto row = new QHBoxLayout();
    m_button = new QPushButton(tr("Mark as unbilled"), this);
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

void BillingInfoViewController::refresh()
{
    TimeRecordMO *record = timeRecord();
    if (!record)
        return;
    const bool billed = record->billed().isValid();
    m_label->setText(billed ? tr("Billed: %1").arg(record->billedString()) : tr("Billable"));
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
    if (record && record->billed().isValid())
        record->setBilled(QDateTime());
}
