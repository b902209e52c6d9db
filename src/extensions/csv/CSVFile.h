#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A CSV file as the extension appends lines to it, live or on a report export: the bytes that
// are there stay as they are, and new lines go after them in the file's own encoding and line
// end; a new file's lines are joined by carriage returns.
namespace CSVFile {

// The largest file appended to; anything larger is not one of the extension's files.
constexpr qint64 MaximumFileBytes = 512 * 1024 * 1024;

struct Contents {
    bool exists = false;
    QByteArray bytes;
    // What the file is written in (for a new file: what it will be written in).
    qint64 encoding = 0;
    // Its lines without their ends; a line break inside a quoted field starts a line too, as
    // the line numbers of the links count them.
    QStringList lines;
    QString lineEnd = QStringLiteral("\r");
    bool endsWithLineEnd = false;
};

// The file at `path` as it is; a file that is not there is new and takes `encoding`. A link is
// refused with a text that says how to mend it.
Result<Contents> read(const QString &path, qint64 encoding);

// The text that puts `lines` after the file's last line.
QString appendedText(const Contents &file, const QStringList &lines);

// Writes the file's bytes followed by `text` in the file's encoding (after its byte-order mark
// when the file held nothing and TextEncoding::marksNewFile), atomically and keeping its
// extended attributes, then adds the tags of `tagLine` (split at ",") to its tag attribute. The
// caller has checked that the encoding holds the text.
Result<void> append(const QString &path, const Contents &file, const QString &text, const QString &tagLine);

// Why no file of `bytes` can be written in `folder` now, when the cause lies with the folder, its
// disk or the session rather than with one file (a full or read-only disk, a folder it may not
// write in, the session's file-size limit); nothing otherwise.
std::optional<QString> folderTrouble(const QString &folder, qint64 bytes);

} // namespace CSVFile
