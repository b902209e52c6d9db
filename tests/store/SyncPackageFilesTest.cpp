#include "store/SyncPackageFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileCoordinator.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

namespace {
QVariantMap readDict(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PropertyList::fromData(file.readAll()).valueOr(QVariant()).toMap();
}

ino_t inodeOf(const QString &path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}
} // namespace

// The record files of the package, written while a sync tool brings copies in from other computers.
class SyncPackageFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A copy that a sync tool delivers between the read of a record file and the rename of its
    // new contents is not overwritten: it is read again and the record's change goes onto it,
    // keeping what another version of the program wrote there. A copy that keeps arriving is left
    // as it came, and the record is written again later.
    void aCopyDeliveredDuringAWriteIsKept_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::addColumn<QString>("deliveredTitle");
        QTest::addColumn<int>("deliveries");
        QTest::addColumn<QString>("result"); // written, unchanged or failed
        QTest::newRow("over a file read before") << true << u"Theirs"_qs << 1 << u"written"_qs;
        QTest::newRow("where there was none") << false << u"Theirs"_qs << 1 << u"written"_qs;
        QTest::newRow("the same as the change") << true << u"Mine"_qs << 1 << u"unchanged"_qs;
        QTest::newRow("copies that keep arriving") << true << u"Theirs"_qs << 100 << u"failed"_qs;
    }

    void aCopyDeliveredDuringAWriteIsKept()
    {
        QFETCH(bool, existed);
        QFETCH(QString, deliveredTitle);
        QFETCH(int, deliveries);
        QFETCH(QString, result);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString container = dir.filePath(u"container"_qs);
        QVERIFY(QDir().mkpath(container));
        SyncPackageFiles files(dir.filePath(u"ledger"_qs));
        const auto package = files.preparePackage(container, SyncPackageFiles::StoreAge::Existed);
        QVERIFY(package);

        const QString buid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const int entity = int(SyncPackage::Entities.indexOf(u"Timeline"_qs));
        const QString path = package->path + u'/' + buid + u".timeline"_qs;
        const QStringList synced { u"buid"_qs, u"title"_qs };
        if (existed)
            QVERIFY(AtomicFile::write(
                path, PropertyList::toXml(QVariantMap { { u"buid"_qs, buid }, { u"title"_qs, u"Old"_qs } }).value()));
        const QVariantMap delivered { { u"buid"_qs, buid }, { u"title"_qs, deliveredTitle },
            { u"laterVersionKey"_qs, u"kept"_qs } };
        int delivery = 0;
        ino_t deliveredInode = 0;
        files.setBeforeReplace([&](const QString &at) {
            if (at != path || delivery >= deliveries)
                return;
            // As a sync tool brings a file in: whole, by a rename.
            QVariantMap copy = delivered;
            copy.insert(u"delivery"_qs, ++delivery);
            QVERIFY(AtomicFile::write(path, PropertyList::toXml(copy).value()));
            deliveredInode = inodeOf(path);
        });

        const SyncPackageFiles::WriteOutcome outcome = files.write(
            { { buid, entity, QVariantMap { { u"buid"_qs, buid }, { u"title"_qs, u"Mine"_qs } }, false, synced } });
        QVERIFY(delivery >= 1);
        const QVariantMap stored = readDict(path);
        if (result == u"written") {
            QCOMPARE(outcome.written, QStringList { buid + u".timeline"_qs });
            QCOMPARE(stored.value(u"title"_qs).toString(), u"Mine"_qs);
            QCOMPARE(stored.value(u"laterVersionKey"_qs).toString(), u"kept"_qs);
            QCOMPARE(stored.value(u"delivery"_qs).toInt(), 1);
        } else {
            QVERIFY(outcome.written.isEmpty());
            QCOMPARE(outcome.unchanged, result == u"unchanged" ? 1 : 0);
            QCOMPARE(outcome.failed, result == u"failed" ? QList<int> { 0 } : QList<int>());
            // The last copy delivered stands as it came.
            QCOMPARE(inodeOf(path), deliveredInode);
            QCOMPARE(stored.value(u"title"_qs).toString(), deliveredTitle);
            QCOMPARE(stored.value(u"delivery"_qs).toInt(), delivery);
        }
        // Nothing of the write is left beside it (but the package's lock file).
        QStringList left = QDir(package->path).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(FileCoordinator::LockFileName);
        QCOMPARE(left, QStringList { buid + u".timeline"_qs });
    }
};

QTEST_GUILESS_MAIN(SyncPackageFilesTest)
#include "SyncPackageFilesTest.moc"
