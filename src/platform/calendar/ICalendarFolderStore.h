#pragma once

#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/ICalendarDocument.h"
#include "platform/calendar/ICalendarFolderLoader.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class FolderWatcher;

// The calendar store over folders of iCalendar files, as sync tools and other calendar programs
// keep them. Every configured root folder is a source; in it, each folder is a calendar with one
// item per ".ics" file and its title and colour in the files "displayname" and "color", and each
// ".ics" file of the root itself is a calendar of its own.
//
// What other programs wrote is never damaged: a commit reads each touched file again and applies
// only our staged changes to what is on disk now, keeps the file's permissions and replaces it
// atomically; what a removal takes out is kept in the trash folder. Files that cannot be read are
// never written. A large file is edited an item at a time: an edit reads only its item's
// components, and the deferred commit splices them into the file as it is then, on a worker.
//
// The folders are read on a worker (ICalendarFolderLoader), first when the store is made and
// again shortly after a watched folder changed, reading only the files that changed; until the
// first read is in, the store has no calendars. Reads on the main thread answer from what was
// read, and a repeating event expands only the window asked for, within a budget.
class ICalendarFolderStore final : public CalendarStore {
    Q_OBJECT

public:
    // The user-defaults key of the list of root folders.
    static inline const QString CalendarFoldersKey = QStringLiteral("CalendarFolders");
    static inline const QString DefaultCalendarTitle = QStringLiteral("Vorlo");
    // The name ending of an item file.
    static inline const QString ItemSuffix = QStringLiteral(".ics");
    // Outside edits are read this long after the last change of a watched folder.
    static constexpr double ChangeDelaySeconds = 0.25;
    // Bounds of what is read: a larger file is left out, and once the folders hold more than the
    // total, the rest of them.
    static constexpr qint64 MaximumFileBytes = ICalendarFolderLoader::MaximumFileBytes;
    static constexpr qint64 MaximumTotalBytes = ICalendarFolderLoader::MaximumTotalBytes;
    static constexpr int MaximumFiles = ICalendarFolderLoader::MaximumFiles;
    // What one read of the events may spend on repetitions, in all.
    static constexpr qint64 ReadSteps = 2000000;
    static constexpr qint64 ReadMilliseconds = 50;
    // What one read of the events hands out at most, repetitions and all; the rest is left out.
    static constexpr int MaximumReadEvents = 200000;
    // A file larger than this is edited an item at a time: an edit reads and keeps only its
    // item's components, and the commit splices them into the file on a worker.
    static constexpr qint64 ExcerptBytes = 256 * 1024;

    ICalendarFolderStore(const QStringList &roots, const QString &trashFolder, QObject *parent = nullptr);
    ~ICalendarFolderStore() override;

    // "~/.local/share/Vorlo/Calendars" (under the application-files folder given).
    static QString defaultRoot(const QString &applicationFolder);
    // Makes the root with one calendar titled "Vorlo" when the root does not exist yet.
    static Result<void> ensureDefaultCalendar(const QString &root);

    // The time one read of the events may take (ReadMilliseconds unless set): the steps bound
    // what a read expands, the time keeps a slow machine's window answering.
    void setReadMilliseconds(qint64 milliseconds) { m_readMilliseconds = milliseconds; }
    // The size from which files are edited an item at a time (ExcerptBytes unless set).
    void setExcerptBytes(qint64 bytes) { m_excerptBytes = bytes; }

    QStringList roots() const { return m_roots; }
    QString trashFolder() const { return m_trashFolder; }
    // Whether the first read of the folders is in.
    bool isLoaded() const override { return m_loaded; }
    // Reads the folders again on a worker and waits for it (the program's own reads follow the
    // folder watch); answers whether anything changed on disk. Outside changes post changed().
    bool reload();
    // Waits for the read under way, if any, and takes its answer in.
    void waitForLoad();
    // How many item files the last read of the folders read anew (the others were the same).
    int filesReadByLastLoad() const { return m_filesReadByLastLoad; }

