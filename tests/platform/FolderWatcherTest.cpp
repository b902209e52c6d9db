#include "platform/FolderWatcher.h"
#include "support/FolderEventFlood.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class FolderWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // More changes at once than the kernel queues events for: the change of a second folder
    // that came after them is told too, as a change of every watched folder.
    void aFullEventQueueTellsEveryFolder()
    {
        QTemporaryDir dir;
        const QString busy = dir.filePath(u"busy"_qs);
        const QString quiet = dir.filePath(u"quiet"_qs);
        QVERIFY(QDir().mkpath(busy) && QDir().mkpath(quiet));
        FolderWatcher watcher;
        watcher.setFolders({ busy, quiet });
        QSignalSpy changed(&watcher, &FolderWatcher::folderChanged);
        QSignalSpy lost(&watcher, &FolderWatcher::eventsLost);

        QVERIFY(floodFolderEvents(busy, [](int i) { return std::pair<QString, QByteArray>(QString::number(i), "x"); }));
        QFile late(quiet + u"/late"_qs);
        QVERIFY(late.open(QIODevice::WriteOnly));
        late.close();

        const auto told = [&changed](const QString &folder) {
            return std::any_of(changed.cbegin(), changed.cend(),
                [&folder](const QList<QVariant> &signal) { return signal.at(0).toString() == folder; });
        };
        QTRY_VERIFY(told(quiet));
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_GUILESS_MAIN(FolderWatcherTest)
#include "FolderWatcherTest.moc"
