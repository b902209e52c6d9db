/*
 * Keeps the items of calendar folders in memory, answers reads from there and turns saves and
 * removals into staged changes. An entry of m_files owns the index of one file; m_index leads from
 * a local identifier to a file and a place in it, and m_spans and m_seriesFiles point into the
 * entries for reads by time. An entry's spans therefore have to come out before its index changes
 * and go in again afterwards. A save locates the item, checks its calendar, hands one or more
 * Change values to stage in order, and reads the result back from the index.
 */
#include "platform/calendar/ICalendarFolderStore.h"

#include "platform/AtomicFile.h"
#include "platform/FolderWatcher.h"
#include "platform/FreedMemory.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Holds a calendar's title as plain UTF-8 text inside its folder, since the folder itself is named
// by a UUID.
const QString DisplayNameFile = QStringLiteral("displayname");

using ICalendarFolderLoader::hashed;

// Upper-case and without braces, 36 characters in all. Every one of them is kept by newItemPath,
// so such an item's file is named exactly by its UID.
QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// All errors made by the store share one domain; the code tells the place that failed, and the
// reason, where given, carries the lower-level cause.
Error ICalendarFolderStore::storeError(int code, const QString &description, const QString &reason)
{
    return Error::make(QStringLiteral("VorloCalendar"), code, description, reason);
}

ICalendarFolderStore::ICalendarFolderStore(const QStringList &roots, const QString &trashFolder, QObject *parent)
    : CalendarStore(parent)
    , m_trashFolder(trashFolder)
    , m_watcher(new FolderWatcher(this))
{
    // Roots are made absolute and cleaned before they are compared, so “/a/b/” and “/a/c/../b”
    // count as one root. The hash of this cleaned text is also what makeCalendar matches a source
    // identifier against, so the form must stay the same.
    for (const QString &root : roots) {
        const QString clean = QDir::cleanPath(QDir(root).absolutePath());
        if (!m_roots.contains(clean))
            m_roots.append(clean);
    }
    connect(m_watcher, &FolderWatcher::folderChanged, this, &ICalendarFolderStore::handleFolderChanged);
    // Watched from the start, so that nothing written during the first read is missed.
    m_watcher->setFolders(m_roots);
    startLoad();
}

ICalendarFolderStore::~ICalendarFolderStore()
{
    // Scheduled calls go first, because they would run on a store that is being taken apart; then
    // the commit is waited for, and the read last.
    Scheduler::shared()->cancelAll(this);
    // A commit under way ends with its files written whole (or not at all).
    m_commit.waitForFinished();
    // The read touches nothing of the store; it ends at its next file and is waited for, so that
    // no read outlives the store.
    if (m_cancelLoad)
        m_cancelLoad->store(true);
    m_load.waitForFinished();
}

QString ICalendarFolderStore::defaultRoot(const QString &applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("Calendars"));
}

// Only a root that does not exist gets a calendar. One that exists is left as it is even when it
// is empty, so a user who removed every calendar does not find a new one at the next start.
Result<void> ICalendarFolderStore::ensureDefaultCalendar(const QString &root)
{
    if (QFileInfo::exists(root))
        return {};
    // mkpath makes the root along with the folder, so from here on the root exists and a second
    // call returns at the check above.
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return storeError(1, tr("The calendar folder “%1” could not be created.").arg(root));
    return AtomicFile::write(QDir(folder).filePath(DisplayNameFile), DefaultCalendarTitle.toUtf8());
}

// Forwards to the loader so that identifiers made on the worker and those made here come out the
// same; m_index would miss items otherwise.
QString ICalendarFolderStore::localIdentifier(const QString &calendarIdentifier, const QString &uid)
{
    return ICalendarFolderLoader::localIdentifier(calendarIdentifier, uid);
}

// Adds a file's identifiers, kind counts and spans to the shared tables. The file must not be
// counted in them already: the counts are added to, not set, so a second call without unindexFile
// in between would count the file twice.
void ICalendarFolderStore::indexFile(const QString &path)
{
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return;
    FileEntry &file = it->second;
    // The places of items taken out go now that every identifier is placed anew.
    if (file.index.hasVacantPlaces()) {
        // Compacting renumbers the places, so identifiers kept by the old numbers no longer fit
        // and are made again below.
        file.index.compact();
        file.identifiers.clear();
    }
    // Read after the compaction: from here position i in this list, in file.identifiers and in the
    // index all mean the same item, which locate and addSpans rely on.
    const QStringList uids = file.index.uids();
    // Made on the worker that read the file, unless the file changed here since.
    if (file.identifiers.size() != uids.size()) {
        file.identifiers.clear();
        file.identifiers.reserve(uids.size());
        for (const QString &uid : uids)
            file.identifiers.append(localIdentifier(file.calendarIdentifier, uid));
    }
    // An identifier that is already present is taken over by this file. That happens when two
    // files of one calendar hold the same UID: the file indexed last is the one found by
    // identifier.
    for (qsizetype i = 0; i < uids.size(); ++i)
        m_index.insert(file.identifiers.at(i), { path, i });
    // What was counted is remembered in the entry, so that exactly this is taken off later, even
    // if the index has changed by then.
    file.countedEvents = file.index.hasEvents();
    file.countedReminders = file.index.hasReminders();
    QPair<int, int> &kind = m_kindCounts[file.calendarIdentifier];
    kind.first += file.countedEvents ? 1 : 0;
    kind.second += file.countedReminders ? 1 : 0;
    addSpans(it->first, file);
}

// Undoes indexFile by what the entry remembers: its span slots, its identifiers and its counted
// kinds. The entry itself stays in m_files, and a second call changes nothing because all three
// are empty by then.
void ICalendarFolderStore::unindexFile(const QString &path)
{
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return;
    FileEntry &file = it->second;
    removeSpans(file);
    for (const QString &identifier : std::as_const(file.identifiers)) {
        // Another file with the same UID in the same calendar may have taken over this identifier;
        // its entry must survive, so only one that still points at this path is erased.
        const auto found = m_index.constFind(identifier);
        if (found != m_index.cend() && found->path == path)
            m_index.erase(found);
    }
    file.identifiers.clear();
    QPair<int, int> &kind = m_kindCounts[file.calendarIdentifier];
    kind.first -= file.countedEvents ? 1 : 0;
    kind.second -= file.countedReminders ? 1 : 0;
    file.countedEvents = false;
    file.countedReminders = false;
}

