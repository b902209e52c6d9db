#pragma once

#include "platform/Result.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

// Extension files (".vorloext"): one extension's settings dictionary as an XML property list.
// What is read from a file is outside input: every known key must have its type or it counts
// as missing, a folder path is never taken over, and an identity already in the list is
// replaced by a new one.
class ExtensionFile {
    Q_DECLARE_TR_FUNCTIONS(ExtensionFile)

public:
    static inline const QString FileExtension = QStringLiteral("vorloext");
    // Bigger files are no extension settings.
    static constexpr qint64 MaximumFileBytes = 4 * 1024 * 1024;

    // Writes `dictionary` atomically, readable by the user alone (0600).
    static Result<void> write(const QString &path, const QVariantMap &dictionary);
    // The checked dictionary of the file; an error for an unreadable file, one that is no
    // property-list dictionary or one that names no extension kind.
    static Result<QVariantMap> read(const QString &path, const QStringList &existingUUIDs);

    // The checks of read() on a dictionary already parsed.
    static QVariantMap checkedDictionary(const QVariantMap &dictionary, const QStringList &existingUUIDs);
    // `title` with ".vorloext" appended; characters a file name cannot hold become "-".
    static QString proposedFileName(const QString &title);
};
