/*
 * Kills a process in the middle of writing and checks that each save it reported is in the store
 * afterwards. The program plays both parts: with the writer argument main() runs the endless
 * writer, otherwise the test, which starts that writer through killedWriterOutput and reads its
 * output. The three rounds share one store file, so later writers continue on what an earlier kill
 * left.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "support/KilledWriter.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>

using namespace StoreTestModel;

namespace {
const QString WriterArgument = QStringLiteral("--store-writer");
constexpr int RecordsPerSave = 5;

// The child: saves batches of records until it is killed, printing "committed <n>" after each
// save that returned success.
int runWriter(const QString &path, qint64 base)
{
    // There is no successful end: 2 means the store didn't open, 3 that a save failed.
    auto store = open(path);
    if (!store)
        return 2;
    ManagedObjectContext context(store.get());
    ManagedObject *timeline = context.insertNewObject(u"Timeline"_qs);
    for (qint64 batch = 0;; ++batch) {
        for (int i = 0; i < RecordsPerSave; ++i) {
            ManagedObject *record = context.insertNewObject(u"Record"_qs);
            // Numbers run without gaps within a round: base 1000000, batch 2, i 3 gives 1000013.
            record->setValue(u"sequence"_qs, base + batch * RecordsPerSave + i);
            record->setValue(u"note"_qs, QString(300, u'n'));
            record->setToOne(u"timeline"_qs, timeline);
        }
        // Changes the timeline in each batch, so a save mixes an update with inserts; the
        // remainder keeps the value within Integer16.
        timeline->setValue(u"displayPosition"_qs, int(batch % 1000));
        if (!context.save())
            return 3;
        std::printf("committed %lld\n", static_cast<long long>(batch));
        // Output to a pipe is buffered, and a kill would lose lines of saves already made.
        std::fflush(stdout);
    }
}
} // namespace

class StoreCrashTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void committedSavesSurviveAKill();
};

void StoreCrashTest::committedSavesSurviveAKill()
{
    Folder folder;
    QRandomGenerator *random = QRandomGenerator::global();
    for (int round = 0; round < 3; ++round) {
        // Gives each round its own range of sequence numbers in the shared file.
        const qint64 base = qint64(round) * 1000000;
        const int killAfter = random->bounded(3, 40);
        const std::optional<QByteArray> output
            = killedWriterOutput({ WriterArgument, folder.storePath(), QString::number(base) }, killAfter);
        QVERIFY2(output, "the writer did not run until it was killed");

        qint64 lastCommitted = -1;
        for (const QByteArray &line : output->split('\n')) {
            if (line.startsWith("committed "))
                lastCommitted = line.mid(10).toLongLong();
        }
        // Batches count from 0, so three reported saves end with "committed 2".
        QVERIFY(lastCommitted >= killAfter - 1);

        auto store = open(folder.storePath()); // runs quick_check
        QVERIFY(store);
        QVERIFY(store->quickCheck());
        SqliteDatabase &db = store->database();
        // If batch 7 was the last reported, 40 records must exist, from base to base + 39.
        const qint64 expected = (lastCommitted + 1) * RecordsPerSave;
        const qint64 found
            = db.scalar(u"SELECT count(*) FROM Record WHERE sequence BETWEEN ? AND ?"_qs, { base, base + expected - 1 })
                  ->toLongLong();
        QCOMPARE(found, expected);
        // A save is all or nothing: whatever came after the last reported one is whole batches.
        const qint64 all = db.scalar(u"SELECT count(*) FROM Record WHERE sequence >= ? AND sequence < ?"_qs,
                                 { base, base + 1000000 })
                               ->toLongLong();
        // A save may have committed just before the kill without being reported: 45 records are
        // fine, 43 are not.
        QCOMPARE(all % RecordsPerSave, 0);
        QCOMPARE(db.scalar(u"SELECT count(*) FROM Record WHERE timeline IS NULL"_qs)->toLongLong(), 0);
    }
}

int main(int argc, char **argv)
{
    // Decided before Qt Test sees the arguments, as it would try to parse them itself.
    if (argc == 4 && argv[1] == WriterArgument.toUtf8()) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    StoreCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StoreCrashTest.moc"