// Frees an index that is no longer used. One of fewer than 1000 items is freed right here as the
// parameter ends; a larger one moves to a worker. No span may point into it any more when it is
// handed over.
void ICalendarFolderStore::discard(ICalendarIndex index)
{
    if (index.itemCount() < 1000)
        return;
    // A large file's index is many small pieces to free: that is done on a worker, and what they
    // took goes back to the system then, not only when their arena is used again.
    (void)QtConcurrent::run([held = std::make_shared<ICalendarIndex>(std::move(index))]() mutable {
        // The index is let go before the memory is given back; left to the end of the lambda, its
        // pieces would still be in use at that moment.
        held.reset();
        giveBackFreedMemory();
    });
}

// Puts a newly read entry in the place of the one held for the path, and takes the cheaper way
// when both hold the same items in the same order.
void ICalendarFolderStore::replaceFile(const QString &path, FileEntry entry)
{
    const auto it = m_files.find(path);
    if (it == m_files.end()) {
        m_files.insert_or_assign(path, std::move(entry));
        indexFile(path);
        return;
    }
    FileEntry &file = it->second;
    // An entry that comes without identifiers gets them here, since the comparison below works on
    // them and would otherwise always find a difference.
    if (entry.identifiers.isEmpty()) {
        entry.identifiers.reserve(entry.index.itemCount());
        for (const QString &uid : entry.index.uids())
            entry.identifiers.append(localIdentifier(entry.calendarIdentifier, uid));
    }
    // A file read again for a change of one of its items mostly holds the same items in the same
    // order: their identifiers keep their places, and only the spans and kinds are made again.
    const bool sameItems = entry.identifiers == file.identifiers && entry.calendarIdentifier == file.calendarIdentifier;
    // For example, a file with 5000 items of which one has a new title keeps all its 5000 entries
    // in m_index. One item more, or two in another order, and the file is unindexed and indexed as
    // a whole.
    if (sameItems) {
        // Has to come before the index is touched: the spans hold pointers to events inside it,
        // which takeChanged or the exchange may leave dangling.
        removeSpans(file);
        QPair<int, int> &kind = m_kindCounts[file.calendarIdentifier];
        kind.first -= file.countedEvents ? 1 : 0;
        kind.second -= file.countedReminders ? 1 : 0;
        // The items as they were read stay where nothing changed, and the events handed out
        // with them; what a change of one item allocates is that item alone.
        if (file.index.takeChanged(entry.index))
            discard(std::move(entry.index));
        else
            discard(std::exchange(file.index, std::move(entry.index)));
        // The identifiers it had stay: the identifier index and the rows hold those.
        file.stamp = entry.stamp;
        file.fingerprint = entry.fingerprint;
        file.readable = entry.readable;
        // The document held so far belongs to the old text, so it goes even when the new entry
        // brings none.
        file.document = std::move(entry.document);
        file.countedEvents = file.index.hasEvents();
        file.countedReminders = file.index.hasReminders();
        kind.first += file.countedEvents ? 1 : 0;
        kind.second += file.countedReminders ? 1 : 0;
        addSpans(it->first, file);
        return;
    }
    // The old identifiers and counts are needed to take the file out, so this runs before the
    // entry is overwritten.
    unindexFile(path);
    discard(std::exchange(file.index, ICalendarIndex()));
    file = std::move(entry);
    indexFile(path);
}

// Unindexing needs the entry, so it comes before the erase. With the path gone from m_known too, a
// file that turns up there again counts as new at the next read.
void ICalendarFolderStore::dropFile(const QString &path)
{
    unindexFile(path);
    m_files.erase(path);
    m_known.remove(path);
}

// Copies what the entry knows of its file into m_known, the table by which a later read tells
// unchanged files from changed ones.
void ICalendarFolderStore::rememberStamp(const QString &path)
{
    const auto it = m_files.find(path);
    if (it == m_files.end() || it->second.stamp.size < 0) {
        // Kept out of the comparison: a pipe or a missing file is looked at again every time.
        if (it != m_files.end())
            m_known.insert(path, { it->second.stamp, {} });
        else
            m_known.remove(path);
        return;
    }
    // The number of items goes along because an unchanged file is not parsed again and so could
    // not be counted anew.
    m_known.insert(path, { it->second.stamp, it->second.fingerprint, it->second.index.itemCount() });
}

// Brings the index up to date after one item of the held document was added, changed or removed.
// Without a document there is nothing to read the item from, and the call does nothing.
void ICalendarFolderStore::reindexItem(const QString &path, const QString &uid)
{
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return;
    FileEntry &file = it->second;
    if (!file.document)
        return;
    // Both are noted before the change; comparing them with the values afterwards shows whether
    // the item was edited (before and after are places), added (before is negative) or removed
    // (after is negative).
    const qsizetype before = file.index.placeOf(uid);
    const qsizetype places = file.index.placeCount();
    // Only the file's spans and kinds are made again while its items keep their places: the
    // item edited in its own, a new one after the others, and one taken out leaves its place
    // vacant (the index keeps it so).
    removeSpans(file);
    // Limits the steps and the time this one item may take.
    ExpansionBudget budget(ICalendarDocument::ReadSteps, ICalendarDocument::ReadMilliseconds);
    file.document->reindexItem(file.index, uid, budget);
    const qsizetype after = file.index.placeOf(uid);
    // The short way holds only if no other item has moved. With 3 places, a new item must land at
    // place 3 and make 4 places; an edited or removed one must leave 3. Anything else, or
    // identifiers that do not match the places one to one, and the whole file is indexed again.
    if ((before >= 0 && after >= 0 && after != before) || (before < 0 && after >= 0 && after != places)
        || file.index.placeCount() != places + (before < 0 && after >= 0 ? 1 : 0)
        || file.identifiers.size() != places) {
        // The kind counts have not been touched yet at this point, so unindexFile takes them off
        // exactly once. Its own call of removeSpans finds no slots left.
        unindexFile(path);
        indexFile(path);
        updateCalendarKinds();
        return;
    }
    QPair<int, int> &kind = m_kindCounts[file.calendarIdentifier];
    kind.first -= file.countedEvents ? 1 : 0;
    kind.second -= file.countedReminders ? 1 : 0;
    if (before < 0 && after >= 0) {
        // Appending puts the identifier at the item's place, because the check above made sure
        // that the list was as long as the number of places.
        file.identifiers.append(localIdentifier(file.calendarIdentifier, uid));
        m_index.insert(file.identifiers.last(), { path, after });
    } else if (before >= 0 && after < 0) {
        // Its identifier stays at the vacant place, out of the identifier index.
        const auto found = m_index.constFind(file.identifiers.at(before));
        // The place is compared as well as the path, so that an entry which leads to another item
        // or file is left alone.
        if (found != m_index.cend() && found->path == path && found->item == before)
            m_index.erase(found);
    }
    file.countedEvents = file.index.hasEvents();
    file.countedReminders = file.index.hasReminders();
    kind.first += file.countedEvents ? 1 : 0;
    kind.second += file.countedReminders ? 1 : 0;
    addSpans(it->first, file);
    updateCalendarKinds();
}

