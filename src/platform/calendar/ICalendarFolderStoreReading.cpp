// Reading: the folders read on a worker, at the start and after outside changes, and what the
// read found taken in by the store.
#include "platform/calendar/ICalendarFolderStore.h"

#include "platform/FolderWatcher.h"
#include "platform/FreedMemory.h"
#include "platform/PlatformLog.h"
#include "platform/Scheduler.h"
#include "platform/WorkerResult.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Every folder notice rearms the delayed read under this one name, with the store as its owner.
const QString ChangeOperation = QStringLiteral("calendarFolderChanged");

} // namespace

// Starts a read on a worker whose answer reaches handleLoad, either delivered there or fetched by
// waitForLoad. An earlier read still running is not stopped here; its answer carries an old
// generation and is dropped. Callers that find a read unhandled set m_loadAgain instead of calling
// this.
void ICalendarFolderStore::startLoad()
{
    m_loadAgain = false;
    m_loadHandled = false;
    m_writtenDuringLoad.clear();
    const int generation = ++m_loadGeneration;
    ICalendarFolderLoader::Request request;
    request.roots = m_roots;
    request.known = m_known;
    m_cancelLoad = request.cancelled;
    // The worker gets its own copy of the request and no pointer to the store, so members may
    // change while it reads.
    m_load = QtConcurrent::run([request] { return load(request); });
    deliverWorkerResult(
        m_load, this, [this, generation](const std::shared_ptr<Loaded> &loaded) { handleLoad(generation, loaded); });
}

// Runs on the worker. With known stamps in the request the bare reading goes back, and takeReading
// merges it file by file. Without them, the store's maps are built here, so that the main thread
// only has to move them in.
std::shared_ptr<ICalendarFolderStore::Loaded> ICalendarFolderStore::load(const ICalendarFolderLoader::Request &request)
{
    using State = ICalendarFolderLoader::File::State;
    auto loaded = std::make_shared<Loaded>();
    loaded->reading = ICalendarFolderLoader::load(request);
    if (!request.known.isEmpty() || loaded->reading.cancelled)
        return loaded;
    Prepared &prepared = loaded->prepared.emplace();
    for (ICalendarFolderLoader::File &file : loaded->reading.files) {
        if (file.state == State::Unchanged)
            continue;
        FileEntry entry;
        entry.calendarIdentifier = file.calendarIdentifier;
        entry.stamp = file.stamp;
        entry.fingerprint = file.fingerprint;
        entry.readable = file.state == State::Read;
        entry.index = std::move(file.index);
        // An item is found again by its file and its position in that file's index. Both lengths
        // bound the loop, as there may be fewer identifiers than items.
        for (qsizetype i = 0; i < entry.index.itemCount() && i < file.identifiers.size(); ++i)
            prepared.index.insert(file.identifiers.at(i), { file.path, i });
        entry.identifiers = std::move(file.identifiers);
        // The two flags record what this file adds to its calendar's counts. A file with events
        // only and one with both kinds give the pair (2, 1).
        entry.countedEvents = entry.index.hasEvents();
        entry.countedReminders = entry.index.hasReminders();
        QPair<int, int> &kind = prepared.kindCounts[entry.calendarIdentifier];
        kind.first += entry.countedEvents ? 1 : 0;
        kind.second += entry.countedReminders ? 1 : 0;
        // Has to come before the entry is moved into the files below.
        prepared.known.insert(file.path,
            { entry.stamp, entry.stamp.size < 0 ? QByteArray() : entry.fingerprint, entry.index.itemCount() });
        prepared.files.insert_or_assign(file.path, std::move(entry));
    }
    // What is left of the files goes here, not on the main thread.
    loaded->reading.files.clear();
    // Clearing alone may keep the list's capacity.
    loaded->reading.files.shrink_to_fit();
    giveBackFreedMemory();
    return loaded;
}

