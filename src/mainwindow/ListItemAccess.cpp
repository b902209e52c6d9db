/*
 * Answers the list's questions about a row that is known only as a QObject. Most accessors try
 * concrete model classes first, then fall back on ListItemInterface for what a row displays or on
 * ListItemOperations for what can be done with it, and end in an empty answer. The order of the
 * tests matters, since the first match decides which class's method is called. kind() sorts items
 * into row kinds, and the predicates at the end build on it. A null item is accepted throughout.
 */
#include "mainwindow/ListItemAccess.h"

#include "mainwindow/MNewWorkTime.h"
#include "mainwindow/PlaceholderItem.h"
#include "model/AdditionContextMO.h"
#include "model/CountableItemInterface.h"
#include "model/ListItemOperations.h"
#include "model/TimeRecordGroupItem.h"
#include "model/TimeRecordMO.h"
#include "services/DateExtended.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"

#include <QCoreApplication>

namespace {

// The interface is reached by a cast across from QObject, so the result is null for an item that
// does not inherit it, and for a null item.
const ListItemInterface *rowInterface(const QObject *item)
{
    return dynamic_cast<const ListItemInterface *>(item);
}

const ListItemOperations *operations(const QObject *item)
{
    return dynamic_cast<const ListItemOperations *>(item);
}

// Compares the meta-object itself, so a subclass with its own Q_OBJECT does not match, whereas
// qobject_cast would accept it.
template <typename T> bool isExactly(const QObject *item)
{
    return item && item->metaObject() == &T::staticMetaObject;
}

} // namespace

namespace ListItemAccess {

// Exact classes are tested first, then the placeholders, the cell identifier and finally the
// countable kind. An item that passes several tests gets the kind of the earliest one.
ListRowKind kind(const QObject *item)
{
    if (!item)
        return ListRowKind::Other;
    if (isExactly<TimeRecordMO>(item))
        return ListRowKind::TimeRecord;
    if (isExactly<TimeRecordGroupItem>(item))
        return ListRowKind::TimeRecordGroup;
    if (isExactly<AdditionContextMO>(item))
        return ListRowKind::Context;
    if (isExactly<MNewWorkTime>(item))
        return ListRowKind::NewWorkTime;
    if (isExactly<EmptyTrackingItem>(item))
        return ListRowKind::EmptyTracking;
    // From here qobject_cast also accepts subclasses, unlike the exact tests above.
    if (qobject_cast<const NoTimeRecordItem *>(item))
        return ListRowKind::NoTimeRecord;
    if (qobject_cast<const NoAdditionItem *>(item))
        return ListRowKind::NoAddition;
    // A journal header is recognised by the cell it asks for, not by its class.
    if (cellIdentifier(item) == JournalHeaderCellIdentifier)
        return ListRowKind::JournalHeader;
    if (auto countable = dynamic_cast<const CountableItemInterface *>(item)) {
        switch (countable->countableKind()) {
        case CountableItemInterface::Kind::Reminder:
            return ListRowKind::Reminder;
        case CountableItemInterface::Kind::Event:
            return ListRowKind::Event;
        case CountableItemInterface::Kind::Things:
            return ListRowKind::Things;
        case CountableItemInterface::Kind::Location:
            return ListRowKind::Location;
        // An MNewWorkTime itself has already returned above, so another item reporting this kind
        // ends up as Other.
        case CountableItemInterface::Kind::NewWorkTime:
            break;
        }
    }
    return ListRowKind::Other;
}

// An item that answers nothing, null included, gets the ordinary list cell. Callers that compare
// identifiers must therefore check for null themselves, as the hover overlay does.
QString cellIdentifier(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->cellIdentifier();
    if (auto row = rowInterface(item))
        return row->cellIdentifier();
    return ListItemInterface::ListCellIdentifier;
}

// A context is identified by its buid(), and an item without an identity yields an empty string,
// so two empty results do not mean the same row.
QString internalUUID(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->internalUUID();
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->buid();
    if (auto row = rowInterface(item))
        return row->internalUUID();
    return {};
}

// Groups, proposals and placeholders have cases here because their title() is wanted; listTitle()
// has no such cases and asks their interface instead. The interface's list title is the last
// resort here.
QString title(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->title();
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->title();
    if (auto group = qobject_cast<const TimeRecordGroupItem *>(item))
        return group->title();
    if (auto proposal = qobject_cast<const MNewWorkTime *>(item))
        return proposal->title();
    if (auto placeholder = qobject_cast<const PlaceholderItem *>(item))
        return placeholder->title();
    if (auto row = rowInterface(item))
        return row->listTitle();
    return {};
}

QString listTitle(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->listTitle();
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->title();
    if (auto row = rowInterface(item))
        return row->listTitle();
    return {};
}

// For a context this line is the translated name of its category, and its own note goes into
// subText2().
QString subText1(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->subText1();
    if (qobject_cast<const AdditionContextMO *>(item))
        return QCoreApplication::translate("ListItemAccess", "Contexts");
    if (auto row = rowInterface(item))
        return row->subText1();
    return {};
}

QString subText2(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->subText2();
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->note();
    if (auto row = rowInterface(item))
        return row->subText2();
    return {};
}

// There is no case for work-times or contexts, so they have a tool tip only if they implement
// ListItemInterface.
QString toolTip(const QObject *item)
{
    if (auto row = rowInterface(item))
        return row->toolTip();
    return {};
}

QColor subText2Color(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->subText2Color();
    if (qobject_cast<const AdditionContextMO *>(item))
        return DateExtended::disabledControlTextColor();
    if (auto row = rowInterface(item))
        return row->subText2Color();
    // A default QColor is invalid rather than black, so a caller can tell that no colour was
    // given.
    return {};
}

QString subText3(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->subText3();
    // A context stores a plain duration, so its text is formatted here; the other items deliver
    // theirs finished.
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return Formatting::stringForDuration(context->cDuration(),
            { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
                { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } });
    if (auto row = rowInterface(item))
        return row->subText3();
    return {};
}

QString imageName(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->image();
    if (qobject_cast<const AdditionContextMO *>(item))
        return QStringLiteral("additionContext");
    if (auto row = rowInterface(item))
        return row->image();
    return {};
}

// The hover overlay reads this to decide whether a row keeps its buttons after the pointer has
// left.
bool isShowingDetails(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->isShowingDetails();
    if (auto row = rowInterface(item))
        return row->isShowingDetails();
    return false;
}

QString searchString(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->searchString();
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->title();
    if (auto ops = operations(item))
        return ops->searchString();
    return {};
}

// Unlike searchString(), this has no case for work-times: one that does not implement
// ListItemOperations sorts under an empty string.
QString sortString(const QObject *item)
{
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return context->title();
    if (auto ops = operations(item))
        return ops->sortString();
    return {};
}

// A context is an addition itself, so it is returned as its own answer. The const is cast away
// because the result is handed out for changing, as with the other items.
AdditionMO *addition(const QObject *item)
{
    if (auto context = qobject_cast<const AdditionContextMO *>(item))
        return const_cast<AdditionContextMO *>(context);
    if (auto ops = operations(item))
        return ops->addition();
    return nullptr;
}

// No value means that the item is neither a work-time nor an implementer of ListItemOperations;
// otherwise the answer is the item's own.
std::optional<ListItemMenu> menuForItem(const QObject *item)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return record->menuForItem();
    if (auto ops = operations(item))
        return ops->menuForItem();
    return std::nullopt;
}

