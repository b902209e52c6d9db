#include "platform/calendar/ICalendarFolderStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PlatformLog.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace {

const QString DisplayNameFile = QStringLiteral("displayname");
const QString ColorFile = QStringLiteral("color");
const QString ChangeOperation = QStringLiteral("calendarFolderChanged");
const QString ItemSuffix = QStringLiteral(".ics");

QString hashed(const QString &text, int length = 16)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(length));
}

Error storeError(int code, const QString &description, const QString &reason = {})
{
    return Error::make(QStringLiteral("VorloCalendar"), code, description, reason);
}

QString readSmallText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// A folder without any write bit counts as read-only also for a user who could write anyway.
bool isWritable(const QFileInfo &info)
{
    return info.isWritable()
        && (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

ICalendarFolderStore::ICalendarFolderStore(const QStringList &roots, const QString &trashFolder, QObject *parent)
    : CalendarStore(parent)
    , m_trashFolder(trashFolder)
    , m_watcher(new QFileSystemWatcher(this))
{
    for (const QString &root : roots) {
        const QString clean = QDir::cleanPath(QDir(root).absolutePath());
        if (!m_roots.contains(clean))
            m_roots.append(clean);
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ICalendarFolderStore::handleFolderChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ICalendarFolderStore::handleFolderChanged);
    bool ignored = false;
    scan(&ignored);
    rebuildIndex();
    watchFolders();
}

ICalendarFolderStore::~ICalendarFolderStore()
{
    Scheduler::shared()->cancelAll(this);
}

QString ICalendarFolderStore::defaultRoot(const QString &applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("Calendars"));
}

Result<void> ICalendarFolderStore::ensureDefaultCalendar(const QString &root)
{
    if (QFileInfo::exists(root))
        return {};
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return storeError(1, tr("The calendar folder “%1” could not be created.").arg(root));
    return AtomicFile::write(QDir(folder).filePath(DisplayNameFile), DefaultCalendarTitle.toUtf8());
}

QString ICalendarFolderStore::localIdentifier(const QString &calendarIdentifier, const QString &uid)
{
    return calendarIdentifier + u'-' + hashed(uid, 20);
}

void ICalendarFolderStore::scan(bool *changedOnDisk)
{
    QList<CalendarSourceInfo> sources;
    QList<CalendarEntry> calendars;
    QSet<QString> seenFiles;
    auto readFile = [&](const QString &path, const QString &calendarIdentifier) {
        seenFiles.insert(path);
        const QFileInfo info(path);
        auto existing = m_files.find(path);
        if (existing != m_files.end() && existing->second.size == info.size()
            && existing->second.modified == info.lastModified()) {
            existing->second.calendarIdentifier = calendarIdentifier;
            return;
        }
        QFile file(path);
        QByteArray bytes;
        const bool opened = file.open(QIODevice::ReadOnly);
        if (opened)
            bytes = file.readAll();
        const QByteArray fingerprint = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        if (existing != m_files.end() && opened && existing->second.fingerprint == fingerprint) {
            existing->second.size = info.size();
            existing->second.modified = info.lastModified();
            existing->second.calendarIdentifier = calendarIdentifier;
            return;
        }
        FileEntry entry;
        entry.calendarIdentifier = calendarIdentifier;
        entry.fingerprint = fingerprint;
        entry.size = info.size();
        entry.modified = info.lastModified();
        std::optional<ICalendarDocument> parsed = opened ? ICalendarDocument::parse(bytes) : std::nullopt;
        entry.readable = parsed.has_value();
        if (parsed)
            entry.document = std::move(*parsed);
        else
            qCWarning(lcPlatform) << "calendar file not readable, left alone:" << path;
        m_files.insert_or_assign(path, std::move(entry));
        *changedOnDisk = true;
    };

    for (const QString &root : m_roots) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        CalendarSourceInfo source;
        source.identifier = hashed(root);
        source.title = readSmallText(dir.filePath(DisplayNameFile));
        if (source.title.isEmpty())
            source.title = QFileInfo(root).fileName();
        sources.append(source);
        const QFileInfoList entries
            = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
        for (const QFileInfo &entryInfo : entries) {
            CalendarEntry calendar;
            calendar.path = entryInfo.absoluteFilePath();
            calendar.info.identifier = hashed(calendar.path);
            calendar.info.sourceIdentifier = source.identifier;
            calendar.info.sourceTitle = source.title;
            QStringList files;
            if (entryInfo.isDir()) {
                const QDir calendarDir(calendar.path);
                calendar.info.title = readSmallText(calendarDir.filePath(DisplayNameFile));
                if (calendar.info.title.isEmpty())
                    calendar.info.title = entryInfo.fileName();
                const QColor color(readSmallText(calendarDir.filePath(ColorFile)));
                calendar.info.color = color.isValid() ? color : QColor();
                calendar.info.allowsContentModifications = isWritable(entryInfo);
                for (const QFileInfo &item : calendarDir.entryInfoList({ u'*' + ItemSuffix }, QDir::Files, QDir::Name))
                    files.append(item.absoluteFilePath());
            } else if (entryInfo.suffix().compare(u"ics", Qt::CaseInsensitive) == 0) {
                calendar.singleFile = true;
                calendar.info.title = entryInfo.completeBaseName();
                calendar.info.allowsContentModifications = isWritable(entryInfo) && isWritable(QFileInfo(root));
                files.append(calendar.path);
            } else {
                continue;
            }
            bool events = false;
            bool reminders = false;
            for (const QString &path : files) {
                readFile(path, calendar.info.identifier);
                const FileEntry &file = m_files.at(path);
                events = events || file.document.hasEvents();
                reminders = reminders || file.document.hasReminders();
            }
            calendar.info.holdsEvents = events || !reminders;
            calendar.info.holdsReminders = reminders || !events;
            calendars.append(calendar);
        }
    }
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (!seenFiles.contains(it->first)) {
            it = m_files.erase(it);
            *changedOnDisk = true;
        } else {
            ++it;
        }
    }
    if (!(sources == m_sources) || calendars.size() != m_calendars.size())
        *changedOnDisk = true;
    else
        for (int i = 0; i < calendars.size(); ++i)
            if (!(calendars.at(i).info == m_calendars.at(i).info))
                *changedOnDisk = true;
    m_sources = sources;
    m_calendars = calendars;
}

