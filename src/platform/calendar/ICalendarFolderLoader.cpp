#include "platform/calendar/ICalendarFolderLoader.h"

#include "platform/AtomicFile.h"
#include "platform/FreedMemory.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ICalendarFolderLoader {

namespace {

const QString DisplayNameFile = QStringLiteral("displayname");
const QString ColorFile = QStringLiteral("color");

QString tr(const char *text)
{
    return QCoreApplication::translate("ICalendarFolderStore", text);
}

// A folder without any write bit counts as read-only also for a user who could write anyway.
bool isWritable(const QFileInfo &info)
{
    return info.isWritable()
        && (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Whether a name read from a folder is the same name again once made text: one that is no UTF-8
// text is not, and a path made of its text names no file.
bool isDecodable(const char *name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

// The ".ics" entries of a calendar folder that are not folders, as paths in the order of their
// names: listed without a look at each (what is no regular file is named when it is read).
// Those whose names are no text go to `undecodable`, as the paths their text makes.
QStringList itemFiles(const QString &folder, QStringList &undecodable)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const QString prefix = folder + u'/';
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name.size() > 4 && name.endsWith(u".ics", Qt::CaseInsensitive) && !name.startsWith(u'.')) {
            if (isDecodable(entry->d_name))
                names.append(name);
            else
                undecodable.append(prefix + name);
        }
    }
    ::closedir(dir);
    names.sort();
    undecodable.sort();
    // Each path made at its size: it is held as long as its file is.
    for (QString &name : names)
        name = prefix + name;
    return names;
}

class Reader {
public:
    explicit Reader(const Request &request)
        : m_request(request)
    {
    }

    Reading run()
    {
        for (const QString &root : m_request.roots) {
            if (cancelled())
                break;
            readRoot(root);
        }
        m_result.cancelled = cancelled();
        if (!m_result.cancelled) {
            for (auto it = m_request.known.cbegin(); it != m_request.known.cend(); ++it) {
                if (!m_seen.contains(it.key()))
                    m_result.removed.append(it.key());
            }
        }
        return std::move(m_result);
    }

private:
    bool cancelled() const { return m_request.cancelled && m_request.cancelled->load(); }

    void skip(const QString &path, const QString &reason) { m_result.skipped.append({ path, reason }); }

    QString readText(const QString &path)
    {
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return {};
        const Result<QByteArray> bytes
            = AtomicFile::readRegularFile(path, MaximumMetadataBytes, AtomicFile::Links::FollowToRegularFile);
        if (!bytes) {
            skip(path, bytes.error().failureReason);
            return {};
        }
        return QString::fromUtf8(bytes->left(4096)).trimmed();
    }

    // A calendar folder or file of the root whose name is no text: named with the calendar's
    // title, read through the name's own bytes, so that the user knows which one to rename.
    void skipUndecodable(const QString &root)
    {
        for (const UndecodableCalendar &calendar : undecodableCalendars(root)) {
            if (calendar.title.isEmpty())
                skip(calendar.path, tr("Its name is not UTF-8 text; rename it to have it read."));
            else
                skip(calendar.path,
                    tr("Its name is not UTF-8 text; rename it to have the calendar “%1” read.").arg(calendar.title));
        }
    }

    void readRoot(const QString &root)
    {
        const QDir dir(root);
        if (!dir.exists())
            return;
        m_result.folders.append(root);
        CalendarSourceInfo source;
        source.identifier = hashed(root);
        source.title = readText(dir.filePath(DisplayNameFile));
        if (source.title.isEmpty())
            source.title = QFileInfo(root).fileName();
        m_result.sources.append(source);
        // Pipes and devices are listed too, so that they are named when they are left out.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        skipUndecodable(root);
        int calendars = 0;
        for (const QFileInfo &entry : entries) {
            // Named above: its path names no file.
            if (!entry.exists() && !entry.isSymLink())
                continue;
            if (cancelled())
                return;
            Calendar calendar;
            calendar.path = entry.absoluteFilePath();
            calendar.info.identifier = hashed(calendar.path);
            calendar.info.sourceIdentifier = source.identifier;
            calendar.info.sourceTitle = source.title;
            QStringList files;
            if (entry.isDir()) {
                const QDir calendarDir(calendar.path);
                calendar.info.title = readText(calendarDir.filePath(DisplayNameFile));
                if (calendar.info.title.isEmpty())
                    calendar.info.title = entry.fileName();
                const QColor color(readText(calendarDir.filePath(ColorFile)));
                calendar.info.color = color.isValid() ? color : QColor();
                calendar.info.allowsContentModifications = isWritable(entry);
                QStringList undecodable;
                files = itemFiles(calendar.path, undecodable);
                for (const QString &path : std::as_const(undecodable))
                    skip(path, tr("Its name is not UTF-8 text; rename it to have it read."));
            } else if (entry.suffix().compare(u"ics", Qt::CaseInsensitive) == 0) {
                if (!entry.isFile()) {
                    skip(calendar.path, tr("It is not a regular file."));
                    continue;
                }
                calendar.singleFile = true;
                calendar.info.title = entry.completeBaseName();
                calendar.info.allowsContentModifications = isWritable(entry) && isWritable(QFileInfo(root));
                files.append(calendar.path);
            } else {
                continue;
            }
            if (++calendars > MaximumCalendars) {
                skip(calendar.path, tr("The folder holds more than %1 calendars.").arg(MaximumCalendars));
                continue;
            }
            if (entry.isDir())
                m_result.folders.append(calendar.path);
            for (const QString &path : std::as_const(files)) {
                if (cancelled())
                    return;
                readFile(path, calendar.info.identifier);
            }
            m_result.calendars.append(calendar);
        }
    }

