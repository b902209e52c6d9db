#pragma once

#include "platform/FileCoordinator.h"
#include "platform/Result.h"
#include "store/SyncLedger.h"
#include "store/SyncPackage.h"

#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The record sync's work on the files of its package: finding or making the package, listing
// it, reading record files and writing them. The package is other programs' data (a sync tool
// brings files in from other computers), so only regular files of the four record extensions
// are read, each within a size bound, and a listing is bounded in entries, depth and time.
// Runs on the record sync's worker thread, one call at a time; nothing here touches the store.
struct SyncPackageLimits {
    qint64 maximumFileBytes = 1024 * 1024;
    int maximumEntries = 4'000'000; // entries a listing looks at
    int maximumDepth = 16; // subfolders
    int listingSeconds = 300;
    int lockTimeoutMs = 10'000; // to wait for another process's lock
};

class SyncPackageFiles {
public:
    using Limits = SyncPackageLimits;

    explicit SyncPackageFiles(const QString &ledgerPath, Limits limits = {});

    enum class StoreAge { Existed, New };
    struct Package {
        QString path;
        bool created = false; // made by this call
        bool ledgerWasEmpty = true; // this computer has not synced with this package before
    };
    // Finds the folder "Data" in the container, or makes it. A container that is not a folder,
    // or a "Data" that is not a folder (a link is not followed), gives no package.
    Result<Package> preparePackage(const QString &container, StoreAge age);

    // One record file to read: its name and its folder (shared by the items of one folder, so
    // that a listing of a million files stays small).
    struct Item {
        SyncPackage::FileName name;
        QString folder;

        QString path() const { return folder + u'/' + name.fileName(); }
    };

    struct Listing {
        // Every entry was looked at; only then do files that went count as gone.
        bool complete = false;
        // Named in the ledger and no longer in the package.
        std::vector<SyncPackage::FileName> gone;
        // Files changed after the last import pass, entity by entity in SyncPackage::Entities' order.
        QList<Item> toRead;
        int present = 0;
    };
    // Lists every regular, visible file of the package and its visible subfolders (a record
    // file in a subfolder is written there from then on). A file
    // counts as changed when its contents or its entry changed after `lastValidation` (a sync
    // tool keeps the sender's modification time, so a file that arrives later carries an older
    // one; its entry's change time is when it arrived here).
    Listing list(const QDateTime &lastValidation);

    enum class Outcome {
        Read,
        NotDownloaded, // a placeholder or a file still being written: left for a later notice or pass
        Vanished, // gone since it was listed or noticed
        Damaged, // not a regular file, too large, or not a property-list dictionary: skipped
        OwnWrite, // what this program last wrote there itself
        Unavailable, // the package could not be locked for reading
    };
    struct ReadItem {
        QString buid;
        int entity = 0;
        Outcome outcome = Outcome::Damaged;
        QVariantMap dict;
    };
    QList<ReadItem> read(const QList<Item> &items);

    // The record files among the names a change notice of the package folder gave; the
    // temporary names among them tell which files a sync tool is still writing.
    QList<Item> noticedItems(const QStringList &names);

    struct WriteItem {
        QString buid;
        int entity = 0;
        QVariantMap dict;
        bool defunct = false;
        // The keys this version writes for the entity: a stored key outside them was written by
        // another version and is kept.
        QStringList syncedKeys;
    };
    struct WriteOutcome {
        QStringList written; // file names
        int unchanged = 0;
        QList<int> failed; // indexes into the items, to try again
        bool packageGone = false;
    };
    WriteOutcome write(const QList<WriteItem> &items);

    // Makes a running listing or read stop early (the program is ending).
    void cancel() { m_cancelled = true; }

    // Called with a record file's path when its new contents are ready, just before they
    // replace what was read there; for tests, to play a sync tool that delivers a copy then.
    void setBeforeReplace(std::function<void(const QString &path)> hook) { m_beforeReplace = std::move(hook); }

    QString packagePath() const { return m_package; }

private:
    bool isBeingWritten(const QString &path);
    // Writes `data` at `path` unless `stillAsRead` finds it changed just before the rename.
    enum class Replaced { Done, Changed, Failed };
    Replaced replace(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions,
        const std::function<bool()> &stillAsRead);

    Limits m_limits;
    QString m_package;
    SyncLedger m_ledger;
    std::optional<FileCoordinator> m_coordinator;
    // Record file path -> the temporary file a sync tool is writing it through.
    QHash<QString, QString> m_beingWritten;
    // Record file name -> digest of what this program last wrote there.
    QHash<QString, QByteArray> m_ownWrites;
    // Record file name -> the subfolder of the package it was found in; a record is written
    // back where it is, so that it keeps one file. Files at the top are not named here.
    QHash<QString, QString> m_foundIn;
    std::atomic<bool> m_cancelled = false;
    std::function<void(const QString &)> m_beforeReplace;
};