// Gives null for an unknown identifier. The pointer leads into m_calendars and holds only until
// that list changes.
const ICalendarFolderStore::CalendarEntry *ICalendarFolderStore::calendarEntry(const QString &identifier) const
{
    for (const CalendarEntry &calendar : m_calendars)
        if (calendar.info.identifier == identifier)
            return &calendar;
    return nullptr;
}

// Resolves a local identifier to a path and a UID. The UID is returned in place of the number,
// since places change when a file is compacted or read again while the UID still finds the item.
std::optional<ICalendarFolderStore::Location> ICalendarFolderStore::locate(const QString &identifier) const
{
    const auto it = m_index.constFind(identifier);
    if (it == m_index.constEnd())
        return std::nullopt;
    const auto file = m_files.find(it->path);
    // A place may have become vacant or lie past the end of the index; such an entry counts as not
    // found.
    if (file == m_files.end() || it->item >= file->second.index.placeCount() || file->second.index.isVacant(it->item))
        return std::nullopt;
    return Location { it->path, file->second.index.uidAt(it->item) };
}

// Goes through every file, because a UID is unique only within a calendar and m_index knows local
// identifiers alone. The results come in the order of the paths.
QList<ICalendarFolderStore::Location> ICalendarFolderStore::locateExternal(const QString &uid) const
{
    QList<Location> found;
    if (uid.isEmpty())
        return found;
    for (const auto &[path, file] : m_files)
        if (file.index.containsUid(uid))
            found.append({ path, uid });
    return found;
}

// Fills in the identifiers that depend on the calendar. A caller that has the local identifier at
// hand passes it and saves the hashing; an empty one is worked out from the calendar and the UID.
CalendarEvent ICalendarFolderStore::identified(
    CalendarEvent event, const QString &calendarIdentifier, const QString &identifier)
{
    event.calendarIdentifier = calendarIdentifier;
    event.calendarItemIdentifier
        = identifier.isEmpty() ? localIdentifier(calendarIdentifier, event.calendarItemExternalIdentifier) : identifier;
    return event;
}

CalendarEvent ICalendarFolderStore::identified(CalendarEvent event, const QString &calendarIdentifier) const
{
    event.calendarIdentifier = calendarIdentifier;
    event.calendarItemIdentifier = localIdentifier(calendarIdentifier, event.calendarItemExternalIdentifier);
    return event;
}

CalendarReminder ICalendarFolderStore::identified(CalendarReminder reminder, const QString &calendarIdentifier) const
{
    reminder.calendarIdentifier = calendarIdentifier;
    reminder.calendarItemIdentifier = localIdentifier(calendarIdentifier, reminder.calendarItemExternalIdentifier);
    return reminder;
}

QList<CalendarSourceInfo> ICalendarFolderStore::sources() const
{
    return m_sources;
}

// A calendar that holds both kinds is in the list of either type.
QList<CalendarInfo> ICalendarFolderStore::calendars(EntityType type) const
{
    QList<CalendarInfo> result;
    for (const CalendarEntry &calendar : m_calendars) {
        if (type == EntityType::Event ? calendar.info.holdsEvents : calendar.info.holdsReminders)
            result.append(calendar.info);
    }
    return result;
}

std::optional<CalendarInfo> ICalendarFolderStore::calendarWithIdentifier(const QString &identifier) const
{
    if (const CalendarEntry *calendar = calendarEntry(identifier))
        return calendar->info;
    return std::nullopt;
}

// Prefers a writable event calendar with the default title, wherever it stands in the list, and
// otherwise takes the first writable one. Nothing is returned when no calendar takes new events.
std::optional<CalendarInfo> ICalendarFolderStore::defaultCalendarForNewEvents() const
{
    const CalendarInfo *fallback = nullptr;
    for (const CalendarEntry &calendar : m_calendars) {
        if (!calendar.info.holdsEvents || !calendar.info.allowsContentModifications)
            continue;
        if (calendar.info.title == DefaultCalendarTitle)
            return calendar.info;
        if (!fallback)
            fallback = &calendar.info;
    }
    if (fallback)
        return *fallback;
    return std::nullopt;
}

// Makes a folder with a title file and adds the calendar to the list straight away, so that the
// caller can save into it before the next read.
Result<CalendarInfo> ICalendarFolderStore::makeCalendar(const QString &title, const QString &sourceIdentifier)
{
    QString root;
    for (const QString &candidate : std::as_const(m_roots))
        if (hashed(candidate) == sourceIdentifier || sourceIdentifier.isEmpty())
            root = candidate;
    // Without a source the loop above accepts every root and ends with the last one; this sets it
    // to the first. A source that matches no root leaves it empty and ends in the error.
    if (sourceIdentifier.isEmpty() && !m_roots.isEmpty())
        root = m_roots.first();
    if (root.isEmpty())
        return storeError(2, tr("Calendar not available."));
    // A calendar of that title whose folder is left out for its name is still the user's: a second
    // one beside it would take the items meant for it.
    for (const ICalendarFolderLoader::UndecodableCalendar &calendar : ICalendarFolderLoader::undecodableCalendars(root))
        if (calendar.title == title)
            return storeError(2, tr("Calendar not available."),
                tr("The calendar “%1” is in a folder whose name is not UTF-8 text (“%2”); rename the folder.")
                    .arg(title, calendar.path));
    // The folder is named by an identifier of its own; the title only goes into the metadata.
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return storeError(2, tr("Calendar not available."));
    const Result<void> written = AtomicFile::write(QDir(folder).filePath(DisplayNameFile), title.toUtf8());
    if (!written) {
        // A folder without its title is not left behind when the title cannot be written.
        QDir(folder).removeRecursively();
        return written.error();
    }
    // Known at once; the folder watch reads it again with the rest.
    CalendarEntry made;
    made.path = QDir::cleanPath(folder);
    // The identifier is the hash of the cleaned path, so it stays the same for as long as the
    // folder stays where it is, whatever the title becomes.
    made.info.identifier = hashed(made.path);
    made.info.title = title;
    made.info.sourceIdentifier = hashed(root);
    for (const CalendarSourceInfo &source : std::as_const(m_sources))
        if (source.identifier == made.info.sourceIdentifier)
            made.info.sourceTitle = source.title;
    m_calendars.append(made);
    m_watcher->setFolders(m_watcher->folders() + QStringList { made.path });
    Q_EMIT changed();
    return made.info;
}

