#pragma once

#include "model/ListItemInterface.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

class AdditionMO;

// What a row object is, by its exact class; the list starts, stops, inspects and draws rows by it.
enum class ListRowKind {
    TimeRecord,
    TimeRecordGroup,
    Context,
    JournalHeader,
    Reminder,
    Event,
    Things,
    Location,
    NewWorkTime,
    EmptyTracking,
    NoTimeRecord,
    NoAddition,
    Other,
};

// Uniform reads of the row objects of the main list: stored work-times and contexts, the
// report's groups, the list's own rows and the items of the addition sources (which answer
// ListItemInterface, and ListItemOperations for their optional side).
namespace ListItemAccess {
inline const QString JournalHeaderCellIdentifier = QStringLiteral("cellJournalHeader");

ListRowKind kind(const QObject *item);
QString cellIdentifier(const QObject *item);
// Empty for none; rows match across rebuilds by this text.
QString internalUUID(const QObject *item);
QString title(const QObject *item);
QString listTitle(const QObject *item);
QString subText1(const QObject *item);
QString subText2(const QObject *item);
QColor subText2Color(const QObject *item);
QString subText3(const QObject *item);
QString toolTip(const QObject *item);
QString imageName(const QObject *item);
bool isShowingDetails(const QObject *item);
QString searchString(const QObject *item);
QString sortString(const QObject *item);
AdditionMO *addition(const QObject *item);

std::optional<ListItemMenu> menuForItem(const QObject *item);
// Nothing when the item cannot be removed; else whether its row is to leave the list.
std::optional<bool> removeItem(QObject *item);
std::optional<bool> additionMenuActionForTag(QObject *item, int tag);
// The removal deletes a calendar event or reminder, or what extensions wrote for a work-time.
bool removalDeletesOutsideData(const QObject *item);
// The same for the item-menu action of that tag (a work-time's row: of its main addition).
bool menuTagDeletesOutsideData(const QObject *item, int tag);

// Rows the user can select: not the header nor the two single-row placeholders.
bool isSelectable(const QObject *item);
// Rows a start or stop acts on.
bool isStartable(const QObject *item);
// Work-times and the items of the sources show their duration in the accent colour and a start button.
bool hasAccentDuration(const QObject *item);
} // namespace ListItemAccess
