#include "mainwindow/ListRowBuilder.h"

#include "mainwindow/ListItemAccess.h"
#include "mainwindow/MNewWorkTime.h"
#include "mainwindow/PlaceholderItem.h"
#include "model/AdditionMO.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/TextFolding.h"

#include <QCollator>
#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int Folding = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;

// Items whose addition has a listed running or idle work-time are already in the list.
bool countedInTracking(const QObject *item, const QSet<const TimeRecordMO *> &tracking)
{
    const AdditionMO *addition = ListItemAccess::addition(item);
    if (!addition)
        return false;
    const QList<TimeRecordMO *> records = addition->timeRecords();
    return std::any_of(records.cbegin(), records.cend(),
        [&tracking](const TimeRecordMO *record) { return tracking.contains(record); });
}

} // namespace

QString ListRowBuilder::trackingCaption()
{
    return QCoreApplication::translate("ListRowBuilder", "Tracking");
}

QString ListRowBuilder::idleCaption()
{
    return QCoreApplication::translate("ListRowBuilder", "Idle");
}

QString ListRowBuilder::recentCaption()
{
    return QCoreApplication::translate("ListRowBuilder", "Recent");
}

void ListRowBuilder::sortNewestTimeRecords(
    const QList<TimeRecordMO *> &newest, QList<TimeRecordMO *> *tracking, QList<TimeRecordMO *> *recent)
{
    for (TimeRecordMO *record : newest) {
        switch (record->cState()) {
        case TimeRecordMO::WorkTimeState::Counting:
            record->setSubText1(trackingCaption());
            tracking->append(record);
            break;
        case TimeRecordMO::WorkTimeState::Idle:
            record->setSubText1(idleCaption());
            tracking->append(record);
            break;
        default:
            record->setSubText1(recentCaption());
            recent->append(record);
            break;
        }
    }
}

QList<QObject *> ListRowBuilder::rows(const Input &input)
{
    QList<QObject *> rows;
    for (TimeRecordMO *record : input.tracking)
        rows.append(record);

    if (input.mode == DisplayMode::Tracking) {
        for (TimeRecordMO *record : input.recent)
            rows.append(record);
        if (rows.isEmpty())
            rows.append(new NoTimeRecordItem(input.owner));
        return rows;
    }

    // What the search leaves of each source is sorted, not all it offers: a source may offer a
    // hundred thousand items, of which a search keeps a few.
    const QStringList words = searchWords(input.searchString);
    const auto matches = [&words](const QObject *item) {
        return words.isEmpty() || matchesAllWords(ListItemAccess::searchString(item), words);
    };
    const QSet<const TimeRecordMO *> tracking(input.tracking.cbegin(), input.tracking.cend());
    for (TimeRecordMO *record : input.recent) {
        if (matches(record))
            rows.append(record);
    }
    bool anyCollected = false;
    for (const QList<QObject *> &items : input.sourceItems) {
        anyCollected = anyCollected || !items.isEmpty();
        QList<QObject *> kept;
        for (QObject *item : items) {
            if (matches(item) && (tracking.isEmpty() || !countedInTracking(item, tracking)))
                kept.append(item);
        }
        rows.append(sortedItems(std::move(kept)));
    }

    if (input.searchString.size() >= ProposalMinimumLength) {
        MNewWorkTime *proposal = nullptr;
        for (QObject *old : input.oldRows) {
            if (old && old->metaObject() == &MNewWorkTime::staticMetaObject) {
                proposal = static_cast<MNewWorkTime *>(old);
                break;
            }
        }
        if (!proposal)
            proposal = new MNewWorkTime(input.owner);
        proposal->setTextString(input.searchString);
        proposal->setTitle(input.searchString);
        rows.append(proposal);
    }
    if (!anyCollected && rows.isEmpty())
        rows.prepend(new NoAdditionItem(input.owner));
    return rows;
}

QStringList ListRowBuilder::searchWords(const QString &searchString)
{
    QStringList words;
    for (const QString &word : searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(TextFolding::fold(word, Folding));
    return words;
}

bool ListRowBuilder::matchesAllWords(const QString &text, const QStringList &words)
{
    const QString folded = TextFolding::fold(text, Folding);
    return std::all_of(words.cbegin(), words.cend(), [&folded](const QString &word) { return folded.contains(word); });
}

QList<QObject *> ListRowBuilder::sortedItems(QList<QObject *> items)
{
    // Each item's key is made once: a source may offer a hundred thousand items, and a comparison
    // of two keys costs far less than asking both items for their strings and collating them.
    const QCollator collator;
    std::vector<std::pair<QCollatorSortKey, QObject *>> keyed;
    keyed.reserve(size_t(items.size()));
    for (QObject *item : std::as_const(items))
        keyed.emplace_back(collator.sortKey(ListItemAccess::sortString(item)), item);
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = keyed[size_t(i)].second;
    return items;
}

double ListRowBuilder::rowHeight(const QObject *item)
{
    switch (ListItemAccess::kind(item)) {
    case ListRowKind::NoAddition:
        return NoAdditionHeight;
    case ListRowKind::NoTimeRecord:
        return NoTimeRecordHeight;
    case ListRowKind::JournalHeader:
        return JournalHeaderHeight;
    default:
        return RowHeight;
    }
}

float ListRowBuilder::heightForRows(const QList<QObject *> &rows, DisplayMode mode)
{
    auto height = static_cast<float>(ListHeightPerRow * rows.size());
    // The journal's header holds its texts above the date strip: it is taller than a row.
    if (!rows.isEmpty() && ListItemAccess::kind(rows.constFirst()) == ListRowKind::JournalHeader)
        height += static_cast<float>(JournalHeaderHeight - RowHeight);
    if (rows.size() == 1) {
        const ListRowKind kind = ListItemAccess::kind(rows.constFirst());
        if (kind == ListRowKind::NoAddition)
            height += static_cast<float>(NoAdditionHeight);
        else if (kind == ListRowKind::NoTimeRecord)
            height += static_cast<float>(NoTimeRecordHeight);
    }
    if (mode == DisplayMode::Journal)
        height = std::max(height, static_cast<float>(JournalMinimumHeight));
    return height;
}

bool ListRowBuilder::topOfGroup(const QList<QObject *> &rows, int row, DisplayMode mode)
{
    if (row < 0 || row >= rows.size())
        return false;
    const int first = mode == DisplayMode::Journal ? 1 : 0;
    if (row < first)
        return false;
    if (row == first)
        return true;
    return ListItemAccess::subText1(rows.at(row)) != ListItemAccess::subText1(rows.at(row - 1));
}