    void readFile(const QString &path, const QString &calendarIdentifier)
    {
        m_seen.insert(path);
        File file;
        file.path = path;
        file.calendarIdentifier = calendarIdentifier;
        file.stamp = stampOf(path);
        const auto known = m_request.known.constFind(path);
        if (known != m_request.known.cend() && known->stamp == file.stamp && file.stamp.size >= 0) {
            // The same as before: nothing to hand over.
            m_total += file.stamp.size;
            m_items += known->items;
            ++m_count;
            return;
        }
        Result<QByteArray> bytes = Error::make(ErrorDomain::File, 0, {},
            tr("The calendar folders hold more than %1 files or %2 MB in all.")
                .arg(MaximumFiles)
                .arg(MaximumTotalBytes / (1024 * 1024)));
        if (++m_count <= MaximumFiles && m_total < MaximumTotalBytes)
            bytes = AtomicFile::readRegularFile(
                path, std::min(MaximumFileBytes, MaximumTotalBytes - m_total), AtomicFile::Links::FollowToRegularFile);
        if (!bytes) {
            skip(path, bytes.error().failureReason);
            file.state = File::State::Unreadable;
            m_result.files.push_back(std::move(file));
            return;
        }
        m_total += bytes->size();
        file.fingerprint = fingerprintOf(*bytes);
        if (known != m_request.known.cend() && known->fingerprint == file.fingerprint) {
            m_items += known->items;
            m_result.files.push_back(std::move(file));
            return;
        }
        ExpansionBudget budget(FileSteps, FileMilliseconds);
        Result<ICalendarIndex> index = ICalendarDocument::indexOf(
            *bytes, budget, std::max(0, m_request.maximumItems - int(m_items)), m_request.cancelled.get());
        if (!index) {
            using ReadError = ICalendarDocument::ReadError;
            if (index.error().code == int(ReadError::Cancelled))
                return;
            skip(path,
                index.error().code == int(ReadError::TooManyItems)
                    ? tr("The calendar folders hold more than %1 events and to-dos in all.").arg(m_request.maximumItems)
                    : index.error().failureReason);
            file.state = File::State::Unreadable;
            m_result.files.push_back(std::move(file));
            return;
        }
        file.index = std::move(index).value();
        m_items += file.index.itemCount();
        file.identifiers.reserve(file.index.itemCount());
        for (const QString &uid : file.index.uids())
            file.identifiers.append(localIdentifier(calendarIdentifier, uid));
        // On the worker, so that the store hands the events out as they are held at no cost.
        file.index.identify(calendarIdentifier, file.identifiers);
        file.state = File::State::Read;
        m_result.files.push_back(std::move(file));
    }

    const Request &m_request;
    Reading m_result;
    QSet<QString> m_seen;
    qint64 m_total = 0;
    int m_count = 0;
    qint64 m_items = 0;
};

} // namespace

Reading load(const Request &request)
{
    Reading reading = Reader(request).run();
    // What the listing and the reading took goes back to the system at once, not only when
    // this thread's arena is used again: a change of one file should not grow the program.
    giveBackFreedMemory();
    return reading;
}

QList<UndecodableCalendar> undecodableCalendars(const QString &root)
{
    QList<UndecodableCalendar> found;
    const QByteArray rootName = QFile::encodeName(root);
    DIR *dir = ::opendir(rootName.constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        if (isDecodable(entry->d_name))
            continue;
        const QByteArray name(entry->d_name);
        const QByteArray path = rootName + '/' + name;
        struct stat status { };
        if (::stat(path.constData(), &status) != 0)
            continue;
        UndecodableCalendar calendar;
        calendar.path = QFile::decodeName(path);
        if (S_ISDIR(status.st_mode)) {
            // Its title, read as any title is: a regular file of bounded size, and a pipe or a
            // device is never opened.
            const QByteArray titlePath = path + '/' + QFile::encodeName(DisplayNameFile);
            struct stat titleStatus { };
            const int fd = ::stat(titlePath.constData(), &titleStatus) == 0 && S_ISREG(titleStatus.st_mode)
                ? ::open(titlePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                : -1;
            if (fd >= 0 && ::fstat(fd, &titleStatus) == 0 && S_ISREG(titleStatus.st_mode)) {
                QByteArray title(4096, Qt::Uninitialized);
                const ssize_t read = ::read(fd, title.data(), size_t(title.size()));
                calendar.title = QString::fromUtf8(title.left(std::max<ssize_t>(read, 0))).trimmed();
            }
            if (fd >= 0)
                ::close(fd);
        } else if (!name.toLower().endsWith(".ics")) {
            continue;
        }
        found.append(calendar);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
        [](const UndecodableCalendar &a, const UndecodableCalendar &b) { return a.path < b.path; });
    return found;
}

FileStamp stampOf(const QString &path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    FileStamp stamp;
    stamp.size = S_ISREG(status.st_mode) ? qint64(status.st_size) : -1;
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.inode = status.st_ino;
    stamp.device = status.st_dev;
    return stamp;
}

QByteArray fingerprintOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QString hashed(const QString &text, int length)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(length));
}

QString localIdentifier(const QString &calendarIdentifier, const QString &uid)
{
    return calendarIdentifier + u'-' + hashed(uid, 20);
}

} // namespace ICalendarFolderLoader
