/*
 * Turns the kernel's inotify events into Qt signals. setFolders brings the kernel's watches in
 * line with a wanted set and records them in m_watches by watch descriptor. The notifier then runs
 * handleEvents from the event loop, which looks each event's descriptor up there, drains what is
 * queued and tells each changed folder once. When inotify cannot be started, m_fd stays negative
 * and setFolders does nothing.
 */
#include "platform/FolderWatcher.h"

#include "platform/PlatformLog.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// IN_ONLYDIR is a flag for adding the watch, not an event: a path that is no folder then fails
// with ENOTDIR.
constexpr uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
    , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0) {
        qCWarning(lcPlatform) << "no folder watch:" << std::strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::handleEvents);
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::setFolders(const QStringList &folders)
{
    if (m_fd < 0)
        return;
    // With B and C watched and A and B wanted, C's watch is removed, B's stays untouched and A's
    // is added. Duplicates in the list collapse here.
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (!wanted.contains(it.value())) {
            ::inotify_rm_watch(m_fd, it.key());
            // Removing a watch makes the kernel queue an IN_IGNORED for it; with the entry gone,
            // handleEvents skips that event.
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    const QList<QString> watched = m_watches.values();
    const QSet<QString> have(watched.cbegin(), watched.cend());
    for (const QString &folder : wanted) {
        if (have.contains(folder))
            continue;
        const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), FolderEvents);
        if (watch < 0) {
            // A folder that does not exist is passed over quietly. Having no entry in m_watches,
            // it is tried again at the next call.
            if (errno != ENOENT && errno != ENOTDIR)
                qCWarning(lcPlatform) << "folder not watched:" << folder << std::strerror(errno);
            continue;
        }
        // The same folder under two names shares one watch.
        m_watches.insert(watch, folder);
    }
}

void FolderWatcher::handleEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    QSet<QString> changed;
    QHash<QString, QSet<QString>> names;
    bool lost = false;
    for (;;) {
        // The descriptor does not block, so once the queue is empty read fails and the loop ends.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Events vary in size: len counts the name with its padding, so a 16-byte header with
            // a len of 16 moves on by 32. Done before any continue, which would otherwise loop on
            // the same event.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // More events came than the kernel queues: any folder may have changed unseen.
                lost = true;
                continue;
            }
            const auto it = m_watches.constFind(event->wd);
            if (it == m_watches.cend())
                continue;
            changed.insert(it.value());
            if (event->len > 0)
                names[it.value()].insert(QFile::decodeName(event->name));
            // The folder went away (or was moved): its watch ended with it.
            if (event->mask & IN_IGNORED)
                m_watches.remove(event->wd);
        }
    }
    if (lost) {
        qCWarning(lcPlatform) << "folder events were lost: the kernel's queue of them was full";
        for (const QString &folder : std::as_const(m_watches))
            changed.insert(folder);
    }
    for (const QString &folder : std::as_const(changed)) {
        Q_EMIT folderChanged(folder);
        const QSet<QString> entries = names.value(folder);
        if (!entries.isEmpty())
            Q_EMIT entriesChanged(folder, QStringList(entries.cbegin(), entries.cend()));
    }
    if (lost)
        Q_EMIT eventsLost();
}