void ICalendarFolderStore::watchFolders()
{
    QStringList paths = m_roots;
    for (const CalendarEntry &calendar : std::as_const(m_calendars))
        paths.append(calendar.path);
    for (const auto &[path, file] : m_files)
        paths.append(path);
    QStringList missing;
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    for (const QString &path : std::as_const(paths))
        if (!watched.contains(path) && QFileInfo::exists(path))
            missing.append(path);
    if (!missing.isEmpty())
        m_watcher->addPaths(missing);
}

void ICalendarFolderStore::handleFolderChanged()
{
    Scheduler::shared()->rearm(this, ChangeOperation, {}, ChangeDelaySeconds, [this] { reload(); });
}

bool ICalendarFolderStore::reload()
{
    bool changedOnDisk = false;
    scan(&changedOnDisk);
    if (changedOnDisk) {
        reapplyPending();
        rebuildIndex();
    }
    watchFolders();
    if (changedOnDisk)
        Q_EMIT changed();
    return changedOnDisk;
}

void ICalendarFolderStore::reapplyPending()
{
    for (const Change &change : std::as_const(m_pending)) {
        auto it = m_files.find(change.path);
        if (it == m_files.end()) {
            const CalendarEntry *calendar = nullptr;
            for (const CalendarEntry &entry : std::as_const(m_calendars))
                if (change.path.startsWith(entry.path + u'/') || change.path == entry.path)
                    calendar = &entry;
            FileEntry entry;
            entry.calendarIdentifier = calendar ? calendar->info.identifier : QString();
            it = m_files.insert_or_assign(change.path, std::move(entry)).first;
        }
        apply(it->second.document, change, nullptr);
    }
}

void ICalendarFolderStore::rebuildIndex()
{
    m_index.clear();
    for (const auto &[path, file] : m_files) {
        for (const QString &uid : file.document.uids())
            m_index.insert(localIdentifier(file.calendarIdentifier, uid), { path, uid });
    }
}

