/*
 * Turns a to-do's record, a QVariantMap, into the texts, sort key and menu of a list row, and
 * links it to the addition used for counting. The texts derived in setup() are cached, while title
 * and notes are read from the record on demand. Edits go into the local record first and are then
 * handed to the source with the whole record, as are completing and showing.
 */
#include "additions/things/ThingsItem.h"

#include "additions/AdditionItemDuration.h"
#include "additions/things/AdditionTypeThings.h"
#include "model/AdditionThingsMO.h"
#include "services/DateExtended.h"

#include <QUuid>

namespace {
const QString ItemIdent = QStringLiteral("itemIdent");
const QString ItemName = QStringLiteral("itemName");
const QString ItemNotes = QStringLiteral("itemNotes");
const QString ItemGroup = QStringLiteral("itemGroup");
const QString ItemDueDate = QStringLiteral("itemDueDate");
} // namespace

// The UUID is random and not derived from the record, so a second item made for the same to-do
// gets a different one.
ThingsItem::ThingsItem(AdditionTypeThings *source, const QVariantMap &record, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_record(record)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    setup();
}

void ThingsItem::setAssociatedThingsDict(const QVariantMap &record)
{
    // Compares by value, so a refresh that only brings back a title already set here neither
    // recomputes nor signals.
    if (record == m_record)
        return;
    m_record = record;
    setup();
    Q_EMIT listTitleChanged();
}

void ThingsItem::setup()
{
    // Find, unlike the Create used for counting. The QPointer turns null when the addition is
    // destroyed, so the next setup() searches again.
    if (!m_addition)
        m_addition = AdditionThingsMO::additionForThingsItem(m_record, nullptr, AdditionThingsMO::Creation::Find);
    const QString group = m_record.value(ItemGroup).toString();
    // Group first, so rows sort by group and then title: "Work" and "Call" give "WorkCall".
    // Searching uses the same string.
    m_sortString = group + title().value_or(QString());
    m_subText1 = group;
    const QDateTime due = m_record.value(ItemDueDate).toDateTime();
    if (due.isValid()) {
        m_subText2 = DateExtended::stringForDueDayCalendar(due);
        m_subText2Color = DateExtended::colorForDueDayCalendar(due);
    }
}

std::optional<QString> ThingsItem::title() const
{
    // An empty record gives no title, whereas a record lacking the name gives an empty string.
    if (m_record.isEmpty())
        return std::nullopt;
    return m_record.value(ItemName).toString();
}

std::optional<QString> ThingsItem::notes() const
{
    if (m_record.isEmpty())
        return std::nullopt;
    return m_record.value(ItemNotes).toString();
}

void ThingsItem::setTitle(const QString &title)
{
    if (m_record.isEmpty())
        return;
    m_record.insert(ItemName, title);
    // setup() does not run here, so the sort key is rebuilt by hand.
    m_sortString = m_record.value(ItemGroup).toString() + title;
    if (m_source)
        m_source->updateTitleForItem(m_record);
    Q_EMIT listTitleChanged();
}

void ThingsItem::setNotes(const QString &notes)
{
    if (m_record.isEmpty())
        return;
    // No signal, as no row text is made from the notes.
    m_record.insert(ItemNotes, notes);
    if (m_source)
        m_source->updateNotesForItem(m_record);
}

bool ThingsItem::completeToDo()
{
    if (m_source) {
        m_source->completeItem(m_record);
        m_source->removeToDoItem(this);
    }
    return true;
}

bool ThingsItem::showInThings()
{
    if (m_source)
        m_source->showItem(m_record);
    return true;
}

std::optional<ListItemMenu> ThingsItem::menuForItem() const
{
    ListItemMenu menu;
    // The number in each entry is the tag that additionMenuActionForTag() switches on for
    // additionMenuAction entries, so the two must stay in step.
    menu.entries = { { ListItemMenuEntry::Type::Action, tr("Start Counting"), ListItemActions::selectListItem, 0,
                         true },
        { ListItemMenuEntry::Type::Action, tr("Show Info"), ListItemActions::showInfo, 0, true },
        ListItemMenuEntry::separator(),
        { ListItemMenuEntry::Type::Action, tr("Complete in Things"), ListItemActions::additionMenuAction, 1, true },
        { ListItemMenuEntry::Type::Action, tr("Show in Things"), ListItemActions::additionMenuAction, 3, true } };
    return menu;
}

std::optional<bool> ThingsItem::additionMenuActionForTag(int tag)
{
    switch (tag) {
    case 1:
        completeToDo();
        break;
    case 2:
        deleteToDo();
        break;
    case 3:
        showInThings();
        break;
    default:
        break;
    }
    return false;
}

QString ThingsItem::subText3() const
{
    return AdditionItemDuration::recordedDurationText(m_addition);
}

AdditionMO *ThingsItem::additionForCountingInContext(ManagedObjectContext *context)
{
    // The result is not kept here; m_addition changes only through setAddition() or setup().
    return AdditionThingsMO::additionForThingsItem(m_record, context, AdditionThingsMO::Creation::Create);
}

void ThingsItem::setAddition(AdditionMO *addition)
{
    // Null or another kind of addition clears the link.
    m_addition = qobject_cast<AdditionThingsMO *>(addition);
}
