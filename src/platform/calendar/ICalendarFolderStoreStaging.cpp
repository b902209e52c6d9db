// Staging: a change applied at once to what the store holds of its file, and kept until the
// commit writes it.
#include "platform/calendar/ICalendarFolderStore.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

void ICalendarFolderStore::reapplyPending(const QSet<QString> &paths)
{
    QStringList order;
    QHash<QString, QSet<QString>> uids;
    for (const Change &change : std::as_const(m_pending)) {
        if (!paths.contains(change.path) && m_files.count(change.path))
            continue;
        if (!uids.contains(change.path))
            order.append(change.path);
        uids[change.path].insert(change.uid);
    }
    for (const QString &path : std::as_const(order)) {
        auto it = m_files.find(path);
        ICalendarDocument *document = nullptr;
        if (it == m_files.end()) {
            const auto first = std::find_if(
                m_pending.begin(), m_pending.end(), [&](const Change &change) { return change.path == path; });
            const CalendarEntry *calendar = nullptr;
            for (const CalendarEntry &entry : std::as_const(m_calendars))
                if (path.startsWith(entry.path + u'/') || path == entry.path)
                    calendar = &entry;
            FileEntry entry;
            entry.calendarIdentifier = calendar ? calendar->info.identifier : QString();
            entry.document = newFileDocument(*first);
            it = m_files.insert_or_assign(path, std::move(entry)).first;
            document = &*it->second.document;
            for (Change &change : m_pending)
                if (change.path == path)
                    apply(*document, change, nullptr);
        } else {
            // The file as it is now, read again with the changes on top.
            it->second.document.reset();
            document = heldDocument(path, uids.value(path));
        }
        if (!document)
            continue;
        ExpansionBudget budget(ICalendarDocument::ReadSteps, ICalendarDocument::ReadMilliseconds);
        for (const QString &uid : uids.value(path))
            document->reindexItem(it->second.index, uid, budget);
        // Its identifiers are made anew when it is indexed.
        it->second.identifiers.clear();
    }
}

void ICalendarFolderStore::apply(ICalendarDocument &document, Change &change, ICalendarDocument *removed)
{
    using Kind = Change::Kind;
    switch (change.kind) {
    case Kind::SaveEvent: {
        CalendarEvent held;
        const bool found = document.applyEvent(change.event,
            change.span == Span::ThisEvent ? ICalendarDocument::Span::ThisEvent : ICalendarDocument::Span::FutureEvents,
            change.eventBefore ? &*change.eventBefore : nullptr, &held);
        if (found && !change.eventBefore)
            change.eventBefore = held;
        break;
    }
    case Kind::RemoveEvent:
        document.removeEvent(change.uid, change.event.occurrenceDate,
            change.span == Span::ThisEvent ? ICalendarDocument::Span::ThisEvent : ICalendarDocument::Span::FutureEvents,
            removed);
        break;
    case Kind::SaveReminder: {
        CalendarReminder held;
        const bool found
            = document.applyReminder(change.reminder, change.reminderBefore ? &*change.reminderBefore : nullptr, &held);
        if (found && !change.reminderBefore)
            change.reminderBefore = held;
        break;
    }
    case Kind::RemoveItem:
        document.removeItem(change.uid, removed);
        break;
    case Kind::NewEvent:
        if (!document.containsUid(change.uid))
            document.addNewEvent(change.event);
        break;
    case Kind::NewReminder:
        if (!document.containsUid(change.uid))
            document.addNewReminder(change.reminder);
        break;
    case Kind::MoveOut:
        document.removeItem(change.uid, nullptr);
        break;
    case Kind::MoveIn:
        if (!document.containsUid(change.uid)) {
            if (const Result<ICalendarDocument> moved = ICalendarDocument::parse(change.moved))
                document.copyItemFrom(*moved, change.uid);
        }
        break;
    }
}

ICalendarDocument *ICalendarFolderStore::heldDocument(const QString &path, const QSet<QString> &uids)
{
    const auto it = m_files.find(path);
    if (it == m_files.end())
        return nullptr;
    FileEntry &file = it->second;
    QSet<QString> held = uids;
    if (file.document) {
        if (!file.document->isExcerpt())
            return &*file.document;
        const QSet<QString> excerpt = file.document->excerptUids();
        if (std::all_of(uids.cbegin(), uids.cend(), [&](const QString &uid) { return excerpt.contains(uid); }))
            return &*file.document;
        held.unite(excerpt);
    }
    const Result<QByteArray> bytes
        = AtomicFile::readRegularFile(path, MaximumFileBytes, AtomicFile::Links::FollowToRegularFile);
    if (!bytes)
        return nullptr;
    Result<ICalendarDocument> parsed = bytes->size() > m_excerptBytes ? ICalendarDocument::parseExcerpt(*bytes, held)
                                                                      : ICalendarDocument::parse(*bytes);
    // An item the store read in the file that the excerpt misses is found in the whole text.
    if (parsed && parsed->isExcerpt() && std::any_of(held.cbegin(), held.cend(), [&](const QString &uid) {
            return file.index.containsUid(uid) && !parsed->containsUid(uid);
        }))
        parsed = ICalendarDocument::parse(*bytes);
    if (!parsed)
        return nullptr;
    file.document = std::move(parsed).value();
    // What a commit under way writes may not be on the disk yet; and a document made anew (for
    // more items of a large file, or after another program wrote the file) takes the changes
    // staged before again.
    for (const Change &change : std::as_const(m_committing)) {
        if (change.path == path) {
            Change again = change;
            apply(*file.document, again, nullptr);
        }
    }
    for (Change &change : m_pending)
        if (change.path == path)
            apply(*file.document, change, nullptr);
    return &*file.document;
}

ICalendarDocument ICalendarFolderStore::newFileDocument(const Change &first)
{
    // An item moved into a file of its own keeps the text of the file it came from.
    if (first.kind == Change::Kind::MoveIn) {
        if (Result<ICalendarDocument> moved = ICalendarDocument::parse(first.moved))
            return std::move(moved).value();
    }
    return ICalendarDocument();
}

Result<void> ICalendarFolderStore::stage(Change change, Commit commit)
{
    auto it = m_files.find(change.path);
    if (it == m_files.end()) {
        FileEntry entry;
        for (const CalendarEntry &calendar : std::as_const(m_calendars))
            if (change.path.startsWith(calendar.path + u'/') || change.path == calendar.path)
                entry.calendarIdentifier = calendar.info.identifier;
        entry.document = newFileDocument(change);
        it = m_files.insert_or_assign(change.path, std::move(entry)).first;
    }
    ICalendarDocument *document = it->second.readable ? heldDocument(change.path, { change.uid }) : nullptr;
    if (!document)
        return storeError(9, tr("Calendar not available."), tr("The file “%1” could not be read.").arg(change.path));
    apply(*document, change, nullptr);
    const QString path = change.path;
    const QString uid = change.uid;
    m_pending.append(std::move(change));
    reindexItem(path, uid);
    if (commit == Commit::Later)
        return {};
    if (touchesLargeFile()) {
        // Written on a worker, as the deferred commit writes it: the store shows the change
        // already, which is what the caller needs at once; a quit waits for the write, and a
        // failure is told as the deferred commit's is, the file read again.
        startScheduledCommit();
        return {};
    }
    return this->commit();
}

bool ICalendarFolderStore::touchesLargeFile() const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Change &change) {
        const auto it = m_files.find(change.path);
        return it != m_files.end() && it->second.stamp.size > m_excerptBytes;
    });
}