const ICalendarFolderStore::CalendarEntry *ICalendarFolderStore::calendarEntry(const QString &identifier) const
{
    for (const CalendarEntry &calendar : m_calendars)
        if (calendar.info.identifier == identifier)
            return &calendar;
    return nullptr;
}

std::optional<ICalendarFolderStore::Location> ICalendarFolderStore::locate(const QString &identifier) const
{
    const auto it = m_index.constFind(identifier);
    if (it == m_index.constEnd())
        return std::nullopt;
    return *it;
}

QList<ICalendarFolderStore::Location> ICalendarFolderStore::locateExternal(const QString &uid) const
{
    QList<Location> found;
    if (uid.isEmpty())
        return found;
    for (const auto &[path, file] : m_files)
        if (file.document.containsUid(uid))
            found.append({ path, uid });
    return found;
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

Result<CalendarInfo> ICalendarFolderStore::makeCalendar(const QString &title, const QString &sourceIdentifier)
{
    QString root;
    for (const QString &candidate : std::as_const(m_roots))
        if (hashed(candidate) == sourceIdentifier || sourceIdentifier.isEmpty())
            root = candidate;
    if (sourceIdentifier.isEmpty() && !m_roots.isEmpty())
        root = m_roots.first();
    if (root.isEmpty())
        return storeError(2, tr("Calendar not available."));
    // The folder is named by an identifier of its own; the title only goes into the metadata.
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        return storeError(2, tr("Calendar not available."));
    const Result<void> written = AtomicFile::write(QDir(folder).filePath(DisplayNameFile), title.toUtf8());
    if (!written) {
        QDir(folder).removeRecursively();
        return written.error();
    }
    reload();
    if (const auto made = calendarWithIdentifier(hashed(QDir::cleanPath(folder))))
        return *made;
    return storeError(2, tr("Calendar not available."));
}

QList<CalendarEvent> ICalendarFolderStore::events(
    const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers) const
{
    QList<CalendarEvent> result;
    for (const auto &[path, file] : m_files) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(file.calendarIdentifier))
            continue;
        for (const CalendarEvent &event : file.document.events(start, end))
            result.append(identified(event, file.calendarIdentifier));
    }
    std::sort(result.begin(), result.end(),
        [](const CalendarEvent &a, const CalendarEvent &b) { return a.startDate < b.startDate; });
    return result;
}

std::optional<CalendarEvent> ICalendarFolderStore::eventWithIdentifier(
    const QString &identifier, const QDateTime &near) const
{
    const std::optional<Location> location = locate(identifier);
    if (!location)
        return std::nullopt;
    const FileEntry &file = m_files.at(location->path);
    const std::optional<CalendarEvent> event = file.document.event(location->uid, near);
    if (!event)
        return std::nullopt;
    return identified(*event, file.calendarIdentifier);
}

QList<CalendarEvent> ICalendarFolderStore::eventsWithExternalIdentifier(
    const QString &externalIdentifier, const QDateTime &near) const
{
    QList<CalendarEvent> result;
    for (const Location &location : locateExternal(externalIdentifier)) {
        const FileEntry &file = m_files.at(location.path);
        if (const std::optional<CalendarEvent> event = file.document.event(location.uid, near))
            result.append(identified(*event, file.calendarIdentifier));
    }
    return result;
}

CalendarEvent ICalendarFolderStore::newEvent(const QString &calendarIdentifier) const
{
    CalendarEvent event;
    event.calendarIdentifier = calendarIdentifier;
    return event;
}

QString ICalendarFolderStore::newItemPath(const CalendarEntry &calendar, const QString &uid) const
{
    if (calendar.singleFile)
        return calendar.path;
    QString name = uid;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(u'.'))
        name.prepend(u'x');
    QString path = QDir(calendar.path).filePath(name + ItemSuffix);
    for (int n = 2; m_files.count(path) || QFileInfo::exists(path); ++n)
        path = QDir(calendar.path).filePath(name + u'-' + QString::number(n) + ItemSuffix);
    return path;
}

