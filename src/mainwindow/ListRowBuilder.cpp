/*
 * Builds the row list for the tracking and journal-free modes from work-times and source items,
 * and computes row heights and group starts. Work-times are first split by state; rows() then
 * joins them with the source items that the search leaves. For those, offeredTexts reads plain
 * texts from the items and collate turns the texts into sorted indices. As collate touches no
 * item, its result can be made ahead and handed in as input.collated. The captions written into
 * subText1 are also what topOfGroup compares.
 */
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

// Used for the search words and the searched text alike, so "cafe" finds "Café".
constexpr int Folding = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;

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

// Appends to both lists, which must not be null, and keeps the order of `newest` within each. Idle
// work-times join the running ones but under their own caption; every state other than these two
// counts as recent.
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

    // Tracking mode lists work-times only and ignores the search and the sources.
    if (input.mode == DisplayMode::Tracking) {
        for (TimeRecordMO *record : input.recent)
            rows.append(record);
        if (rows.isEmpty())
            rows.append(new NoTimeRecordItem(input.owner));
        return rows;
    }

    // The search filters recent work-times only; running and idle ones, added above, stay whatever
    // is typed.
    const QStringList words = searchWords(input.searchString);
    for (TimeRecordMO *record : input.recent) {
        if (words.isEmpty() || matchesAllWords(ListItemAccess::searchString(record), words))
            rows.append(record);
    }
    const QList<QList<int>> collated
        = input.collated ? *input.collated : collate(offeredTexts(input), input.searchString);
    bool anyCollected = false;
    for (qsizetype source = 0; source < input.sourceItems.size(); ++source) {
        const QList<QObject *> &items = input.sourceItems.at(source);
        // Notes whether a source offered anything at all, before the search is applied.
        anyCollected = anyCollected || !items.isEmpty();
        if (source >= collated.size())
            continue;
        for (int index : collated.at(source)) {
            // A collation handed in may not fit the present sources. Sources it lacks and indices
            // out of range are passed over.
            if (index >= 0 && index < items.size())
                rows.append(items.at(index));
        }
    }

    if (input.searchString.size() >= ProposalMinimumLength) {
        MNewWorkTime *proposal = nullptr;
        for (QObject *old : input.oldRows) {
            // Compares the exact class, so an object of a subclass is not taken, and the cast
            // below is valid. Reusing the old proposal keeps the same row object while the user
            // types.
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
    // Needs both: nothing offered and no row made. If the sources offer three items and a short
    // search drops them all, the list is empty but this placeholder does not appear.
    if (!anyCollected && rows.isEmpty())
        rows.prepend(new NoAdditionItem(input.owner));
    return rows;
}

// The lists of one source run parallel: entry i of each belongs to item i. `searchTexts` stays
// empty without search words, and `counted` stays empty without listed running or idle work-times;
// collate reads an empty `counted` as nothing to leave out.
QList<ListRowBuilder::OfferedTexts> ListRowBuilder::offeredTexts(const Input &input)
{
    const bool anyWords = !searchWords(input.searchString).isEmpty();
    // Items whose addition has a listed running or idle work-time are in the list already.
    QSet<const AdditionMO *> counting;
    for (const TimeRecordMO *record : input.tracking) {
        for (const AdditionMO *addition : record->additions())
            counting.insert(addition);
    }
    QList<OfferedTexts> offered;
    offered.reserve(input.sourceItems.size());
    for (const QList<QObject *> &items : input.sourceItems) {
        OfferedTexts texts;
        texts.sortTexts.reserve(items.size());
        for (const QObject *item : items)
            texts.sortTexts.append(ListItemAccess::sortString(item));
        if (anyWords) {
            texts.searchTexts.reserve(items.size());
            for (const QObject *item : items)
                texts.searchTexts.append(ListItemAccess::searchString(item));
        }
        if (!counting.isEmpty()) {
            texts.counted.reserve(items.size());
            for (const QObject *item : items)
                texts.counted.append(counting.contains(ListItemAccess::addition(item)));
        }
        offered.append(std::move(texts));
    }
    return offered;
}

QList<QList<int>> ListRowBuilder::collate(const QList<OfferedTexts> &offered, const QString &searchString)
{
    // What the search leaves of each source is sorted, not all it offers: a source may offer a
    // hundred thousand items, of which a search keeps a few. Each kept item's key is made once,
    // as a comparison of two keys costs far less than collating the two texts.
    const QStringList words = searchWords(searchString);
    const QCollator collator;
    QList<QList<int>> collated;
    collated.reserve(offered.size());
    for (const OfferedTexts &texts : offered) {
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        for (int i = 0; i < int(texts.sortTexts.size()); ++i) {
            if (i < texts.counted.size() && texts.counted.at(i))
                continue;
            // Search texts are missing when they were gathered for a blank search. With words to
            // match, such items are dropped, not shown unfiltered.
            if (!words.isEmpty() && (i >= texts.searchTexts.size() || !matchesAllWords(texts.searchTexts.at(i), words)))
                continue;
            keyed.emplace_back(collator.sortKey(texts.sortTexts.at(i)), i);
        }
        // Stable, so items with equal keys keep their source's order. With the sort texts b, a, c
        // and a search that drops c, `keyed` holds b at 0 and a at 1, and the kept indices are 1,
        // 0.
        std::stable_sort(
            keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        QList<int> kept;
        kept.reserve(qsizetype(keyed.size()));
        for (const auto &entry : keyed)
            kept.append(entry.second);
        collated.append(std::move(kept));
    }
    return collated;
}

QStringList ListRowBuilder::searchWords(const QString &searchString)
{
    QStringList words;
    // Skipping empty parts makes a search of spaces only yield no words, which callers treat as no
    // filter. An empty word would match every text.
    for (const QString &word : searchString.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(TextFolding::fold(word, Folding));
    return words;
}

// Expects words already folded by searchWords. They may match in any order and inside longer
// words: "alp" and "pro" both match "Project Alpha". No words match everything.
bool ListRowBuilder::matchesAllWords(const QString &text, const QStringList &words)
{
    const QString folded = TextFolding::fold(text, Folding);
    return std::all_of(words.cbegin(), words.cend(), [&folded](const QString &word) { return folded.contains(word); });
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

// A header with four rows gives 5 * ListHeightPerRow + (JournalHeaderHeight - RowHeight), raised
// to JournalMinimumHeight in journal mode if that is more.
float ListRowBuilder::heightForRows(const QList<QObject *> &rows, DisplayMode mode)
{
    auto height = static_cast<float>(ListHeightPerRow * rows.size());
    // The journal's header holds its texts above the date strip: it is taller than a row.
    if (!rows.isEmpty() && ListItemAccess::kind(rows.constFirst()) == ListRowKind::JournalHeader)
        height += static_cast<float>(JournalHeaderHeight - RowHeight);
    // A placeholder standing alone adds its own height on top of the one row already counted.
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
    // Row 0 of the journal is the header, so the first group starts at row 1 and the header never
    // starts one.
    const int first = mode == DisplayMode::Journal ? 1 : 0;
    if (row < first)
        return false;
    if (row == first)
        return true;
    // Only neighbours are compared: the captions Tracking, Tracking, Recent give true for rows 0
    // and 2. A caption that comes back further down starts a new group.
    return ListItemAccess::subText1(rows.at(row)) != ListItemAccess::subText1(rows.at(row - 1));
}
