/*
 * Fills a pop-up with the calendars an item can move to and applies the user's pick. setItem keeps
 * the item and calls fill, which rebuilds the entries from the provider and the item's
 * AdditionDetail; a pick arrives in chosen, which writes it and refills if that fails. The
 * provider is shared by all instances, and a new one shows in a section only at its next fill.
 */
#include "inspectors/CalendarInfoViewController.h"

#include "widgets/ComboBoxPopup.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>

namespace {
CalendarInfoViewController::ChoicesProvider &provider()
{
    static CalendarInfoViewController::ChoicesProvider s_provider;
    return s_provider;
}
} // namespace

void CalendarInfoViewController::setChoicesProvider(ChoicesProvider choices)
{
    provider() = std::move(choices);
}

CalendarInfoViewController::CalendarInfoViewController(InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_label = new QLabel(tr("Calendar"), this);
    m_popup = new QComboBox(this);
    m_popup->setFocusPolicy(Qt::NoFocus);
    m_popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layOutCaptionRow(m_label, m_popup);
    connect(m_popup, &QComboBox::activated, this, &CalendarInfoViewController::chosen);
}

void CalendarInfoViewController::setItem(QObject *item)
{
    m_item = item;
    m_label->setText(AdditionDetail(item).kind() == AdditionDetail::Kind::Reminder ? tr("List") : tr("Calendar"));
    fill();
}

void CalendarInfoViewController::fill()
{
    // While this is set, chosen ignores signals that come from rebuilding the entries.
    m_filling = true;
    m_popup->clear();
    const AdditionDetail detail(m_item);
    const QString current = detail.calendarTitle();
    const bool live = detail.isLive();
    int selected = -1;
    if (live && provider()) {
        auto *model = qobject_cast<QStandardItemModel *>(m_popup->model());
        const QVariant currentCalendar = detail.calendar();
        for (const Choice &choice : provider()(detail.kind())) {
            m_popup->addItem(choice.title, choice.calendar);
            if (!choice.calendar.isValid() && model)
                model->item(m_popup->count() - 1)->setEnabled(false);
            else if (choice.calendar == currentCalendar || (selected < 0 && choice.title == current))
                selected = m_popup->count() - 1;
        }
    }
    // A current calendar that was not offered is added without data, so picking it in chosen only
    // refills.
    if (selected < 0 && !current.isEmpty()) {
        m_popup->addItem(current);
        selected = m_popup->count() - 1;
    }
    m_popup->setCurrentIndex(selected);
    m_popup->setEnabled(live && m_popup->count() > 1);
    ComboBoxPopup::fitToEntries(m_popup);
    m_filling = false;
}

void CalendarInfoViewController::chosen(int index)
{
    if (m_filling || index < 0)
        return;
    AdditionDetail detail(m_item);
    const QVariant calendar = m_popup->itemData(index);
    if (calendar.isValid() && detail.setCalendar(calendar))
        return;
    // Refilling puts the selection back on the calendar the item really has.
    fill();
}
