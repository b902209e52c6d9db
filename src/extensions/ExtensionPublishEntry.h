#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class Extension;
class TimeRecordMO;

enum class ExtensionPublishMode { Start = 1, Stop = 2 };

// One pending live report: which extension is told that which work-time started or stopped.
// The work-time is named by its `buid` (and, as before, its object URI) and the extension by its
// `internalUUID`, so an entry read back after a restart can be attached to both again.
struct ExtensionPublishEntry {
    static inline const QString ExtensionKey = QStringLiteral("Extension");
    static inline const QString ExtensionIDKey = QStringLiteral("ExtensionID");
    static inline const QString TimestampKey = QStringLiteral("Timestamp");
    static inline const QString ModeKey = QStringLiteral("Mode");
    static inline const QString ProcessingKey = QStringLiteral("Processing");
    static inline const QString TimeRecordKey = QStringLiteral("TimeRecord");
    static inline const QString TimeRecordIDKey = QStringLiteral("TimeRecordID");
    static inline const QString TimeRecordBuidKey = QStringLiteral("TimeRecordBUID");
    static inline const QString ProgressKey = QStringLiteral("Progress");
    static inline const QString ErrorKey = QStringLiteral("Error");

    QPointer<Extension> extension;
    QString extensionID;
    QDateTime timestamp;
    ExtensionPublishMode mode = ExtensionPublishMode::Stop;
    bool processing = false;
    QPointer<TimeRecordMO> timeRecord;
    QString timeRecordID;
    QString timeRecordBuid;
    // What the extension noted before a write it cannot take back (for a CSV line: the file, the
    // line's number and a digest of its text), kept in the queue file so that after a crash the
    // extension can tell a write that was done from one that was not.
    QVariantMap progress;
    // Why the last write of this entry alone failed; empty after a success or a failure of the
    // extension as a whole.
    QString error;

    // Installed by the queue for the duration of one write. `recordProgress` stores `progress`
    // durably and answers why it could not; a writer that cannot note its progress must not
    // write. `reportError` keeps the entry's own error.
    std::function<Result<void>(const QVariantMap &progress)> recordProgress;
    std::function<void(const QString &error)> reportError;

    // Transient: the entry's number in this run (how the editor names it to the queue), and the
    // queue's pass that is writing it (0 for a write outside the queue), so that a writer that
    // finds its target unusable can hold back the rest of that pass.
    quint64 serial = 0;
    quint64 pass = 0;

    // Transient: when the current write began, and which write it is, so that an answer of an
    // abandoned write is told from the answer of the write now running.
    QDateTime processingSince;
    quint64 attempt = 0;

    // Transient, kept by the queue: whether the entry is still queued; how many of its writes
    // answered that nothing was written; the error of the report of its extension that failed
    // in the pass that held it back (empty when none did); and the key that orders it after
    // the earlier reports of its work-time and extension.
    bool queued = false;
    int tries = 0;
    QString heldCause;
    QString orderKey;
    // Transient: the entry's part of the queue file as last written; empty once a stored field
    // changed.
    QByteArray storedForm;

    // The plain fields, as stored in the queue file.
    QVariantMap toDictionary() const;
    // None when a field is missing or of the wrong type.
    static std::optional<ExtensionPublishEntry> fromDictionary(const QVariantMap &dictionary);
};
