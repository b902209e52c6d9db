#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the record sync asks of the desktop's file-sync service. No such service is part of this
// system: the container is a plain folder that some sync tool (or none) keeps in step with other
// computers, and the answers here are what can be told from the files themselves.
namespace Ubiquity {

// The application's sync container: none on this system, so the record sync never syncs. The
// look-up may block (a mounted folder), so it is made off the main thread.
QString defaultContainerFolder();

// The signed-in identity of the sync service. There is none to ask: it stays unset.
std::optional<QByteArray> identityToken();

enum class DownloadingStatus {
    NotDownloaded, // a placeholder, or a file a sync tool is still bringing in
    Downloaded, // whole, but not the latest the service knows of (never answered here)
    Current,
};

// A zero-length file is a placeholder (sync tools make the name before the contents arrive),
// and a file is still being written while `beingWritten` holds it (see writtenFileName()).
// Anything else that is a regular file is current; a file that is not there is not downloaded.
DownloadingStatus downloadingStatus(const QString &path, bool beingWritten);

// The name of the file that `temporaryName` is the unfinished copy of, when it is one of the
// temporary names sync tools write before they rename the finished file into place
// (".syncthing.<name>.tmp", "~syncthing~<name>.tmp", ".<name>.~<tag>", ".unison.<name>.<tag>.unison.tmp",
// "<name>.part", "<name>.partial", and ".<name>.<tag>" as rsync and this
// program's own atomic writes make them); nothing for any other name.
std::optional<QString> writtenFileName(const QString &temporaryName);

} // namespace Ubiquity