// Makes the list of spans again from all files, but only when m_spansChanged asks for it. Every
// read by time calls this first, so changes can put the work off until someone reads.
void ICalendarFolderStore::updateSpans() const
{
    if (!m_spansChanged)
        return;
    // Cleared before the loop, since addSpans returns at once while the flag is set and the list
    // would stay empty.
    m_spansChanged = false;
    m_spans.clear();
    // What taking out a large file's spans left goes too.
    m_freeSpans = {};
    m_seriesFiles.clear();
    for (auto &[path, file] : const_cast<std::map<QString, FileEntry> &>(m_files)) {
        // The old slot numbers belong to the list just cleared; kept, they would make a later
        // removeSpans empty the slots of other files.
        file.spanSlots.clear();
        addSpans(path, file);
    }
    // What growing left over; later spans mostly take the slots of those they replace.
    m_spans.shrink_to_fit();
}

// Enters a file's spans in m_spans and notes their slots in the file. The path must be the key
// held in m_files, not a caller's own string: m_seriesFiles keeps its address, and that of the
// entry, and both stay valid because a std::map does not move its nodes.
void ICalendarFolderStore::addSpans(const QString &path, FileEntry &file) const
{
    // Made all at once at the next read while all are to be made again.
    if (m_spansChanged)
        return;
    // Comes before the spans are taken, so that the events they point to already carry their
    // calendar and local identifiers. The reads filter by these and hand the events out without
    // filling anything in.
    file.index.identify(file.calendarIdentifier, file.identifiers);
    file.index.forEachSpan([&](const ICalendarIndex::Span &span, const CalendarEvent &event,
                               const SharedCalendarEvent *shared, qsizetype item) {
        if (item >= file.identifiers.size())
            return;
        // Holds pointers into the file's index and owns nothing; it is valid until the index
        // changes or is moved away.
        const SpanEntry entry { span, &event, shared };
        if (!m_freeSpans.empty()) {
            // Slots that were emptied are used first, so editing a file again and again does not
            // make the list longer. The order of the slots therefore says nothing about time or
            // file.
            file.spanSlots.push_back(m_freeSpans.back());
            m_spans[m_freeSpans.back()] = entry;
            m_freeSpans.pop_back();
        } else {
            file.spanSlots.push_back(m_spans.size());
            m_spans.push_back(entry);
        }
    });
    // Repetitions have no slot of their own; files with series are noted here and expanded for the
    // window of each read.
    if (file.index.hasSeries())
        m_seriesFiles.insert(&file, &path);
}

// Takes a file's spans out without moving those of others, whose slot numbers must stay right.
// Emptied slots collect until they are more than 4096 and more than half of the list: of 10000
// slots, 5001 free ones make the next read build the list anew, while 5000 do not.
void ICalendarFolderStore::removeSpans(FileEntry &file) const
{
    m_seriesFiles.remove(&file);
    if (m_spansChanged) {
        file.spanSlots.clear();
        return;
    }
    for (const size_t slot : file.spanSlots) {
        // An entry without an event marks a free slot; the reads test for that before they look at
        // the span.
        m_spans[slot] = SpanEntry {};
        m_freeSpans.push_back(slot);
    }
    file.spanSlots.clear();
    // Mostly empty slots are read past at every read: all are made again at the next.
    if (m_freeSpans.size() > 4096 && m_freeSpans.size() > m_spans.size() / 2)
        m_spansChanged = true;
}