void ICalendarFolderStore::handleLoad(int generation, const std::shared_ptr<Loaded> &loaded)
{
    // Answers already taken in (by waitForLoad) are dropped.
    if (generation != m_loadGeneration || m_loadHandled)
        return;
    if (isCommitting()) {
        // What the read found of the files the commit writes may be older than what it writes.
        m_deferredLoad = loaded;
        // m_loadHandled stays false, so handleCommit can pass this answer in again, and
        // takeCommit, still seeing an open read, notes the files it wrote for takeReading to skip.
        return;
    }
    // Set before the answer is moved from, so a second delivery of it stops at the check above.
    m_loadHandled = true;
    const bool first = !m_loaded;
    QElapsedTimer taking;
    taking.start();
    const bool changedOnDisk = takeReading(std::move(loaded->reading), std::move(loaded->prepared));
    qCDebug(lcPlatform) << "calendar folders read:" << m_filesReadByLastLoad << "files anew, taken in"
                        << taking.elapsed() << "ms";
    m_loaded = true;
    // The new read starts after this one is taken in, so it compares against the updated stamps.
    // It also clears m_loadHandled, which keeps waitForLoad looping until no repeat is asked for.
    if (m_loadAgain)
        startLoad();
    // The first read is announced even when it found nothing, as listeners may be waiting for it.
    if (changedOnDisk || first)
        Q_EMIT changed();
}

void ICalendarFolderStore::waitForLoad()
{
    // Must come first: during a commit handleLoad only defers the answer, and the loop below would
    // never end.
    waitForCommit();
    while (m_load.isValid() && !m_loadHandled) {
        m_load.waitForFinished();
        handleLoad(m_loadGeneration, m_load.result());
    }
}

// Answers whether anything the store shows has changed. Files are merged first, then calendars
// replaced, then staged changes put back on top, and last the calendar kinds derived from the
// resulting counts.
bool ICalendarFolderStore::takeReading(ICalendarFolderLoader::Reading reading, std::optional<Prepared> prepared)
{
    using State = ICalendarFolderLoader::File::State;
    for (const auto &[path, reason] : std::as_const(reading.skipped))
        reportLeftOut(path, QString(), reason);
    bool changedOnDisk = false;
    QSet<QString> replaced;
    m_filesReadByLastLoad = 0;
    if (prepared && m_files.empty()) {
        // The first read, made ready on the worker.
        m_files = std::move(prepared->files);
        m_index = std::move(prepared->index);
        m_known = std::move(prepared->known);
        m_kindCounts = std::move(prepared->kindCounts);
        m_spansChanged = true;
        for (const auto &[path, file] : m_files) {
            if (file.index.hasProblems()) {
                for (const auto &[uid, reason] : file.index.problems())
                    reportLeftOut(path, uid, reason);
            }
        }
        m_filesReadByLastLoad = int(m_files.size());
        changedOnDisk = !m_files.empty();
        // Files with staged changes join the replaced ones, so that reapplyPending puts those
        // changes over what was read.
        for (const Change &change : std::as_const(m_pending))
            replaced.insert(change.path);
        for (const QString &path : std::as_const(replaced))
            unindexFile(path);
        reading.files.clear();
    }
    // Only what changed comes back: files the same as before keep their entries untouched.
    for (ICalendarFolderLoader::File &loaded : reading.files) {
        m_filesReadByLastLoad += loaded.state == State::Unchanged ? 0 : 1;
        // What our own commit wrote meanwhile is newer than what the read found.
        if (m_writtenDuringLoad.contains(loaded.path))
            continue;
        auto old = m_files.find(loaded.path);
        if (loaded.state == State::Unchanged) {
            // The same bytes under a new stamp.
            if (old == m_files.end()) {
                // The entry was dropped after the request was made, and an unchanged file brings
                // no content to rebuild it from, so another read is needed.
                m_loadAgain = true;
                continue;
            }
            old->second.stamp = loaded.stamp;
            rememberStamp(loaded.path);
            continue;
        }
        // A file that was already unreadable under the same stamp is no news; without this, each
        // read would report a change.
        if (loaded.state == State::Unreadable && old != m_files.end() && !old->second.readable
            && old->second.stamp == loaded.stamp && old->second.index.itemCount() == 0)
            continue;
        FileEntry entry;
        entry.calendarIdentifier = loaded.calendarIdentifier;
        entry.stamp = loaded.stamp;
        entry.fingerprint = loaded.fingerprint;
        entry.readable = loaded.state == State::Read;
        entry.identifiers = std::move(loaded.identifiers);
        if (loaded.state == State::Read) {
            entry.index = std::move(loaded.index);
            // Forgets only the report about the whole file, so a later failure is logged again.
            // Reports about single items stay and are not repeated.
            if (!m_reported.isEmpty())
                m_reported.remove(loaded.path + u'\n');
            for (const auto &[uid, reason] : entry.index.problems())
                reportLeftOut(loaded.path, uid, reason);
        }
        replaceFile(loaded.path, std::move(entry));
        rememberStamp(loaded.path);
        if (std::any_of(
                m_pending.cbegin(), m_pending.cend(), [&](const Change &change) { return change.path == loaded.path; }))
            replaced.insert(loaded.path);
        changedOnDisk = true;
    }
    for (const QString &path : std::as_const(reading.removed)) {
        if (m_writtenDuringLoad.contains(path) || !m_files.count(path))
            continue;
        dropFile(path);
        // If changes are staged for the removed file, reapplyPending makes it anew from them.
        replaced.insert(path);
        changedOnDisk = true;
    }
    if (!(reading.sources == m_sources) || reading.calendars.size() != m_calendars.size()) {
        changedOnDisk = true;
    } else {
        // Compared by position, so a new order counts as a change. The kinds are left out because
        // they are derived only further down, where the full infos are compared.
        for (qsizetype i = 0; i < reading.calendars.size(); ++i) {
            const CalendarInfo &now = reading.calendars.at(i).info;
            const CalendarInfo &before = m_calendars.at(i).info;
            if (reading.calendars.at(i).path != m_calendars.at(i).path || now.title != before.title
                || now.color != before.color || now.allowsContentModifications != before.allowsContentModifications)
                changedOnDisk = true;
        }
    }
    QList<CalendarInfo> before;
    for (const CalendarEntry &calendar : std::as_const(m_calendars))
        before.append(calendar.info);
    m_sources = reading.sources;
    m_calendars = reading.calendars;
    // Staged changes go on top of what was read anew.
    for (const QString &path : std::as_const(replaced))
        unindexFile(path);
    // Needs the new m_calendars, from which a file made anew gets its calendar identifier.
    reapplyPending(replaced);
    for (const QString &path : std::as_const(replaced)) {
        if (m_files.count(path))
            indexFile(path);
    }
    updateCalendarKinds();
    for (qsizetype i = 0; !changedOnDisk && i < m_calendars.size(); ++i)
        changedOnDisk = !(before.value(i) == m_calendars.at(i).info);
    m_watcher->setFolders(m_roots + reading.folders);
    return changedOnDisk;
}