Result<void> ICalendarFolderStore::checkWritable(const QString &calendarIdentifier) const
{
    const CalendarEntry *calendar = calendarEntry(calendarIdentifier);
    if (!calendar)
        return storeError(3, tr("Calendar not available."));
    if (!calendar->info.allowsContentModifications)
        return storeError(4, tr("Calendar %1 does not allow modifications.").arg(calendar->info.title));
    return {};
}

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
        uid = event.calendarItemExternalIdentifier.isEmpty() ? newUid() : event.calendarItemExternalIdentifier;
        change.uid = uid;
        change.path = newItemPath(*calendarEntry(event.calendarIdentifier), uid);
        change.event = event;
        change.event.calendarItemExternalIdentifier = uid;
        change.event.occurrenceDate = {};
        if (const Result<void> staged = stage(change, commit); !staged)
            return staged.error();
        const std::optional<CalendarEvent> saved
            = eventWithIdentifier(localIdentifier(event.calendarIdentifier, uid), event.startDate);
        if (!saved)
            return storeError(6, tr("Not able to create an event."));
        return *saved;
    }
    uid = location->uid;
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
    if (const Result<void> staged = stage(change, commit); !staged)
        return staged.error();
    QString calendarIdentifier = currentCalendar;
    if (!event.calendarIdentifier.isEmpty() && event.calendarIdentifier != currentCalendar) {
        // Into another calendar: the whole item moves, with everything it carries.
        if (const Result<void> writable = checkWritable(event.calendarIdentifier); !writable)
            return writable.error();
        ICalendarDocument extracted;
        extracted.copyItemFrom(m_files.at(location->path).document, uid);
        Change out;
        out.kind = Change::Kind::MoveOut;
        out.path = location->path;
        out.uid = uid;
        Change in;
        in.kind = Change::Kind::MoveIn;
        in.path = newItemPath(*calendarEntry(event.calendarIdentifier), uid);
        in.uid = uid;
        in.moved = extracted.serialize();
        if (const Result<void> staged = stage(in, Commit::Later); !staged)
            return staged.error();
        if (const Result<void> staged = stage(out, commit); !staged)
            return staged.error();
        calendarIdentifier = event.calendarIdentifier;
    }
    const QDateTime near = event.occurrenceDate.isValid() ? event.occurrenceDate : event.startDate;
    std::optional<CalendarEvent> saved = eventWithIdentifier(localIdentifier(calendarIdentifier, uid), near);
    if (saved && event.occurrenceDate.isValid()) {
        // The occurrence edited, found by its original start.
        for (const CalendarEvent &candidate :
            eventsWithExternalIdentifier(uid, event.occurrenceDate.addDays(-1)) + QList<CalendarEvent> { *saved }) {
            if (candidate.occurrenceDate == event.occurrenceDate && candidate.calendarIdentifier == calendarIdentifier)
                saved = candidate;
        }
    }
    if (!saved)
        return storeError(7, tr("Calendar not available."));
    return *saved;
}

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

