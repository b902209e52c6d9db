/*
 * Turns a queued report into a plain map for the queue file and back. Writing does not check
 * anything; reading does, and gives either a whole entry or none. The object pointers and the
 * transient fields are not stored, so a restored entry has only the identifiers until it is
 * attached again.
 */
#include "extensions/ExtensionPublishEntry.h"

#include "extensions/Extension.h"
#include "model/TimeRecordMO.h"

QVariantMap ExtensionPublishEntry::toDictionary() const
{
    QVariantMap dictionary {
        { ExtensionIDKey, extensionID },
        { TimestampKey, timestamp },
        { ModeKey, qint64(mode) },
        { ProcessingKey, processing },
        { TimeRecordIDKey, timeRecordID },
        { TimeRecordBuidKey, timeRecordBuid },
    };
    // Left out when empty; reading a missing key gives an empty map or string again, so nothing is
    // lost.
    if (!progress.isEmpty())
        dictionary.insert(ProgressKey, progress);
    if (!error.isEmpty())
        dictionary.insert(ErrorKey, error);
    return dictionary;
}

std::optional<ExtensionPublishEntry> ExtensionPublishEntry::fromDictionary(const QVariantMap &dictionary)
{
    const QVariant extensionID = dictionary.value(ExtensionIDKey);
    const QVariant timestamp = dictionary.value(TimestampKey);
    const QVariant mode = dictionary.value(ModeKey);
    if (extensionID.typeId() != QMetaType::QString || extensionID.toString().isEmpty()
        || timestamp.typeId() != QMetaType::QDateTime || !timestamp.toDateTime().isValid())
        return std::nullopt;
    // Stays false when the mode is missing or not numeric. A stored 2 gives Stop, while 3 converts
    // but matches neither mode and is refused, so the cast below cannot yield an unnamed value.
    bool isNumber = false;
    const qint64 modeValue = mode.toLongLong(&isNumber);
    if (!isNumber
        || (modeValue != qint64(ExtensionPublishMode::Start) && modeValue != qint64(ExtensionPublishMode::Stop)))
        return std::nullopt;
    ExtensionPublishEntry entry;
    entry.extensionID = extensionID.toString();
    entry.timestamp = timestamp.toDateTime();
    entry.mode = static_cast<ExtensionPublishMode>(modeValue);
    // A write that was running when the program ended never answered; it is tried again.
    entry.processing = false;
    entry.timeRecordID = dictionary.value(TimeRecordIDKey).toString();
    entry.timeRecordBuid = dictionary.value(TimeRecordBuidKey).toString();
    // Either identifier is enough to name the work-time.
    if (entry.timeRecordID.isEmpty() && entry.timeRecordBuid.isEmpty())
        return std::nullopt;
    const QVariant progress = dictionary.value(ProgressKey);
    if (progress.isValid() && progress.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    entry.progress = progress.toMap();
    entry.error = dictionary.value(ErrorKey).toString();
    return entry;
}
