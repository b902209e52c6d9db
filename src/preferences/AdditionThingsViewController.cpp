/*
 * Fills the shared lists pane from the to-do source. The base class asks settingsRows() for the
 * rows and the other overrides for their texts, colour and notice, and hands a changed check box
 * to setRowListed(). The source comes after construction, so the first table is built from an
 * empty list and setAdditionType() has it rebuilt.
 */
#include "preferences/AdditionThingsViewController.h"

#include "additions/things/AdditionTypeThings.h"

#include <QLabel>

AdditionThingsViewController::AdditionThingsViewController(QWidget *parent)
    : AdditionListsPane(parent)
{
    setObjectName(u"AdditionThingsViewController"_qs);
    start();
}

void AdditionThingsViewController::setAdditionType(AdditionTypeThings *source)
{
    // Setting the same source again leaves the table as it is and skips the rebuild.
    if (source == m_additionType)
        return;
    m_additionType = source;
    refreshView();
}

void AdditionThingsViewController::archiveAction()
{
    if (m_additionType)
        m_additionType->archiveAdditionTypeWithRefresh(AdditionTypeThings::Refresh::Yes);
}

QList<QVariantMap> AdditionThingsViewController::settingsRows() const
{
    // Keeps the rows of the latest request for contentArray(). The member is mutable because the
    // base class asks through a const method, and without a source it becomes empty, so no old
    // rows linger.
    m_contentArray = m_additionType ? m_additionType->settingsDisplayArray() : QList<QVariantMap>();
    return m_contentArray;
}

QString AdditionThingsViewController::sourceRowText(const QVariantMap &row) const
{
    return tr("Show all %1").arg(row.value(u"sectionTitle"_qs).toString());
}

QString AdditionThingsViewController::listRowText(const QVariantMap &row) const
{
    return row.value(u"entryName"_qs).toString();
}

QColor AdditionThingsViewController::listRowColor(const QVariantMap &) const
{
    return Qt::transparent;
}

bool AdditionThingsViewController::isNoticeRow(const QVariantMap &row) const
{
    // The identifier in the row decides, so a row with no "cellIdent" is an ordinary check-box
    // row.
    return row.value(u"cellIdent"_qs).toString() == u"noThingsCell";
}

QWidget *AdditionThingsViewController::makeNoticeRow(const QVariantMap &, QWidget *parent) const
{
    auto *notice = new QLabel(
        tr("The to-do manager is not installed. Install Taskwarrior (the \"task\" command) to count on its to-dos."),
        parent);
    notice->setObjectName(u"noThingsCell"_qs);
    notice->setWordWrap(true);
    notice->setContentsMargins(8, 4, 8, 4);
    return notice;
}

void AdditionThingsViewController::setRowListed(
    const QVariantMap &row, AdditionCheckBoxRowView::CellKind kind, bool listed)
{
    // The source gets the cell kind as a plain int together with the entry's identifier, not the
    // whole row.
    if (m_additionType)
        m_additionType->setRowListed(int(kind), row.value(u"entryIdent"_qs).toString(), listed);
}
