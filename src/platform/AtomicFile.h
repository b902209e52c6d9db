#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// The one write helper for every file the program writes.
namespace AtomicFile {

// Writes all of `data` to `path` through a temporary file and a rename: the byte count is
// checked (a short write on a full disk is a failure), `permissions` are set before the commit
// when given, and on any failure the temporary file is dropped and the old file stays as it was.
Result<void> write(const QString &path, const QByteArray &data,
                   std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Moves a file that could not be read out of the way as "<path>.damaged-<timestamp>",
// answering the new path.
Result<QString> moveAside(const QString &path, const QString &reason);

} // namespace AtomicFile
