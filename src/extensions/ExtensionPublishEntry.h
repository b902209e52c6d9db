#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantMap>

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

    QPointer<Extension> extension;
    QString extensionID;
    QDateTime timestamp;
    ExtensionPublishMode mode = ExtensionPublishMode::Stop;
    bool processing = false;
    QPointer<TimeRecordMO> timeRecord;
    QString timeRecordID;
    QString timeRecordBuid;

    // Transient: when the current write began, and which write it is, so that an answer of an
    // abandoned write is told from the answer of the write now running.
    QDateTime processingSince;
    quint64 attempt = 0;

    // The plain fields, as stored in the queue file.
    QVariantMap toDictionary() const;
    // None when a field is missing or of the wrong type.
    static std::optional<ExtensionPublishEntry> fromDictionary(const QVariantMap &dictionary);
};