// There are three outcomes: true or false comes from the item's own removal, and no value means
// the item has no removal to call. Testing only whether the optional holds a value would take a
// false for success.
std::optional<bool> removeItem(QObject *item)
{
    if (auto record = qobject_cast<TimeRecordMO *>(item))
        return record->removeItem();
    if (auto context = qobject_cast<AdditionContextMO *>(item))
        return context->removeItem();
    if (auto ops = dynamic_cast<ListItemOperations *>(item))
        return ops->removeItem();
    return std::nullopt;
}

// As with removeItem(), no value means that nothing could take the tag, which differs from an item
// that answered false.
std::optional<bool> additionMenuActionForTag(QObject *item, int tag)
{
    if (auto record = qobject_cast<TimeRecordMO *>(item))
        return record->additionMenuActionForTag(tag);
    if (auto context = qobject_cast<AdditionContextMO *>(item))
        return context->additionMenuActionForTag(tag);
    if (auto ops = dynamic_cast<ListItemOperations *>(item))
        return ops->additionMenuActionForTag(tag);
    return std::nullopt;
}

bool removalDeletesOutsideData(const QObject *item)
{
    // A counting work-time refuses its removal, so there is nothing to confirm; what extensions
    // keep of it (a file's lines) stays.
    if (auto record = qobject_cast<const TimeRecordMO *>(item))
        return !record->counting() && !record->extensionsRemovingItems().isEmpty();
    if (auto ops = operations(item))
        return ops->removalDeletesOutsideData();
    return false;
}

// A work-time passes the question to its main addition, and without one the answer is false.
bool menuTagDeletesOutsideData(const QObject *item, int tag)
{
    if (auto record = qobject_cast<const TimeRecordMO *>(item)) {
        const AdditionMO *addition = record->mainAddition();
        return addition && addition->menuTagDeletesOutsideData(tag);
    }
    if (auto ops = operations(item))
        return ops->menuTagDeletesOutsideData(tag);
    return false;
}

// Null has the kind Other and reaches the default branch, hence the test there. EmptyTracking is
// not listed, so that row can be selected although isStartable() refuses it.
bool isSelectable(const QObject *item)
{
    switch (kind(item)) {
    case ListRowKind::JournalHeader:
    case ListRowKind::NoTimeRecord:
    case ListRowKind::NoAddition:
        return false;
    default:
        return item != nullptr;
    }
}

// Stricter than isSelectable(): a group and the EmptyTracking row can be selected but not started.
// A row kind added later counts as startable unless it is listed here.
bool isStartable(const QObject *item)
{
    switch (kind(item)) {
    case ListRowKind::TimeRecordGroup:
    case ListRowKind::JournalHeader:
    case ListRowKind::EmptyTracking:
    case ListRowKind::NoTimeRecord:
    case ListRowKind::NoAddition:
        return false;
    default:
        return item != nullptr;
    }
}

// Works the other way round from the two predicates above: kinds have to be listed to get true, so
// a new kind gets false by default. Null needs no test, because its kind Other is not listed.
bool hasAccentDuration(const QObject *item)
{
    switch (kind(item)) {
    case ListRowKind::TimeRecord:
    case ListRowKind::TimeRecordGroup:
    case ListRowKind::Context:
    case ListRowKind::Reminder:
    case ListRowKind::Event:
    case ListRowKind::Things:
    case ListRowKind::Location:
        return true;
    default:
        return false;
    }
}

} // namespace ListItemAccess
