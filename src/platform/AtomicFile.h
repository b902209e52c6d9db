#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>

// The one write helper for every file the program writes.
namespace AtomicFile {

// Whether a rewrite carries the old file's extended attributes (its tags) over to the new one.
enum class ExtendedAttributes { Drop, Keep };

// Writes all of `data` to `path` through a temporary file beside it and a rename: the byte count
// is checked (a short write on a full disk is a failure), the data is on the disk before the
// rename, `permissions` are set before it when given (else those of the file it replaces, else
// the umask's), and on any failure the temporary file is dropped and the old file stays as it
// was. The rename replaces the name given: a link there is replaced by the new file, and
// whatever it points to is left alone. The error's native code is the errno.
Result<void> write(const QString &path, const QByteArray &data,
    std::optional<QFileDevice::Permissions> permissions = std::nullopt,
    ExtendedAttributes attributes = ExtendedAttributes::Drop);

// As write(), asking `unchanged` just before the rename, once the data is on the disk: when it
// answers false (what stands at the path is no longer what the caller read and changed), nothing
// is replaced, the temporary file goes, and the error's code is ChangedMeanwhile.
constexpr int ChangedMeanwhile = 1000;
Result<void> writeUnlessChanged(const QString &path, const QByteArray &data, const std::function<bool()> &unchanged,
    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Whether a read goes through a link: the program's own files are never links, while folders of
// other programs' data may link to the user's files (never to a pipe or a device).
enum class Links { Refuse, FollowToRegularFile };

// Reads a whole file that must be a regular file of at most `maximumBytes`: a pipe, a device
// or a folder in its place is refused without being opened for reading, so it can never block.
Result<QByteArray> readRegularFile(const QString &path, qint64 maximumBytes, Links links = Links::Refuse);

// A free name "<path>.damaged-<timestamp>" for keeping what could not be read.
QString asidePath(const QString &path);

// Makes a write over the process's file-size limit fail with an error the caller reports,
// instead of the signal that would end the program. Called once at start-up.
void reportFileSizeLimitAsError();

// Moves a file that could not be read out of the way as "<path>.damaged-<timestamp>",
// answering the new path.
Result<QString> moveAside(const QString &path, const QString &reason);

} // namespace AtomicFile