// A calendar with neither kind is offered for both: counts (0, 0) set both flags, (3, 0) only
// events, (0, 2) only reminders, and (1, 1) both again.
void ICalendarFolderStore::updateCalendarKinds()
{
    for (CalendarEntry &calendar : m_calendars) {
        const QPair<int, int> kind = m_kindCounts.value(calendar.info.identifier);
        calendar.info.holdsEvents = kind.first > 0 || kind.second == 0;
        calendar.info.holdsReminders = kind.second > 0 || kind.first == 0;
    }
}

void ICalendarFolderStore::reportLeftOut(const QString &path, const QString &what, const QString &reason)
{
    // The line break keeps path and item apart; an empty item stands for the whole file.
    const QString key = path + u'\n' + what;
    if (m_reported.contains(key))
        return;
    m_reported.insert(key);
    if (what.isEmpty())
        qCWarning(lcPlatform).noquote() << "calendar file not read, left out:" << path << u'(' + reason + u')';
    else
        qCWarning(lcPlatform).noquote() << "calendar item left out of" << path << ':' << what << u'(' + reason + u')';
}

void ICalendarFolderStore::handleFolderChanged()
{
    Scheduler::shared()->rearm(this, ChangeOperation, {}, ChangeDelaySeconds, [this] {
        // Checked when the delay has run out, not at the notice. A read under way may already have
        // passed the changed file, so it is repeated.
        if (m_load.isValid() && !m_loadHandled)
            m_loadAgain = true;
        else
            startLoad();
    });
}

bool ICalendarFolderStore::reload()
{
    // Takes in any earlier read before listening, so its signal is not counted as a result of this
    // one.
    waitForLoad();
    bool changedOnDisk = false;
    const QMetaObject::Connection seen = connect(this, &CalendarStore::changed, this, [&] { changedOnDisk = true; });
    startLoad();
    waitForLoad();
    // The handler writes to a local variable and must be gone before the method returns.
    disconnect(seen);
    return changedOnDisk;
}
