/*
 * Supplies the shared lists pane with the reminder source's rows and passes check-box changes back
 * to that source; building and updating the table is left to the base class.
 */
#include "preferences/AdditionReminderViewController.h"

#include "additions/AdditionTypeReminder.h"

AdditionReminderViewController::AdditionReminderViewController(AdditionTypeReminder *source, QWidget *parent)
    : AdditionListsPane(parent)
    , m_source(source)
{
    setObjectName(QStringLiteral("AdditionReminderViewController"));
    // Called here and not by the base constructor, because settingsRows() and the other overrides
    // are reachable only once this class is under construction and m_source is set.
    start();
}

QList<QVariantMap> AdditionReminderViewController::settingsRows() const
{
    return m_source ? m_source->settingsDisplayArray() : QList<QVariantMap>();
}

void AdditionReminderViewController::setRowListed(
    const QVariantMap &row, AdditionCheckBoxRowView::CellKind, bool listed)
{
    if (m_source)
        m_source->setRowListed(row, listed);
}
