/*
 * Exercises AtomicFile on real files in temporary folders and checks what is left on disk:
 * contents, permissions, links, extended attributes and stray files. The cases put a file in place
 * with AtomicFile::write(), do the step under test and look at the result through plain Qt or
 * system calls. They need no order among themselves, as each makes its own QTemporaryDir. One case
 * lowers the process-wide file-size limit and has to put it back for those after it.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with non-empty contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class AtomicFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesAndReplaces()
    {
        QTemporaryDir dir;
        // Neither sub nor folder exists yet, so the first write also has to make the parent
        // folders.
        const QString path = dir.filePath(u"sub/folder/file.txt"_qs);
        QVERIFY(AtomicFile::write(path, "first"));
        QVERIFY(AtomicFile::write(path, "second", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), QByteArray("second"));
        // Qt also reports the current user's rights, in the 0x0700 bits. Mode 0600 on one's own
        // file reads as 0x6600; the mask drops those bits and leaves 0x6000, owner read and write,
        // and would still show any group or other right.
        QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QDir(dir.filePath(u"sub/folder"_qs)).entryList(QDir::Files).size(), 1);
    }

    // A file-size limit makes write() come up short, as a full disk does: the old file stays.
    void shortWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"data.plist"_qs);
        QVERIFY(AtomicFile::write(path, "intact"));

        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without privileges.
        small.rlim_cur = 4096;
        // What the program does at start-up; without it the signal would end this test.
        AtomicFile::reportFileSizeLimitAsError();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // 65536 bytes against a limit of 4096: the data cannot fit, whatever file it is first
        // written to.
        auto result = AtomicFile::write(path, QByteArray(64 * 1024, 'x'));
        // Restored before any check, because a failing QVERIFY returns at once and would leave the
        // limit in force for later cases.
        setrlimit(RLIMIT_FSIZE, &old);

        QVERIFY(!result);
        QVERIFY(!result.error().description.isEmpty());
        QCOMPARE(readAll(path), QByteArray("intact"));
        // The one name left shows that no partly written file stays behind under another visible
        // name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"data.plist"_qs });
    }

    // A write replaces the name it was given: a link there is replaced by the new file, and the
    // file it pointed to (elsewhere, or no file at all) stays as it was.
    void writesReplaceALinkNotWhatItPointsTo_data()
    {
        QTest::addColumn<QString>("pointsTo");
        QTest::newRow("a file elsewhere") << u"elsewhere/theirs.txt"_qs;
        QTest::newRow("nothing") << u"elsewhere/missing.txt"_qs;
    }

    void writesReplaceALinkNotWhatItPointsTo()
    {
        QFETCH(QString, pointsTo);
        QTemporaryDir dir;
        const QString target = dir.filePath(pointsTo);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        // Taken from the row's path: only elsewhere/missing.txt contains "missing", so that row
        // leaves the link dangling.
        const bool existed = !pointsTo.contains(u"missing");
        if (existed)
            QVERIFY(AtomicFile::write(target, "theirs"));
        const QString path = dir.filePath(u"ours/file.txt"_qs);
        // QFile::link() makes no parent folders, so the link's folder must exist first.
        QVERIFY(QDir().mkpath(dir.filePath(u"ours"_qs)));
        QVERIFY(QFile::link(target, path));
        QVERIFY(AtomicFile::write(path, "ours"));
        // Needed besides the content check, since readAll() follows links and would also find
        // "ours" if the write had gone through to the target.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(path), QByteArray("ours"));
        QCOMPARE(QFileInfo::exists(target), existed);
        if (existed)
            QCOMPARE(readAll(target), QByteArray("theirs"));
        // Hidden is included so that a leftover temporary file with a leading dot would be seen
        // too.
        QCOMPARE(QDir(dir.filePath(u"ours"_qs)).entryList(QDir::Files | QDir::Hidden), QStringList { u"file.txt"_qs });
    }

    void onlyRegularFilesAreRead()
    {
        QTemporaryDir dir;
        const QString regular = dir.filePath(u"queue"_qs);
        QVERIFY(AtomicFile::write(regular, "entries"));
        QCOMPARE(AtomicFile::readRegularFile(regular, 100).value(), QByteArray("entries"));
        // "entries" has 7 bytes: a limit of 100 lets it through, while 3 makes the read fail
        // instead of returning a cut-off "ent".
        QVERIFY(!AtomicFile::readRegularFile(regular, 3));
        // A pipe would block the reader until someone writes; a folder reads as nothing.
        const QString pipe = dir.filePath(u"pipe"_qs);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!AtomicFile::readRegularFile(pipe, 100));
        QVERIFY(!AtomicFile::readRegularFile(dir.path(), 100));
        QVERIFY(!AtomicFile::readRegularFile(dir.filePath(u"missing"_qs), 100));
        QVERIFY(QFile::link(regular, dir.filePath(u"link"_qs)));
        // Without the follow argument a link is refused even when it leads to a regular file.
        QVERIFY(!AtomicFile::readRegularFile(dir.filePath(u"link"_qs), 100));
        // Other programs' folders: a link is followed only to a regular file.
        constexpr auto follow = AtomicFile::Links::FollowToRegularFile;
        QCOMPARE(AtomicFile::readRegularFile(dir.filePath(u"link"_qs), 100, follow).value(), QByteArray("entries"));
        QVERIFY(QFile::link(pipe, dir.filePath(u"to-pipe"_qs)));
        QVERIFY(QFile::link(u"/dev/zero"_qs, dir.filePath(u"to-zero"_qs)));
        // The limit of 1 GiB is far above what the other reads use, and /dev/zero never ends, so a
        // reader that did not look at the file type first would hang on the pipe or take in masses
        // of zeros.
        for (const QString &name : { u"pipe"_qs, u"to-pipe"_qs, u"to-zero"_qs })
            QVERIFY(!AtomicFile::readRegularFile(dir.filePath(name), 1 << 30, follow));
        // The limit counts the 7 bytes of the file the link leads to.
        QVERIFY(!AtomicFile::readRegularFile(dir.filePath(u"link"_qs), 3, follow));
    }

    void rewriteKeepsExtendedAttributes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"hours.csv"_qs);
        QVERIFY(AtomicFile::write(path, "one"));
        const QByteArray name = QFile::encodeName(path);
        if (::setxattr(name.constData(), "user.xdg.tags", "Work", 4, 0) != 0)
            QSKIP("the test folder's file system keeps no user attributes");
        // A replacing file starts without the old one's user attributes, so Keep has to carry them
        // over.
        QVERIFY(AtomicFile::write(path, "one\rtwo", std::nullopt, AtomicFile::ExtendedAttributes::Keep));
        char value[16] = {};
        QCOMPARE(::getxattr(name.constData(), "user.xdg.tags", value, sizeof value), ssize_t(4));
        // The value was stored as 4 bytes without a terminator; the zeroed buffer supplies it, so
        // the array ends after "Work".
        QCOMPARE(QByteArray(value), QByteArray("Work"));
        // Without Keep the same kind of rewrite drops the tag.
        QVERIFY(AtomicFile::write(path, "three"));
        QVERIFY(::getxattr(name.constData(), "user.xdg.tags", value, sizeof value) < 0);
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
        // Both moves use the same path and the same label, so the names must still differ, or the
        // second file would take the place of the first one kept.
        QVERIFY(first.value() != second.value());
        QCOMPARE(readAll(second.value()), QByteArray("junk again"));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "AtomicFileTest.moc"
