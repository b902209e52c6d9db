#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class AtomicFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAndReplaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sub/folder/file.txt"_qs);
        QVERIFY(AtomicFile::write(path, "first"));
        QVERIFY(AtomicFile::write(path, "second", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), QByteArray("second"));
        QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QDir(dir.filePath(u"sub/folder"_qs)).entryList(QDir::Files).size(), 1);
    }

    // A file-size limit makes write() come up short, as a full disk does: the old file stays.
    void shortWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"data.plist"_qs);
        QVERIFY(AtomicFile::write(path, "intact"));

        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 4096;
        signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        auto result = AtomicFile::write(path, QByteArray(64 * 1024, 'x'));
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(!result);
        QVERIFY(!result.error().description.isEmpty());
        QCOMPARE(readAll(path), QByteArray("intact"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"data.plist"_qs});
    }

    void movesDamagedFilesAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Vorlo.plist"_qs);
        QVERIFY(AtomicFile::write(path, "junk"));
        auto first = AtomicFile::moveAside(path, u"test"_qs);
        QVERIFY(first);
        QVERIFY(AtomicFile::write(path, "junk again"));
        auto second = AtomicFile::moveAside(path, u"test"_qs);
        QVERIFY(second);
        QVERIFY(first.value() != second.value());
        QCOMPARE(readAll(second.value()), QByteArray("junk again"));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "AtomicFileTest.moc"