    QList<CalendarSourceInfo> sources() const override;
    QList<CalendarInfo> calendars(EntityType type) const override;
    std::optional<CalendarInfo> calendarWithIdentifier(const QString &identifier) const override;
    std::optional<CalendarInfo> defaultCalendarForNewEvents() const override;
    Result<CalendarInfo> makeCalendar(const QString &title, const QString &sourceIdentifier) override;

    QList<CalendarEvent> events(
        const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers) const override;
    bool eventsInPieces(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
        qsizetype *cursor, qsizetype limit, QList<CalendarEvent> *out) const override;
    bool sharedEventsInPieces(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
        qsizetype *cursor, qsizetype limit, QList<SharedCalendarEvent> *out) const override;
    std::optional<CalendarEvent> eventWithIdentifier(const QString &identifier, const QDateTime &near) const override;
    QList<CalendarEvent> eventsWithExternalIdentifier(
        const QString &externalIdentifier, const QDateTime &near) const override;
    CalendarEvent newEvent(const QString &calendarIdentifier) const override;
    Result<CalendarEvent> saveEvent(const CalendarEvent &event, Span span, Commit commit) override;
    Result<void> removeEvent(const CalendarEvent &event, Span span, Commit commit) override;

    QList<CalendarReminder> incompleteReminders(const QStringList &calendarIdentifiers) const override;
    std::optional<CalendarReminder> reminderWithIdentifier(const QString &identifier) const override;
    QList<CalendarReminder> remindersWithExternalIdentifier(const QString &externalIdentifier) const override;
    Result<CalendarReminder> saveReminder(const CalendarReminder &reminder, Commit commit) override;
    Result<void> removeReminder(const CalendarReminder &reminder, Commit commit) override;

    QString filePathOfItem(const QString &identifier) const override;
    // The files of the trash, newest first; each holds what one removal took out.
    QStringList trashedFiles() const;
    // Puts the items of a trash file back into a calendar (as new files of a folder calendar)
    // and takes the file out of the trash.
    Result<void> restoreTrashedFile(const QString &trashedFile, const QString &calendarIdentifier);
    // Writes every staged change here, after the commit under way on a worker, if any.
    Result<void> commit() override;
    // Also while a commit is under way on a worker.
    bool hasPendingChanges() const override { return !m_pending.isEmpty() || isCommitting(); }
    // Waits for the commit under way on a worker, if any, and takes its answer in.
    void waitForCommit();
    void whenWritten(CommitHandler handler) override;

    // The local identifier of an item of a calendar; never holds ":".
    static QString localIdentifier(const QString &calendarIdentifier, const QString &uid);

protected:
    // A deferred commit that touches a file edited an item at a time runs on a worker.
    void startScheduledCommit() override;

private:
    // An error of the store, in its own domain; the code tells the failures apart.
    static Error storeError(int code, const QString &description, const QString &reason = {});
    using CalendarEntry = ICalendarFolderLoader::Calendar;
    struct FileEntry {
        QString calendarIdentifier;
        ICalendarFolderLoader::FileStamp stamp;
        QByteArray fingerprint;
        bool readable = true;
        // The file's text (of a large file, the edited items' alone), held from the first staged
        // edit of one of its items to the commit, which reads the file once more; else the items'
        // fields alone are kept.
        std::optional<ICalendarDocument> document;
        ICalendarIndex index;
        // Where it stands in m_index and in the calendar kinds, as last indexed: one identifier
        // for each place of its index, vacant ones too.
        QStringList identifiers;
        bool countedEvents = false;
        bool countedReminders = false;
        // Its places in m_spans; most files hold one event.
        QVarLengthArray<size_t, 1> spanSlots;
    };
    struct Change {
        enum class Kind { SaveEvent, RemoveEvent, SaveReminder, RemoveItem, NewEvent, NewReminder, MoveOut, MoveIn };
        Kind kind = Kind::SaveEvent;
        QString path;
        QString uid;
        CalendarEvent event;
        CalendarReminder reminder;
        // What the item held when the change was staged: applied again to a file another
        // program changed since, the change sets only the fields that differ from these.
        std::optional<CalendarEvent> eventBefore;
        std::optional<CalendarReminder> reminderBefore;
        Span span = Span::ThisEvent;
        QByteArray moved;
        // The item whose MoveIn must reach its file first: the change is dropped when it did not.
        QString awaits;
    };
    struct Location {
        QString path;
        QString uid;
    };
    // Where an identifier's item is: its file, and its place in the file's index.
    struct Place {
        QString path;
        qsizetype item = 0;
    };