QList<CalendarReminder> ICalendarFolderStore::incompleteReminders(const QStringList &calendarIdentifiers) const
{
    QList<CalendarReminder> result;
    for (const auto &[path, file] : m_files) {
        if (!calendarIdentifiers.isEmpty() && !calendarIdentifiers.contains(file.calendarIdentifier))
            continue;
        for (const CalendarReminder &reminder : file.document.reminders())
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
    const std::optional<CalendarReminder> reminder = file.document.reminder(location->uid);
    if (!reminder)
        return std::nullopt;
    return identified(*reminder, file.calendarIdentifier);
}

QList<CalendarReminder> ICalendarFolderStore::remindersWithExternalIdentifier(const QString &externalIdentifier) const
{
    QList<CalendarReminder> result;
    for (const Location &location : locateExternal(externalIdentifier)) {
        const FileEntry &file = m_files.at(location.path);
        if (const std::optional<CalendarReminder> reminder = file.document.reminder(location.uid))
            result.append(identified(*reminder, file.calendarIdentifier));
    }
    return result;
}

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
        const bool moves = !reminder.calendarIdentifier.isEmpty() && reminder.calendarIdentifier != calendarIdentifier;
        if (const Result<void> staged = stage(change, moves ? Commit::Later : commit); !staged)
            return staged.error();
        if (moves) {
            if (const Result<void> writable = checkWritable(reminder.calendarIdentifier); !writable)
                return writable.error();
            ICalendarDocument extracted;
            extracted.copyItemFrom(m_files.at(location->path).document, uid);
            Change in;
            in.kind = Change::Kind::MoveIn;
            in.path = newItemPath(*calendarEntry(reminder.calendarIdentifier), uid);
            in.uid = uid;
            in.moved = extracted.serialize();
            Change out;
            out.kind = Change::Kind::MoveOut;
            out.path = location->path;
            out.uid = uid;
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

QString ICalendarFolderStore::filePathOfItem(const QString &identifier) const
{
    const std::optional<Location> location = locate(identifier);
    return location ? location->path : QString();
}

QStringList ICalendarFolderStore::trashedFiles() const
{
    QStringList files;
    for (const QFileInfo &info : QDir(m_trashFolder).entryInfoList({ u'*' + ItemSuffix }, QDir::Files, QDir::Time))
        files.append(info.absoluteFilePath());
    return files;
}

Result<void> ICalendarFolderStore::restoreTrashedFile(const QString &trashedFile, const QString &calendarIdentifier)
{
    // Only files of our own trash folder.
    const QFileInfo info(trashedFile);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QDir(m_trashFolder).absolutePath()))
        return storeError(12, tr("The file “%1” is not in the calendar trash.").arg(trashedFile));
    if (const Result<void> writable = checkWritable(calendarIdentifier); !writable)
        return writable.error();
    QFile file(trashedFile);
    if (!file.open(QIODevice::ReadOnly))
        return storeError(12, tr("The file “%1” could not be read.").arg(trashedFile), file.errorString());
    const std::optional<ICalendarDocument> trashed = ICalendarDocument::parse(file.readAll());
    file.close();
    if (!trashed)
        return storeError(12, tr("The file “%1” could not be read.").arg(trashedFile));
    const CalendarEntry *calendar = calendarEntry(calendarIdentifier);
    for (const QString &uid : trashed->uids()) {
        Change change;
        change.kind = Change::Kind::MoveIn;
        change.uid = uid;
        change.path = newItemPath(*calendar, uid);
        ICalendarDocument item;
        item.copyItemFrom(*trashed, uid);
        change.moved = item.serialize();
        if (const Result<void> staged = stage(change, Commit::Later); !staged)
            return staged;
    }
    if (const Result<void> committed = commit(); !committed)
        return committed;
    QFile::remove(trashedFile);
    return {};
}

void ICalendarFolderStore::apply(ICalendarDocument &document, const Change &change, ICalendarDocument *removed)
{
    using Kind = Change::Kind;
    switch (change.kind) {
    case Kind::SaveEvent:
        document.applyEvent(change.event,
            change.span == Span::ThisEvent ? ICalendarDocument::Span::ThisEvent
                                           : ICalendarDocument::Span::FutureEvents);
        break;
    case Kind::RemoveEvent:
        document.removeEvent(change.uid, change.event.occurrenceDate,
            change.span == Span::ThisEvent ? ICalendarDocument::Span::ThisEvent : ICalendarDocument::Span::FutureEvents,
            removed);
        break;
    case Kind::SaveReminder:
        document.applyReminder(change.reminder);
        break;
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
            if (const std::optional<ICalendarDocument> moved = ICalendarDocument::parse(change.moved))
                document.copyItemFrom(*moved, change.uid);
        }
        break;
    }
}

Result<void> ICalendarFolderStore::stage(Change change, Commit commit)
{
    auto it = m_files.find(change.path);
    if (it == m_files.end()) {
        FileEntry entry;
        for (const CalendarEntry &calendar : std::as_const(m_calendars))
            if (change.path.startsWith(calendar.path + u'/') || change.path == calendar.path)
                entry.calendarIdentifier = calendar.info.identifier;
        it = m_files.insert_or_assign(change.path, std::move(entry)).first;
    }
    if (!it->second.readable)
        return storeError(9, tr("Calendar not available."), tr("The file “%1” could not be read.").arg(change.path));
    apply(it->second.document, change, nullptr);
    m_pending.append(std::move(change));
    rebuildIndex();
    if (commit == Commit::Now)
        return this->commit();
    return {};
}

