#pragma once

#include "extensions/Extension.h"
#include "extensions/ExtensionPublishEntry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class Extension;
class ManagedObjectContext;
class TimeRecordMO;

// The queue of pending live reports to extensions. Starting and stopping only append an entry
// and rewrite a small file; the writes happen when the queue is worked, so a slow or failing
// target never holds counting up, and a failed report is tried again on its own, later and
// later. A pass over the queue goes in slices that each take a few milliseconds of the main
// thread: each extension gets the reports of a slice together, and what they wrote is saved,
// and the queue file rewritten, once per slice, so a backlog costs the same per report however
// long it is. The queue file is deleted when the queue is empty and read at launch.
class ExtensionQueue : public QObject {
    Q_OBJECT

public:
    static inline const QString FileName = QStringLiteral("ProcessingExtensions.log");
    static constexpr double StartPublishDelaySeconds = 0.5;
    static constexpr double StopPublishDelaySeconds = 2.0;
    static constexpr double RetryDelaySeconds = 2.0;
    // A write that has not answered after this long is taken as lost and tried again.
    static constexpr double WriteTimeLimitSeconds = 300.0;
    // A work-time whose place look-up has not finished after this long is reported without it.
    static constexpr double PlaceLookupLimitSeconds = 120.0;
    // A queue file larger than this is not a queue this program wrote.
    static constexpr qint64 MaximumFileBytes = 64 * 1024 * 1024;
    // Reports that answered that nothing was written are tried again on their own after this
    // long, twice as long after each try that wrote none of them, up to the longest delay.
    static constexpr double FailureRetryDelaySeconds = 5.0;
    static constexpr double FailureRetryLongestDelaySeconds = 300.0;
    // The main thread's time one slice of a pass aims at; the number of reports a slice takes
    // follows what the last slices cost.
    static constexpr qint64 SliceMilliseconds = 25;

    using EntryPointer = std::shared_ptr<ExtensionPublishEntry>;

    // How the queue finds extensions by `internalUUID`: the live object (null when it cannot be
    // had now), and whether the user's list still holds one with that identity at all.
    struct ExtensionDirectory {
        std::function<Extension *(const QString &uuid)> find;
        std::function<bool(const QString &uuid)> exists;
    };

    explicit ExtensionQueue(const QString &filePath, QObject *parent = nullptr);

    void setExtensionDirectory(ExtensionDirectory directory) { m_directory = std::move(directory); }
    // The context work-times are looked up in; null: the store's main context.
    void setContext(ManagedObjectContext *context) { m_context = context; }
    QString filePath() const { return m_filePath; }

    // Replaces the queue by the file's entries. A missing file gives an empty queue; a file that
    // cannot be read or is damaged is moved aside and gives an empty queue.
    void load();
    // Attaches read-back entries to their work-time and extension; drops those whose work-time
    // or extension no longer exists.
    void reattach();

    // Queue a start report for each live extension that writes on start, or a stop report for
    // each live extension, and arm the queue to be worked.
    void publishStartForTimeRecord(TimeRecordMO *record, const QList<Extension *> &extensions);
    void publishStopForTimeRecord(TimeRecordMO *record, const QList<Extension *> &extensions);

    // Works the queue once, on a copy taken now: the first slice at once, the rest in turns of
    // the event loop. A pass that is still running starts over.
    void publish();
    // Whether a pass has slices still to run.
    bool isPassRunning() const;
    // Arms one more run after `delaySeconds`, cancelling nothing.
    void armPublish(double delaySeconds);
    // Cancels the pending run armed by armPublish or by a new report (not a retry).
    void cancelPublish();
    // Whether a run or a retry is armed, and in how many seconds the next comes (negative: none).
    bool isPublishArmed() const;
    double secondsUntilPublish() const;

    // Takes the entry of that serial out of the queue, unless it is being written, and works the
    // queue again at once.
    void drop(quint64 serial);
    // The same for every entry of the extension that waits for `cause`: failed for it, held back
    // for it, or waiting behind the extension's first failure when that is `cause`.
    void dropHeldFor(const QString &extensionID, const QString &cause);
    // Whether a retry of reports that wrote nothing is armed, and in how many seconds (negative:
    // none).
    double secondsUntilFailureRetry() const;

    const QList<EntryPointer> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

Q_SIGNALS:
    // An entry left the queue after a successful write.
    void entryPublished(ExtensionPublishMode mode, const QString &extensionID, const QString &timeRecordBuid);

private:
    enum class Lookup { Found, Unknown, Gone };

