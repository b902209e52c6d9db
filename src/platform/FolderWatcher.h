#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// Watches folders, not the files in them: one inotify watch per folder tells when an entry is
// made, removed, renamed or written in place (which a folder watch of QFileSystemWatcher misses),
// so a folder of any number of files costs one watch.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these folders from now on; those that cannot be watched are left out.
    void setFolders(const QStringList &folders);
    QStringList folders() const { return m_watches.values(); }

Q_SIGNALS:
    // Something in the folder, or the folder itself, changed.
    void folderChanged(const QString &folder);
    // The entries of the folder that were made, removed, renamed or written, by name (sent after
    // folderChanged, once per batch of events); an event of the folder itself adds no name.
    void entriesChanged(const QString &folder, const QStringList &names);
    // Events were lost (the kernel's queue of them overflowed): every watched folder was just
    // told as changed, and entriesChanged named only some of the entries that changed.
    void eventsLost();

private:
    void handleEvents();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_watches;
};
