#include "inspectors/BillingInfoViewController.h"

#include "model/TimeRecordMO.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BillingInfoViewController::BillingInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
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

void BillingInfoViewController::setTimeRecord(TimeRecordMO *record)
{
    if (m_record)
        disconnect(m_record, nullptr, this, nullptr);
    m_record = record;
    if (record)
        connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
    refresh();
}

void BillingInfoViewController::refresh()
{
    if (!m_record)
        return;
    const bool billed = m_record->billed().isValid();
    m_label->setText(billed ? tr("Billed: %1").arg(m_record->billedString()) : tr("Billable"));
    m_button->setEnabled(billed);
}

void BillingInfoViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    if (mode == DisplayMode::Details)
        setBackgroundMode(BackgroundMode::Selected);
    else if (mode == DisplayMode::Short)
        setBackgroundMode(BackgroundMode::TopLine);
    InfoSection::setDisplayMode(mode);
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
    if (m_record && m_record->billed().isValid())
        m_record->setBilled(QDateTime());
}