    // What a read hands over; for the first read of a store that holds nothing yet, also the
    // entries and indexes made from it on the worker, so that taking them in costs nothing.
    struct Prepared {
        std::map<QString, FileEntry> files;
        QHash<QString, Place> index;
        QHash<QString, ICalendarFolderLoader::KnownFile> known;
        QHash<QString, QPair<int, int>> kindCounts;
    };
    struct Loaded {
        ICalendarFolderLoader::Reading reading;
        std::optional<Prepared> prepared;
    };
    static std::shared_ptr<Loaded> load(const ICalendarFolderLoader::Request &request);
    void startLoad();
    void handleLoad(int generation, const std::shared_ptr<Loaded> &loaded);
    bool takeReading(ICalendarFolderLoader::Reading reading, std::optional<Prepared> prepared);
    void handleFolderChanged();
    void reapplyPending(const QSet<QString> &paths);
    // Puts the file's items into the identifier index, or takes them out.
    void indexFile(const QString &path);
    void unindexFile(const QString &path);
    // Takes the file out of the indexes and the known files, and drops it.
    void dropFile(const QString &path);
    // Puts a file read or written anew in the place of what was held of it, and indexes it; an
    // index of the same items keeps the identifiers where they are.
    void replaceFile(const QString &path, FileEntry entry);
    // Frees what was held of a file that is read anew.
    static void discard(ICalendarIndex index);
    void rememberStamp(const QString &path);
    // The file's index entry for the item anew, after a change of it.
    void reindexItem(const QString &path, const QString &uid);
    void updateCalendarKinds();
    void reportLeftOut(const QString &path, const QString &what, const QString &reason);
    // The first time (when staged) it keeps what the item held before.
    static void apply(ICalendarDocument &document, Change &change, ICalendarDocument *removed);
    // An immediate commit that touches a file edited an item at a time runs on a worker too.
    Result<void> stage(Change change, Commit commit);
    bool touchesLargeFile() const;
    // The text of a file with staged edits, of at least the items `uids`: read for the first of
    // them (of a large file only their components) with the changes staged for it before, and
    // those of a commit under way; null when the file cannot be read now.
    ICalendarDocument *heldDocument(const QString &path, const QSet<QString> &uids);

    // One commit's work on the files: made on the main thread, done there or on a worker (each
    // file read anew, the changes put on it, written), then taken in on the main thread.
    struct CommitFile {
        enum class Outcome { Written, Removed, Failed };
        QString path;
        QString calendarIdentifier;
        bool isItemFile = false;
        // What the store last read or wrote of the file.
        QByteArray knownFingerprint;
        QSet<QString> uids;
        // Those of them the store read in the file: an excerpt that misses one reads it whole.
        QSet<QString> knownUids;
        Outcome outcome = Outcome::Failed;
        // What is taken in of a file written: its stamp and fingerprint, and either the index of
        // the whole file (`indexed`) or, of a file edited an item at a time, the edited items'
        // text to index them alone; and whether another program changed the file since the store
        // read it, which the next read of the folders takes in.
        FileEntry entry;
        bool indexed = false;
        bool changedElsewhere = false;
    };
    struct CommitWork {
        QList<Change> changes;
        std::vector<CommitFile> files;
        QString trashFolder;
        QString trashStamp;
        qint64 excerptBytes = ExcerptBytes;
        std::optional<Error> firstError;
    };
    // How often a commit reads a file again that another program keeps rewriting under it.
    static constexpr int CommitPasses = 8;
    std::shared_ptr<CommitWork> prepareCommit();
    // Touches nothing of the store.
    static void writeFiles(CommitWork &work);
    Result<void> takeCommit(CommitWork &work);
    bool isCommitting() const { return m_commit.isValid() && !m_commitHandled; }
    void handleCommit(const std::shared_ptr<CommitWork> &work);
    // What a file that does not exist yet starts from, given its first change.
    static ICalendarDocument newFileDocument(const Change &first);
    const CalendarEntry *calendarEntry(const QString &identifier) const;
    std::optional<Location> locate(const QString &identifier) const;
    QList<Location> locateExternal(const QString &uid) const;
    // Fills in the store's identifiers of items read from one file.
    CalendarEvent identified(CalendarEvent event, const QString &calendarIdentifier) const;
    static CalendarEvent identified(CalendarEvent event, const QString &calendarIdentifier, const QString &identifier);
    CalendarReminder identified(CalendarReminder reminder, const QString &calendarIdentifier) const;
    QString newItemPath(const CalendarEntry &calendar, const QString &uid) const;
    static Result<void> writeTrash(
        const QString &folder, const QString &stamp, const QString &path, const ICalendarDocument &removed);
    Result<void> checkWritable(const QString &calendarIdentifier) const;