Result<void> ICalendarFolderStore::writeTrash(const QString &path, const ICalendarDocument &removed)
{
    const QString stamp = Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QDir(m_trashFolder).filePath(stamp + u'-' + QFileInfo(path).fileName());
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(m_trashFolder).filePath(stamp + u'-' + QString::number(n) + u'-' + QFileInfo(path).fileName());
    return AtomicFile::write(target, removed.serialize(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

Result<void> ICalendarFolderStore::commit()
{
    if (m_pending.isEmpty())
        return {};
    QStringList order;
    for (const Change &change : std::as_const(m_pending))
        if (!order.contains(change.path))
            order.append(change.path);
    const QList<Change> pending = std::exchange(m_pending, {});
    std::optional<Error> firstError;
    QSet<QString> failed;
    for (const QString &path : std::as_const(order)) {
        // What is on disk now; our changes go on top of it.
        QFile file(path);
        std::optional<ICalendarDocument> document;
        std::optional<QFileDevice::Permissions> permissions;
        const bool existed = file.exists();
        if (existed) {
            if (!file.open(QIODevice::ReadOnly)) {
                firstError = firstError.value_or(storeError(10, tr("Calendar not available."), file.errorString()));
                failed.insert(path);
                continue;
            }
            document = ICalendarDocument::parse(file.readAll());
            permissions = file.permissions();
            file.close();
            if (!document) {
                firstError = firstError.value_or(
                    storeError(10, tr("Calendar not available."), tr("The file “%1” could not be read.").arg(path)));
                failed.insert(path);
                continue;
            }
        } else {
            document.emplace();
        }
        ICalendarDocument removed;
        for (const Change &change : pending)
            if (change.path == path)
                apply(*document, change, &removed);
        if (removed.itemCount() > 0) {
            if (const Result<void> trashed = writeTrash(path, removed); !trashed) {
                // Nothing is removed that could not be kept first.
                firstError = firstError.value_or(trashed.error());
                failed.insert(path);
                continue;
            }
        }
        const bool isItemFile = path.endsWith(ItemSuffix, Qt::CaseInsensitive)
            && std::none_of(m_calendars.cbegin(), m_calendars.cend(),
                [&](const CalendarEntry &calendar) { return calendar.singleFile && calendar.path == path; });
        if (document->itemCount() == 0 && isItemFile) {
            if (existed && !QFile::remove(path)) {
                firstError = firstError.value_or(storeError(11, tr("Calendar not available."), file.errorString()));
                failed.insert(path);
            }
            m_files.erase(path);
            continue;
        }
        const QByteArray bytes = document->serialize();
        if (const Result<void> written = AtomicFile::write(path, bytes, permissions); !written) {
            firstError = firstError.value_or(written.error());
            failed.insert(path);
            continue;
        }
        FileEntry entry;
        const QFileInfo info(path);
        auto existing = m_files.find(path);
        entry.calendarIdentifier = existing != m_files.end() ? existing->second.calendarIdentifier : QString();
        entry.fingerprint = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        entry.size = info.size();
        entry.modified = info.lastModified();
        entry.document = std::move(*document);
        m_files.insert_or_assign(path, std::move(entry));
    }
    if (!failed.isEmpty()) {
        // The cache of a failed file goes back to what the disk holds.
        for (const QString &path : std::as_const(failed))
            m_files.erase(path);
        bool ignored = false;
        scan(&ignored);
    }
    rebuildIndex();
    watchFolders();
    Q_EMIT changed();
    const Result<void> outcome = firstError ? Result<void>(*firstError) : Result<void>();
    if (firstError)
        qCWarning(lcPlatform) << "calendar commit:" << firstError->displayText();
    finishCommit(outcome);
    return outcome;
}