// Returns the events that overlap the window, sorted by start and at most MaximumReadEvents of
// them. An empty list of calendars means all calendars.
QList<CalendarEvent> ICalendarFolderStore::events(
    const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers) const
{
    updateSpans();
    // What is found, by the moment of its start (to sort without time-zone arithmetic) and where
    // it is: a span's place, or past them the place of a repetition made here. The events are
    // copied once, in order, at the end.
    std::vector<std::pair<qint64, size_t>> found;
    // Places continue past the spans: with 500 spans, place 499 is the last span and place 502 the
    // third repetition in this list.
    QList<CalendarEvent> repetitions;
    // Every calendar asked for is no calendar left out.
    const bool all = calendarIdentifiers.isEmpty()
        || std::all_of(m_calendars.cbegin(), m_calendars.cend(),
            [&](const CalendarEntry &calendar) { return calendarIdentifiers.contains(calendar.info.identifier); });
    const QSet<QString> wanted(calendarIdentifiers.cbegin(), calendarIdentifiers.cend());
    const ICalendarIndex::Window window(start, end);
    for (size_t i = 0; i < m_spans.size(); ++i) {
        const SpanEntry &entry = m_spans[i];
        if (entry.event && ICalendarIndex::overlaps(entry.span, window.span)
            && (all || wanted.contains(entry.event->calendarIdentifier)))
            found.emplace_back(entry.span.start, i);
    }
    // One budget serves all files of this read, so what one series spends is no longer there for
    // the files after it.
    ExpansionBudget budget(ReadSteps, m_readMilliseconds);
    for (auto it = m_seriesFiles.cbegin(); it != m_seriesFiles.cend(); ++it) {
        const FileEntry *file = it.key();
        if (!all && !wanted.contains(file->calendarIdentifier))
            continue;
        // Checked between files only, so the list may run past the limit by what one file yields;
        // the cut after sorting settles the final number.
        if (repetitions.size() >= MaximumReadEvents)
            break;
        QStringList leftOut;
        QList<qsizetype> items;
        // The lists of occurrences and items run in parallel: items.at(i) is the place of the item
        // that occurrence i came from.
        const QList<CalendarEvent> occurrences = file->index.seriesEvents(window, budget, &leftOut, &items);
        for (qsizetype i = 0; i < occurrences.size(); ++i) {
            // The place is worked out before the append below, so it is the position the
            // repetition is about to get.
            found.emplace_back(occurrences.at(i).startDate.toMSecsSinceEpoch(), m_spans.size() + repetitions.size());
            // A place without an identifier gives an empty string here, and identified then works
            // the identifier out itself.
            repetitions.append(
                identified(occurrences.at(i), file->calendarIdentifier, file->identifiers.value(items.at(i))));
        }
        for (const QString &uid : std::as_const(leftOut))
            const_cast<ICalendarFolderStore *>(this)->reportLeftOut(
                *it.value(), uid, tr("it repeats more often than one read may expand"));
    }
    // Pairs compare by start first and then by place, so events that start at the same moment come
    // in the same order as long as the slots do not change.
    std::sort(found.begin(), found.end());
    if (found.size() > size_t(MaximumReadEvents)) {
        // After the sort the end of the list holds the latest starts, so those are what is cut.
        found.resize(size_t(MaximumReadEvents));
        const_cast<ICalendarFolderStore *>(this)->reportLeftOut(m_roots.value(0), QStringLiteral("events"),
            tr("a read holds at most %1 events; the later ones were left out").arg(MaximumReadEvents));
    }
    QList<CalendarEvent> result;
    result.reserve(qsizetype(found.size()));
    for (const auto &[at, place] : found) {
        if (place < m_spans.size()) {
            result.append(*m_spans[place].event);
        } else {
            // Each place occurs once in the found list, so a repetition can be moved out; the
            // event of a span belongs to its index and is copied.
            result.append(std::move(repetitions[qsizetype(place - m_spans.size())]));
        }
    }
    return result;
}

// Appends to the list given and counts what it already holds towards the limit: with 40 events in
// it and a limit of 100, up to 60 spans are added. Returns true once everything has been handed
// out.
bool ICalendarFolderStore::eventsInPieces(const QDateTime &start, const QDateTime &end,
    const QStringList &calendarIdentifiers, qsizetype *cursor, qsizetype limit, QList<CalendarEvent> *out) const
{
    return eachEventInPieces(start, end, calendarIdentifiers, cursor, limit, out->size(),
        [out](const CalendarEvent &event, const SharedCalendarEvent *) { out->append(event); });
}

bool ICalendarFolderStore::sharedEventsInPieces(const QDateTime &start, const QDateTime &end,
    const QStringList &calendarIdentifiers, qsizetype *cursor, qsizetype limit, QList<SharedCalendarEvent> *out) const
{
    return eachEventInPieces(start, end, calendarIdentifiers, cursor, limit, out->size(),
        [out](const CalendarEvent &event, const SharedCalendarEvent *shared) {
            // An event that the index already holds as shared is passed on without a copy; a
            // repetition, or one not held that way, gets an object of its own.
            out->append(shared ? *shared : std::make_shared<const CalendarEvent>(event));
        });
}

// Hands out the events of a window over several calls, unsorted. The cursor starts at 0 and is a
// place in the span list, so it has a meaning only while the store does not change between calls.
// The limit must be above the number already handed, or a call takes nothing and returns false
// again.
bool ICalendarFolderStore::eachEventInPieces(const QDateTime &start, const QDateTime &end,
    const QStringList &calendarIdentifiers, qsizetype *cursor, qsizetype limit, qsizetype handed,
    const std::function<void(const CalendarEvent &, const SharedCalendarEvent *)> &take) const
{
    updateSpans();
    const bool all = calendarIdentifiers.isEmpty()
        || std::all_of(m_calendars.cbegin(), m_calendars.cend(),
            [&](const CalendarEntry &calendar) { return calendarIdentifiers.contains(calendar.info.identifier); });
    const QSet<QString> wanted(calendarIdentifiers.cbegin(), calendarIdentifiers.cend());
    const ICalendarIndex::Window window(start, end);
    // The spans from the cursor on, then the repetitions in a piece of their own (what a read
    // expands of them is bounded by its budget).
    size_t at = size_t(std::max<qsizetype>(0, *cursor));
    // Free slots and events outside the window move the cursor on without counting towards the
    // limit, so a piece may look at many more slots than it hands out.
    for (; at < m_spans.size() && handed < limit; ++at) {
        const SpanEntry &entry = m_spans[at];
        if (entry.event && ICalendarIndex::overlaps(entry.span, window.span)
            && (all || wanted.contains(entry.event->calendarIdentifier))) {
            take(*entry.event, entry.shared);
            ++handed;
        }
    }
    *cursor = qsizetype(at);
    // A full piece ends here even if it reached the last span; the repetitions then wait for the
    // next call. With 1000 spans, a cursor of 1000 means that only they are left, and 1001 that
    // they are done too.
    if (at < m_spans.size() || handed >= limit)
        return false;
    if (*cursor > qsizetype(m_spans.size()))
        return true;
    *cursor = qsizetype(m_spans.size()) + 1;
    ExpansionBudget budget(ReadSteps, m_readMilliseconds);
    for (auto it = m_seriesFiles.cbegin(); it != m_seriesFiles.cend(); ++it) {
        const FileEntry *file = it.key();
        if (!all && !wanted.contains(file->calendarIdentifier))
            continue;
        QStringList leftOut;
        QList<qsizetype> items;
        const QList<CalendarEvent> occurrences = file->index.seriesEvents(window, budget, &leftOut, &items);
        // The piece of repetitions is held by MaximumReadEvents and not by the limit: the cursor
        // cannot point into the middle of an expansion, so it has to be handed out in one go.
        for (qsizetype i = 0; i < occurrences.size() && handed < MaximumReadEvents; ++i, ++handed)
            take(
                identified(occurrences.at(i), file->calendarIdentifier, file->identifiers.value(items.at(i))), nullptr);
        for (const QString &uid : std::as_const(leftOut))
            const_cast<ICalendarFolderStore *>(this)->reportLeftOut(
                *it.value(), uid, tr("it repeats more often than one read may expand"));
    }
    return true;
}

