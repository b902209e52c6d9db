/*
 * Checks that FileCoordinator's lock on a folder is shared between readers and exclusive for
 * writers, both between two coordinators in one process and against another process. A granted
 * coordinate() call returns an Access that holds the lock for as long as it lives, so the cases
 * control the lock through that object's lifetime or the other process's.
 */
#include "platform/FileCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using Mode = FileCoordinator::Mode;

class FileCoordinatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locksOfOneFolder_data()
    {
        QTest::addColumn<Mode>("held");
        QTest::addColumn<Mode>("asked");
        QTest::addColumn<bool>("granted");
        QTest::newRow("readers share") << Mode::Reading << Mode::Reading << true;
        QTest::newRow("a writer waits for a reader") << Mode::Reading << Mode::Writing << false;
        QTest::newRow("a reader waits for a writer") << Mode::Writing << Mode::Reading << false;
        QTest::newRow("a writer waits for a writer") << Mode::Writing << Mode::Writing << false;
    }
    void locksOfOneFolder()
    {
        QFETCH(Mode, held);
        QFETCH(Mode, asked);
        QFETCH(bool, granted);
        QTemporaryDir dir;
        const FileCoordinator first(dir.path());
        // Two coordinators on one folder in the same process must still exclude each other, so the
        // lock cannot be one that belongs to the process as a whole.
        const FileCoordinator second(dir.path());
        // Wrapped in an optional so that reset() can end the access, and with it the lock, in the
        // middle of the test.
        auto holding = std::make_optional(first.coordinate(held, 0));
        QVERIFY(holding->hasValue());

        const Result<FileCoordinator::Access> waited = second.coordinate(asked, 20);
        QCOMPARE(waited.hasValue(), granted);
        if (!granted)
            QCOMPARE(waited.error().nativeCode, EWOULDBLOCK);

        holding.reset();
        // With the first access gone, every row is granted without waiting. In the readers' row
        // the access in waited is still held, but a second reading lock goes with it.
        QVERIFY(second.coordinate(asked, 0).hasValue());
    }

    // The lock holds between processes, and goes with the process that held it.
    void anotherProcessHoldsTheLock()
    {
        QTemporaryDir dir;
        QProcess other;
        // flock takes the exclusive lock before it runs the command, so "held" on the output
        // proves the lock is in place. The shell then blocks in read and keeps it.
        other.start(u"flock"_qs,
            { u"-x"_qs, dir.filePath(FileCoordinator::LockFileName), u"-c"_qs, u"echo held; read line"_qs });
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForReadyRead(30'000));
        QCOMPARE(other.readAllStandardOutput(), QByteArray("held\n"));

        const FileCoordinator coordinator(dir.path());
        QVERIFY(!coordinator.coordinate(Mode::Writing, 50).hasValue());
        // Closing its input ends the read, then the shell and flock, and the kernel drops the lock
        // with them.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30'000));
        QVERIFY(coordinator.coordinate(Mode::Writing, 0).hasValue());
    }

    void aLinkIsNoLockFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"target"_qs);
        // The link dangles on purpose: opening it with creation allowed would make the target,
        // which the last check rules out.
        QVERIFY(QFile::link(target, dir.filePath(FileCoordinator::LockFileName)));
        QVERIFY(!FileCoordinator(dir.path()).coordinate(Mode::Writing, 0).hasValue());
        QVERIFY(!QFileInfo::exists(target));
    }
};

QTEST_GUILESS_MAIN(FileCoordinatorTest)
#include "FileCoordinatorTest.moc"