    void append(TimeRecordMO *record, ExtensionPublishMode mode, const QList<Extension *> &extensions);
    // Runs the next slice of the pass, and arms the one after or ends the pass.
    void runSlice();
    void endPass();
    // Sizes the next slice from what this one cost.
    void adaptSlice(qsizetype taken, double milliseconds);
    // Marks the entry as being written and gives it its handlers for this write.
    void startWrite(const EntryPointer &entry, const QDateTime &now);
    Extension::ReportBatch::Item batchItem(const EntryPointer &entry);
    Result<void> recordBatchProgress(
        const QList<EntryPointer> &entries, const QList<std::pair<qsizetype, QVariantMap>> &progress);
    void complete(const EntryPointer &entry, quint64 attempt, bool success);
    // Saves what the written entries recorded, takes them out of the queue and rewrites the file,
    // once for all that were answered since the last time.
    void finishWritten();
    // Takes the entries out of the queue; the file is rewritten by the caller.
    void take(const QList<EntryPointer> &entries);
    void insertOrder(ExtensionPublishEntry &entry);
    void removeOrder(ExtensionPublishEntry &entry);
    void armFailureRetry();
    // Answers why the file does not hold the queue now.
    Result<void> writeFile();
    // Tells the user once that queued reports were set aside.
    void tellUser(const QString &reason);
    // Gives each extension the list of its reports that failed on their own.
    void updateFailures();
    // The error of the extension's first report that failed on its own; empty when none did.
    QString firstErrorOf(const QString &extensionID) const;
    // The cause a report waits for: its own error, else the one it was held back for, else the
    // first failure of its extension.
    static QString waitingCause(const ExtensionPublishEntry &entry, const QString &firstError);
    // Tells the user of the reports that failed since the last time.
    void tellFailures();
    // Rewrites the file and the extensions' failures when a change left them behind.
    void catchUp();
    // Whether the entry waits for an earlier one: of the same work-time and extension, or of an
    // extension that takes one report at a time and is writing one.
    bool waitsForEarlier(const ExtensionPublishEntry &entry) const;
    // Gives an entry read or made now its number in this run.
    void number(ExtensionPublishEntry &entry) { entry.serial = m_nextSerial++; }
    ManagedObjectContext *context() const;
    // Fills the entry's work-time; Gone when the store answers that it has none.
    Lookup attachTimeRecord(ExtensionPublishEntry &entry);
    Lookup attachExtension(ExtensionPublishEntry &entry);

    QString m_filePath;
    ExtensionDirectory m_directory;
    ManagedObjectContext *m_context = nullptr;
    QList<EntryPointer> m_entries;
    quint64 m_nextAttempt = 1;
    quint64 m_nextSerial = 1;
    quint64 m_pass = 0;
    // An entry waited for an earlier one in the last pass: the next runs once that one is done.
    bool m_entriesWaiting = false;
    QList<QPointer<Extension>> m_extensionsWithFailures;

    // The pass being worked: the copy taken at its start and how far its slices got.
    struct Pass {
        QList<EntryPointer> entries;
        qsizetype next = 0;
        bool retry = false;
        bool wrote = false;
        // An entry left the queue during the pass: what waited for it goes after the pass.
        bool finished = false;
    };
    std::optional<Pass> m_running;
    // How many entries the next slice takes; follows what the slices before cost.
    qsizetype m_sliceEntries = 4;
    // The last slice's reports and milliseconds.
    std::optional<std::pair<qsizetype, double>> m_lastSlice;
    // Set while a slice hands its batches over: answers that come meanwhile are finished with
    // the slice.
    bool m_dispatching = false;
    QList<std::pair<EntryPointer, quint64>> m_written;
    bool m_fileBehind = false;
    bool m_failuresBehind = false;
    double m_failureRetryDelay = FailureRetryDelaySeconds;
    // The entries of each work-time and extension, by serial, so that each goes after the ones
    // before it; and how many entries of each extension are being written.
    QHash<QString, std::set<quint64>> m_order;
    QHash<QString, int> m_processingByExtension;
    // The error of the report that failed last in each extension's pass: {pass, error}.
    QHash<QString, std::pair<quint64, QString>> m_passFailure;
    // What the queue file holds before and after its entries.
    QByteArray m_fileHead;
    QByteArray m_fileTail;
    struct NewFailure {
        QString extensionTitle;
        QString timeRecordTitle;
        QString error;
    };
    QList<NewFailure> m_newFailures;
    // The pass whose first new failure the user was told of at once.
    quint64 m_passTold = 0;
};