// Looks an event up by its local identifier; the date given goes to the index, which uses it to
// choose among the occurrences of a series.
std::optional<CalendarEvent> ICalendarFolderStore::eventWithIdentifier(
    const QString &identifier, const QDateTime &near) const
{
    const std::optional<Location> location = locate(identifier);
    if (!location)
        return std::nullopt;
    // The entry surely exists, since locate returns only paths it has just found in m_files.
    const FileEntry &file = m_files.at(location->path);
    ExpansionBudget budget(ReadSteps, m_readMilliseconds);
    const std::optional<CalendarEvent> event = file.index.event(location->uid, near, budget);
    if (!event)
        return std::nullopt;
    return identified(*event, file.calendarIdentifier);
}

// The same UID may be in several calendars, so there can be more than one result. All lookups
// share one budget.
QList<CalendarEvent> ICalendarFolderStore::eventsWithExternalIdentifier(
    const QString &externalIdentifier, const QDateTime &near) const
{
    QList<CalendarEvent> result;
    ExpansionBudget budget(ReadSteps, m_readMilliseconds);
    for (const Location &location : locateExternal(externalIdentifier)) {
        const FileEntry &file = m_files.at(location.path);
        if (const std::optional<CalendarEvent> event = file.index.event(location.uid, near, budget))
            result.append(identified(*event, file.calendarIdentifier));
    }
    return result;
}

// Nothing is stored yet. The local identifier stays empty, and that is what makes saveEvent treat
// the event as new.
CalendarEvent ICalendarFolderStore::newEvent(const QString &calendarIdentifier) const
{
    CalendarEvent event;
    event.calendarIdentifier = calendarIdentifier;
    return event;
}

// In a single-file calendar every item goes into that one file. Otherwise the UID is turned into a
// file name that is not yet taken.
QString ICalendarFolderStore::newItemPath(const CalendarEntry &calendar, const QString &uid) const
{
    if (calendar.singleFile)
        return calendar.path;
    QString name = uid;
    // Keeps path separators and other special characters out of the name: “a/b@c” becomes “a_b_c”.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // A leading dot would make a hidden file, or a name such as “..”; “.a” becomes “x.a” and an
    // empty UID “x”.
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'x');
    QString path = QDir(calendar.path).filePath(name + ItemSuffix);
    // Different UIDs can end in the same name, as “a/b” and “a_b” do; the second then gets
    // “a_b-2”. Both the store and the disk are asked, since a file may be known to only one of
    // them.
    for (int n = 2; m_files.count(path) || QFileInfo::exists(path); ++n)
        path = QDir(calendar.path).filePath(name + u'-' + QString::number(n) + ItemSuffix);
    return path;
}

// Success also means that the calendar exists. Callers rely on that when they dereference
// calendarEntry for the same identifier without a test of their own.
Result<void> ICalendarFolderStore::checkWritable(const QString &calendarIdentifier) const
{
    const CalendarEntry *calendar = calendarEntry(calendarIdentifier);
    if (!calendar)
        return storeError(3, tr("Calendar not available."));
    if (!calendar->info.allowsContentModifications)
        return storeError(4, tr("Calendar %1 does not allow modifications.").arg(calendar->info.title));
    return {};
}

// Creates or changes an event. An identifier that is no longer found counts as a new event, so
// saving one whose item has gone writes it again into the calendar it names.
Result<CalendarEvent> ICalendarFolderStore::saveEvent(const CalendarEvent &event, Span span, Commit commit)
{
    if (!event.startDate.isValid() || !event.endDate.isValid())
        return storeError(5, tr("The event has no start or end."));
    const std::optional<Location> location
        = event.calendarItemIdentifier.isEmpty() ? std::nullopt : locate(event.calendarItemIdentifier);
    QString uid;
    if (!location) {
        // A new event.
        if (const Result<void> writable = checkWritable(event.calendarIdentifier); !writable)
            return writable.error();
        Change change;
        change.kind = Change::Kind::NewEvent;
        // A UID that the event brings along is kept, so an event from elsewhere can still be found
        // by it.
        uid = event.calendarItemExternalIdentifier.isEmpty() ? newUid() : event.calendarItemExternalIdentifier;
        change.uid = uid;
        change.path = newItemPath(*calendarEntry(event.calendarIdentifier), uid);
        change.event = event;
        change.event.calendarItemExternalIdentifier = uid;
        // A new event is no occurrence of a stored series, even if it was copied from one.
        change.event.occurrenceDate = {};
        if (const Result<void> staged = stage(change, commit); !staged)
            return staged.error();
        // The event is read back from the index, so the caller gets it as the store now shows it,
        // with its identifiers filled in.
        const std::optional<CalendarEvent> saved
            = eventWithIdentifier(localIdentifier(event.calendarIdentifier, uid), event.startDate);
        if (!saved)
            return storeError(6, tr("Not able to create an event."));
        return *saved;
    }
    uid = location->uid;
    // The calendar that holds the item now must be writable too, not only the one the event names:
    // a move takes the item out of it.
    const QString currentCalendar = m_files.at(location->path).calendarIdentifier;
    if (const Result<void> writable = checkWritable(currentCalendar); !writable)
        return writable.error();
    Change change;
    change.kind = Change::Kind::SaveEvent;
    change.path = location->path;
    change.uid = uid;
    change.event = event;
    change.event.calendarItemExternalIdentifier = uid;
    change.span = span;
    {
        // As for a to-do: the fields that differ from what the store showed of the event (of a
        // repeating one, of the occurrence edited) are the edit, though another program may have
        // written its file since the store last read it.
        const FileEntry &file = m_files.at(location->path);
        ExpansionBudget budget(ReadSteps, m_readMilliseconds);
        // For a series the original start is used, because startDate may be the very thing the
        // user changed: an occurrence of 10 June moved to the 12th is still looked up at the 10th.
        const QDateTime near = event.isRecurring() ? event.occurrenceDate : event.startDate;
        // The earlier view is recorded only if the lookup gave the very occurrence that was
        // edited; a neighbouring one would make unchanged fields look like edits.
        if (std::optional<CalendarEvent> shown = file.index.event(uid, near, budget);
            shown && shown->occurrenceDate == event.occurrenceDate)
            change.eventBefore = identified(*shown, file.calendarIdentifier);
    }
    const bool moves = !event.calendarIdentifier.isEmpty() && event.calendarIdentifier != currentCalendar;
    // When the item also moves, this edit waits as Commit::Later, and the caller's choice goes to
    // the last change of the move. The edit and the move are then committed together.
    if (const Result<void> staged = stage(change, moves ? Commit::Later : commit); !staged)
        return staged.error();
    QString calendarIdentifier = currentCalendar;
    if (moves) {
        // Into another calendar: the whole item moves, with everything it carries.
        if (const Result<void> writable = checkWritable(event.calendarIdentifier); !writable)
            return writable.error();
        Change out;
        out.kind = Change::Kind::MoveOut;
        out.path = location->path;
        out.uid = uid;
        // Ties the removal to the item of this UID arriving in the other calendar.
        out.awaits = uid;
        Change in;
        in.kind = Change::Kind::MoveIn;
        in.path = newItemPath(*calendarEntry(event.calendarIdentifier), uid);
        in.uid = uid;
        // Taken after the edit was staged, so that the text which moves carries it.
        const ICalendarDocument *document = heldDocument(location->path, { uid });
        if (!document)
            return storeError(9, tr("Calendar not available."));
        in.moved = document->extractItem(uid).serialize();
        // The arrival is staged before the removal, so the item is never missing from both
        // calendars.
        if (const Result<void> staged = stage(in, Commit::Later); !staged)
            return staged.error();
        if (const Result<void> staged = stage(out, commit); !staged)
            return staged.error();
        // The local identifier depends on the calendar, so a move changes it. Callers have to go
        // on with the event returned and not with the one they passed in.
        calendarIdentifier = event.calendarIdentifier;
    }
    const QDateTime near = event.occurrenceDate.isValid() ? event.occurrenceDate : event.startDate;
    std::optional<CalendarEvent> saved = eventWithIdentifier(localIdentifier(calendarIdentifier, uid), near);
    if (saved && event.occurrenceDate.isValid()) {
        // The occurrence edited, found by its original start.
        for (const CalendarEvent &candidate :
            eventsWithExternalIdentifier(uid, event.occurrenceDate.addDays(-1)) + QList<CalendarEvent> { *saved }) {
            // The lookup above may have given a neighbouring occurrence. Candidates are therefore
            // also looked up from one day before the original start, and only one with exactly
            // that original start in the right calendar takes its place.
            if (candidate.occurrenceDate == event.occurrenceDate && candidate.calendarIdentifier == calendarIdentifier)
                saved = candidate;
        }
    }
    if (!saved)
        return storeError(7, tr("Calendar not available."));
    return *saved;
}

