#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A pid that no process has: one of a child that has ended.
qint64 endedPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}
} // namespace

class InstanceLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"Vorlo.lock"_qs);
    }

    // What may be found where the lock file belongs when no process holds it: nothing keeps the
    // lock from being taken, and what names no holder is kept aside as it was.
    void leftOverFilesNeverKeepTheLockFromBeingTaken_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("nothing") << u"nothing"_qs << false;
        QTest::newRow("empty, as a power loss leaves it") << u"empty"_qs << true;
        QTest::newRow("overwritten") << u"garbage"_qs << true;
        QTest::newRow("a folder") << u"folder"_qs << true;
        QTest::newRow("a dangling link") << u"dangling"_qs << true;
        QTest::newRow("a link to a file") << u"link"_qs << true;
        QTest::newRow("a pipe") << u"pipe"_qs << true;
        QTest::newRow("a record of another host") << u"other-host"_qs << false;
        QTest::newRow("a record of an ended process") << u"ended"_qs << false;
    }

    void leftOverFilesNeverKeepTheLockFromBeingTaken()
    {
        QFETCH(QString, left);
        QFETCH(bool, setAside);
        const QString target = m_dir->filePath(u"elsewhere"_qs);
        const QByteArray garbage = QByteArray("\x8f\x01 not a record\n", 17).repeated(20);
        const QByteArray pid = QByteArray::number(endedPid());
        const QByteArray name = QFile::encodeName(m_path);
        if (left == u"empty")
            QVERIFY(write(m_path, {}));
        else if (left == u"garbage")
            QVERIFY(write(m_path, garbage));
        else if (left == u"folder")
            QVERIFY(QDir().mkpath(m_path + u"/inside"_qs));
        else if (left == u"dangling")
            QVERIFY(QFile::link(target, m_path));
        else if (left == u"link")
            QVERIFY(write(target, "kept") && QFile::link(target, m_path));
        else if (left == u"pipe")
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (left == u"other-host")
            QVERIFY(write(m_path, QByteArray::number(qint64(::getpid())) + "\nvorlo\nsomewhere-else.example\n"));
        else if (left == u"ended")
            QVERIFY(write(m_path, pid + "\nvorlo\nhere\n"));

        InstanceLock lock(m_path);
        QCOMPARE(lock.tryLock(), InstanceLock::Outcome::Locked);
        QCOMPARE(InstanceLock::parseRecord(contents(m_path))->pid, qint64(::getpid()));
        QVERIFY(!QFileInfo(m_path).isSymLink());
        QCOMPARE(lock.setAside().size(), setAside ? 1 : 0);
        if (setAside) {
            const QString aside = lock.setAside().first().path;
            QVERIFY2(aside.startsWith(m_path + u".damaged-"_qs), qPrintable(aside));
            QVERIFY(!lock.setAside().first().reason.isEmpty());
            struct stat status { };
            QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &status), 0);
            if (left == u"empty")
                QVERIFY(S_ISREG(status.st_mode) && status.st_size == 0);
            else if (left == u"garbage")
                QCOMPARE(contents(aside), garbage);
            else if (left == u"folder")
                QVERIFY(QFileInfo(aside + u"/inside"_qs).isDir());
            else if (left == u"pipe")
                QVERIFY(S_ISFIFO(status.st_mode));
            else
                QVERIFY(S_ISLNK(status.st_mode));
        }
        // What a link led to is neither made nor written.
        if (left == u"dangling")
            QVERIFY(!QFileInfo::exists(target));
        if (left == u"link")
            QCOMPARE(contents(target), QByteArray("kept"));
        if (left == u"ended")
            QCOMPARE(lock.staleRecord()->pid, pid.toLongLong());
        if (left == u"other-host")
            QCOMPARE(lock.staleRecord()->host, u"somewhere-else.example"_qs);

        lock.unlock();
        QVERIFY(!QFileInfo::exists(m_path));
    }

    // While one holds the lock, another is refused and learns the holder; once it lets go, the
    // other takes it.
    void aHeldLockIsRefusedUntilItIsReleased()
    {
        InstanceLock first(m_path);
        QCOMPARE(first.tryLock(), InstanceLock::Outcome::Locked);
        const QByteArray record = contents(m_path);
        InstanceLock second(m_path);
        QCOMPARE(second.tryLock(), InstanceLock::Outcome::HeldElsewhere);
        QCOMPARE(second.holder().pid, qint64(::getpid()));
        QCOMPARE(contents(m_path), record);
        QVERIFY(second.setAside().isEmpty());
        first.unlock();
        QCOMPARE(second.tryLock(), InstanceLock::Outcome::Locked);
        InstanceLock third(m_path);
        QCOMPARE(third.tryLock(), InstanceLock::Outcome::HeldElsewhere);
    }

    // A disk too full for the record: the lock still holds, and its empty file is no holder's
    // record that a later start would have to trust.
    void aRecordThatCannotBeWrittenStillLocks()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved {};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit capped = saved;
        capped.rlim_cur = 0;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &capped) == 0);
        InstanceLock first(m_path);
        const InstanceLock::Outcome outcome = first.tryLock();
        QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);
        QCOMPARE(outcome, InstanceLock::Outcome::Locked);
        QVERIFY(first.recordError() != 0);
        QCOMPARE(QFileInfo(m_path).size(), 0);
        InstanceLock second(m_path);
        QCOMPARE(second.tryLock(), InstanceLock::Outcome::HeldElsewhere);
        // The system still knows who holds it.
        QCOMPARE(second.holder().pid, qint64(::getpid()));
        QVERIFY(second.setAside().isEmpty());
    }

    // A start at the same moment holds the lock before its record is written: the one refused
    // names it all the same.
    void aHolderThatHasWrittenNoRecordIsNamed()
    {
        const int held = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        InstanceLock second(m_path);
        QCOMPARE(second.tryLock(), InstanceLock::Outcome::HeldElsewhere);
        QCOMPARE(second.holder().pid, qint64(::getpid()));
        QVERIFY(second.setAside().isEmpty());
        ::close(held);
        QCOMPARE(second.tryLock(), InstanceLock::Outcome::Locked);
    }

    // A lock file this user may not open, as a start through sudo with the user's HOME leaves it
    // (root's, mode 600): in the user's folder, unless a process holds it, it is set aside and the
    // lock taken; while one holds it, that process is named. In a folder of another user's it is
    // that user's lock, and the start fails as before. The start runs as another user than the
    // file's owner.
    void aLockFileThisUserCannotOpen_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("ownFolder");
        QTest::newRow("left behind") << false << true;
        QTest::newRow("held by a running process") << true << true;
        QTest::newRow("in a folder of another user's") << false << false;
    }

    void aLockFileThisUserCannotOpen()
    {
        QFETCH(bool, held);
        QFETCH(bool, ownFolder);
        if (::geteuid() != 0)
            QSKIP("needs root, to leave a file that another user cannot open");
        const uid_t user = 65534; // nobody
        const QString folder = m_dir->filePath(u"user"_qs);
        const QString path = folder + u"/Vorlo.lock"_qs;
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        if (ownFolder)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), user, user), 0);
        else
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QByteArray record = QByteArray::number(endedPid()) + "\nvorlo\nhere\n";
        QVERIFY(write(path, record));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        if (held)
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);

        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            ::close(holder); // the lock stays with the parent's descriptor
            qint64 result[4] = { -1, 0, 0, 0 };
            if (::setgid(user) == 0 && ::setuid(user) == 0) {
                InstanceLock lock(path);
                result[0] = qint64(lock.tryLock());
                result[1] = lock.holder().pid;
                result[2] = lock.setAside().size();
                result[3]
                    = InstanceLock::parseRecord(contents(path)).value_or(InstanceLock::Record {}).pid == ::getpid();
            }
            [[maybe_unused]] const ssize_t n = ::write(report[1], result, sizeof result);
            ::_exit(0);
        }
        ::close(report[1]);
        qint64 result[4] = { -2, 0, 0, 0 };
        QCOMPARE(::read(report[0], result, sizeof result), ssize_t(sizeof result));
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(holder);

        if (!ownFolder) {
            QCOMPARE(result[0], qint64(InstanceLock::Outcome::Failed));
            QCOMPARE(result[2], 0);
            QCOMPARE(contents(path), record);
        } else if (held) {
            QCOMPARE(result[0], qint64(InstanceLock::Outcome::HeldElsewhere));
            QCOMPARE(result[1], qint64(::getpid()));
            QCOMPARE(result[2], 0);
            QCOMPARE(contents(path), record);
        } else {
            QCOMPARE(result[0], qint64(InstanceLock::Outcome::Locked));
            QCOMPARE(result[2], 1);
            QCOMPARE(result[3], 1);
            const QStringList aside = QDir(folder).entryList({ u"Vorlo.lock.damaged-*"_qs }, QDir::Files);
            QCOMPARE(aside.size(), 1);
            QCOMPARE(contents(folder + u'/' + aside.first()), record);
        }
    }

    // A folder where nothing can be made: the failure and its errno.
    void aFolderThatCannotHoldTheLockFails()
    {
        InstanceLock lock(m_dir->filePath(u"missing/Vorlo.lock"_qs));
        QCOMPARE(lock.tryLock(), InstanceLock::Outcome::Failed);
        QCOMPARE(lock.error().nativeCode, ENOENT);
        QVERIFY(!lock.error().failureReason.isEmpty());
        QVERIFY(!lock.isLocked());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "InstanceLockTest.moc"