    QStringList m_roots;
    QString m_trashFolder;
    QList<CalendarSourceInfo> m_sources;
    QList<CalendarEntry> m_calendars;
    std::map<QString, FileEntry> m_files;
    QHash<QString, Place> m_index;
    // Every single event of every file by its span, for reads of a window: a file's entries are
    // made again when it is indexed, the others stay. Points into m_files, whose entries stay in
    // place until they are taken out (and their spans with them); an empty slot has no event.
    // The events are identified in place (ICalendarIndex::identify), so that they are handed out
    // as they are held; an event of its item, not an override, is shared too.
    struct SpanEntry {
        ICalendarIndex::Span span;
        const CalendarEvent *event = nullptr;
        const SharedCalendarEvent *shared = nullptr;
    };
    // The pieces of eventsInPieces, each event given to `take` with its shared copy when a span
    // holds one; `handed` is how many the piece holds so far.
    bool eachEventInPieces(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
        qsizetype *cursor, qsizetype limit, qsizetype handed,
        const std::function<void(const CalendarEvent &, const SharedCalendarEvent *)> &take) const;
    // All spans anew, after the first read or when most slots are empty.
    void updateSpans() const;
    void addSpans(const QString &path, FileEntry &file) const;
    void removeSpans(FileEntry &file) const;
    mutable std::vector<SpanEntry> m_spans;
    mutable std::vector<size_t> m_freeSpans;
    // The files that hold repeating events, with their paths.
    mutable QHash<const FileEntry *, const QString *> m_seriesFiles;
    mutable bool m_spansChanged = true;
    qint64 m_readMilliseconds = ReadMilliseconds;
    qint64 m_excerptBytes = ExcerptBytes;
    // Per calendar, how many of its files hold events and how many to-dos.
    QHash<QString, QPair<int, int>> m_kindCounts;
    // The item files as last read or written, for the next read to compare with.
    QHash<QString, ICalendarFolderLoader::KnownFile> m_known;
    QList<Change> m_pending;
    FolderWatcher *m_watcher = nullptr;
    // The read under way, and whether the folders changed again since it began.
    QFuture<std::shared_ptr<Loaded>> m_load;
    std::shared_ptr<std::atomic_bool> m_cancelLoad;
    int m_loadGeneration = 0;
    bool m_loadHandled = true;
    bool m_loadAgain = false;
    bool m_loaded = false;
    int m_filesReadByLastLoad = 0;
    // Files our commits wrote while a read was under way: what it read of them is older.
    QSet<QString> m_writtenDuringLoad;
    // The commit under way on a worker: its changes (which the disk may not hold yet), those
    // waiting for it, and whether another is due once it is in. A read of the folders that ends
    // meanwhile is taken in after it.
    QFuture<std::shared_ptr<CommitWork>> m_commit;
    bool m_commitHandled = true;
    QList<Change> m_committing;
    QList<CommitHandler> m_commitWaiters;
    bool m_commitAgain = false;
    std::shared_ptr<Loaded> m_deferredLoad;
    // What was left out, each named in the log once.
    QSet<QString> m_reported;
};