// Looks for the local identifier first and then for the UID. If several calendars hold that UID,
// the file whose path sorts first is the one changed.
Result<void> ICalendarFolderStore::removeEvent(const CalendarEvent &event, Span span, Commit commit)
{
    std::optional<Location> location = locate(event.calendarItemIdentifier);
    if (!location) {
        const QList<Location> external = locateExternal(event.calendarItemExternalIdentifier);
        if (external.isEmpty())
            return storeError(8, tr("The event no longer exists."));
        location = external.first();
    }
    if (const Result<void> writable = checkWritable(m_files.at(location->path).calendarIdentifier); !writable)
        return writable.error();
    Change change;
    change.kind = Change::Kind::RemoveEvent;
    change.path = location->path;
    change.uid = location->uid;
    change.event = event;
    change.span = span;
    return stage(change, commit);
}

// The result follows the order of the paths and, within a file, that of its index; it is not
// sorted by due date. An empty list of calendars means all of them.
QList<CalendarReminder> ICalendarFolderStore::incompleteReminders(const QStringList &calendarIdentifiers) const
{
    QList<CalendarReminder> result;
    for (const auto &[path, file] : m_files) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(file.calendarIdentifier))
            continue;
        for (const CalendarReminder &reminder : file.index.reminders())
            if (!reminder.completed)
                result.append(identified(reminder, file.calendarIdentifier));
    }
    return result;
}

std::optional<CalendarReminder> ICalendarFolderStore::reminderWithIdentifier(const QString &identifier) const
{
    const std::optional<Location> location = locate(identifier);
    if (!location)
        return std::nullopt;
    const FileEntry &file = m_files.at(location->path);
    const std::optional<CalendarReminder> reminder = file.index.reminder(location->uid);
    if (!reminder)
        return std::nullopt;
    return identified(*reminder, file.calendarIdentifier);
}

QList<CalendarReminder> ICalendarFolderStore::remindersWithExternalIdentifier(const QString &externalIdentifier) const
{
    QList<CalendarReminder> result;
    for (const Location &location : locateExternal(externalIdentifier)) {
        const FileEntry &file = m_files.at(location.path);
        if (const std::optional<CalendarReminder> reminder = file.index.reminder(location.uid))
            result.append(identified(*reminder, file.calendarIdentifier));
    }
    return result;
}

