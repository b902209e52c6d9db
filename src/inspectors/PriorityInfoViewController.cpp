/*
 * Shows a priority in a pop-up and writes the user's choice back through AdditionDetail. Each
 * entry carries its number as item data, which fill() searches to select an entry and the
 * activated handler sends to setPriority. When the write is refused, fill() runs again and the
 * pop-up returns to the stored value.
 */
#include "inspectors/PriorityInfoViewController.h"

#include "inspectors/AdditionDetail.h"

#include <QComboBox>
#include <QLabel>

PriorityInfoViewController::PriorityInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    auto label = new QLabel(tr("Priority"), this);
    m_popup = new QComboBox(this);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->addItem(tr("None"), 0);
    m_popup->addItem(tr("High"), 1);
    m_popup->addItem(tr("Medium"), 5);
    m_popup->addItem(tr("Low"), 9);
    layOutCaptionRow(label, m_popup);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the pop-up writes nothing back.
    connect(m_popup, &QComboBox::activated, this, [this](int index) {
        if (m_filling || index < 0)
            return;
        AdditionDetail detail(m_item);
        if (!detail.setPriority(m_popup->itemData(index).toInt()))
            fill();
    });
}

void PriorityInfoViewController::setItem(QObject *item)
{
    m_item = item;
    fill();
}

void PriorityInfoViewController::fill()
{
    m_filling = true;
    const AdditionDetail detail(m_item);
    const int priority = detail.priority();
    // The calendar store's scale: 1 to 4 high, 5 medium, 6 to 9 low.
    const int shown = priority <= 0 ? 0 : priority < 5 ? 1 : priority == 5 ? 5 : 9;
    // The search is by item data, not by label: a stored 3 becomes 1 and selects High, a stored 7
    // becomes 9 and selects Low.
    m_popup->setCurrentIndex(m_popup->findData(shown));
    m_popup->setEnabled(detail.isLive());
    m_filling = false;
}

bool PriorityInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return pointIsOnControl(globalPoint, m_popup);
}