// Creates or changes a to-do along the same lines as saveEvent, with one addition: completing a
// repeating one also stages its next instance.
Result<CalendarReminder> ICalendarFolderStore::saveReminder(const CalendarReminder &reminder, Commit commit)
{
    const std::optional<Location> location
        = reminder.calendarItemIdentifier.isEmpty() ? std::nullopt : locate(reminder.calendarItemIdentifier);
    QString uid;
    QString calendarIdentifier;
    if (!location) {
        if (const Result<void> writable = checkWritable(reminder.calendarIdentifier); !writable)
            return writable.error();
        Change change;
        change.kind = Change::Kind::NewReminder;
        uid = reminder.calendarItemExternalIdentifier.isEmpty() ? newUid() : reminder.calendarItemExternalIdentifier;
        change.uid = uid;
        change.path = newItemPath(*calendarEntry(reminder.calendarIdentifier), uid);
        change.reminder = reminder;
        change.reminder.calendarItemExternalIdentifier = uid;
        if (const Result<void> staged = stage(change, commit); !staged)
            return staged.error();
        calendarIdentifier = reminder.calendarIdentifier;
    } else {
        uid = location->uid;
        calendarIdentifier = m_files.at(location->path).calendarIdentifier;
        if (const Result<void> writable = checkWritable(calendarIdentifier); !writable)
            return writable.error();
        Change change;
        change.kind = Change::Kind::SaveReminder;
        change.path = location->path;
        change.uid = uid;
        change.reminder = reminder;
        change.reminder.calendarItemExternalIdentifier = uid;
        const FileEntry &file = m_files.at(location->path);
        const std::optional<CalendarReminder> held = file.index.reminder(uid);
        // The caller's to-do was made from what the store showed of it, which may be older than
        // the file: another program may have written it since the store last read it. The fields
        // that differ from that view are the edit; the file keeps the rest as it is on the disk.
        change.reminderBefore = held;
        // Only the step from open to completed counts. Saving a to-do that was already completed
        // makes no second successor.
        if (held && !held->completed && reminder.completed) {
            // Completing a repeating to-do completes this instance: the series goes on in a to-do
            // of its own, due the next time, which is written before this one is completed.
            const QString next = newUid();
            const ICalendarDocument *document = heldDocument(location->path, { uid });
            // When there is no next instance, the to-do is simply completed and nothing else is
            // written.
            if (const std::optional<ICalendarDocument> instance
                = document ? document->nextInstance(uid, next) : std::nullopt) {
                Change in;
                in.kind = Change::Kind::MoveIn;
                // The next instance goes into the calendar the to-do is in now, even if the same
                // save moves the completed one elsewhere.
                in.path = newItemPath(*calendarEntry(calendarIdentifier), next);
                in.uid = next;
                in.moved = instance->serialize();
                if (const Result<void> staged = stage(in, Commit::Later); !staged)
                    return staged.error();
                // Makes the completion wait for its successor: if that cannot be written, the
                // to-do stays open and the series is not lost.
                change.awaits = next;
            }
        }
        const bool moves = !reminder.calendarIdentifier.isEmpty() && reminder.calendarIdentifier != calendarIdentifier;
        if (const Result<void> staged = stage(change, moves ? Commit::Later : commit); !staged)
            return staged.error();
        if (moves) {
            if (const Result<void> writable = checkWritable(reminder.calendarIdentifier); !writable)
                return writable.error();
            Change in;
            in.kind = Change::Kind::MoveIn;
            in.path = newItemPath(*calendarEntry(reminder.calendarIdentifier), uid);
            in.uid = uid;
            // Read after the edit was staged, so the item arrives in the new calendar with its
            // changes; the arrival is then staged ahead of the removal.
            const ICalendarDocument *document = heldDocument(location->path, { uid });
            if (!document)
                return storeError(9, tr("Calendar not available."));
            in.moved = document->extractItem(uid).serialize();
            Change out;
            out.kind = Change::Kind::MoveOut;
            out.path = location->path;
            out.uid = uid;
            out.awaits = uid;
            if (const Result<void> staged = stage(in, Commit::Later); !staged)
                return staged.error();
            if (const Result<void> staged = stage(out, commit); !staged)
                return staged.error();
            calendarIdentifier = reminder.calendarIdentifier;
        }
    }
    if (const std::optional<CalendarReminder> saved = reminderWithIdentifier(localIdentifier(calendarIdentifier, uid)))
        return *saved;
    return storeError(7, tr("Calendar not available."));
}

// Goes by the local identifier alone, without the search by UID that removeEvent falls back on.
// The item is removed as a whole, so there is no span to choose.
Result<void> ICalendarFolderStore::removeReminder(const CalendarReminder &reminder, Commit commit)
{
    const std::optional<Location> location = locate(reminder.calendarItemIdentifier);
    if (!location)
        return storeError(8, tr("The reminder no longer exists."));
    if (const Result<void> writable = checkWritable(m_files.at(location->path).calendarIdentifier); !writable)
        return writable.error();
    Change change;
    change.kind = Change::Kind::RemoveItem;
    change.path = location->path;
    change.uid = location->uid;
    return stage(change, commit);
}

// Empty for an unknown item. In a single-file calendar all items give the same path.
QString ICalendarFolderStore::filePathOfItem(const QString &identifier) const
{
    const std::optional<Location> location = locate(identifier);
    return location ? location->path : QString();
}

// Sorted by modification time with the newest first.
QStringList ICalendarFolderStore::trashedFiles() const
{
    QStringList files;
    for (const QFileInfo &info : QDir(m_trashFolder).entryInfoList({ u'*' + ItemSuffix }, QDir::Files, QDir::Time))
        files.append(info.absoluteFilePath());
    return files;
}

// Puts every item of a trashed file into the calendar given. The file is parsed before anything is
// staged, so one that cannot be read changes nothing.
Result<void> ICalendarFolderStore::restoreTrashedFile(const QString &trashedFile, const QString &calendarIdentifier)
{
    // Only files of our own trash folder.
    const QFileInfo info(trashedFile);
    // Both sides are made absolute and cleaned, so that different spellings of the folder compare
    // equal. The file must lie directly in it; one in a subfolder is refused.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir(m_trashFolder).absolutePath()))
        return storeError(12, tr("The file “%1” is not in the calendar trash.").arg(trashedFile));
    if (const Result<void> writable = checkWritable(calendarIdentifier); !writable)
        return writable.error();
    const Result<QByteArray> bytes = AtomicFile::readRegularFile(trashedFile, MaximumFileBytes);
    if (!bytes)
        return storeError(12, tr("The file “%1” could not be read.").arg(trashedFile), bytes.error().failureReason);
    const Result<ICalendarDocument> trashed = ICalendarDocument::parse(*bytes);
    if (!trashed)
        return storeError(12, tr("The file “%1” could not be read.").arg(trashedFile), trashed.error().failureReason);
    const CalendarEntry *calendar = calendarEntry(calendarIdentifier);
    // Items are brought in one by one under names of their own, so a trashed file with three UIDs
    // becomes three files in a folder calendar.
    for (const QString &uid : trashed->uids()) {
        Change change;
        change.kind = Change::Kind::MoveIn;
        change.uid = uid;
        change.path = newItemPath(*calendar, uid);
        change.moved = trashed->extractItem(uid).serialize();
        // Nothing is committed until all items are staged; the single commit below then takes them
        // together.
        if (const Result<void> staged = stage(change, Commit::Later); !staged)
            return staged;
    }
    if (const Result<void> committed = commit(); !committed)
        return committed;
    // Removed only after the commit succeeded, so a failed restore leaves the trashed file to try
    // again. If the removal itself fails, the restore still counts as done.
    QFile::remove(trashedFile);
    return {};
}
