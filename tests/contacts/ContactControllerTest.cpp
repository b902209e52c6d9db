/*
 * Feeds vCard files from a temporary folder through an address book and checks the index it builds
 * by UID and the client titles that the ContactController refreshes from it. Reading happens on a
 * worker, so a test either blocks in waitForReads() or lets the event loop run before it looks.
 * Changes travel as a notification that lists the updated UIDs. The book is shared before each
 * test, while the controller comes into being only when a test first asks for it.
 */
#include "contacts/ContactController.h"
#include "contacts/VCardFolderAddressBook.h"
#include "model/ClientMO.h"
#include "platform/NotificationCenter.h"
#include "support/ModelStoreFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {
// N holds the family name first, so "Gruber;Anna" has to become the title "Anna Gruber". FN is a
// constant x, which shows that titles are taken from N. The bytes matter, since tests compare
// whole cards.
QByteArray card(const QString &uid, const QString &name)
{
    return (u"BEGIN:VCARD\r\nVERSION:4.0\r\nUID:"_qs + uid + u"\r\nFN:x\r\nN:"_qs + name + u";;;\r\nEND:VCARD\r\n"_qs)
        .toUtf8();
}

// Truncating keeps the tail of a longer earlier card from surviving. A failed QVERIFY returns from
// this helper only; the test is marked as failed but runs on. The data is flushed when the file
// object goes out of scope.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}
} // namespace

class ContactControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        QVERIFY(m_dir.isValid());
        // The folder is a plain member and lasts for the whole run, so the two files are written
        // anew for each test. Files that a test adds, such as dora.vcf, stay.
        writeFile(
            m_dir.filePath(u"people.vcf"_qs), card(u"u-1"_qs, u"Gruber;Anna"_qs) + card(u"u-2"_qs, u"Berger;Bea"_qs));
        writeFile(m_dir.filePath(u"carl.vcf"_qs), card(u"u-3"_qs, u"Maier;Carl"_qs));
        m_book = std::make_shared<VCardFolderAddressBook>(m_dir.path());
        m_book->waitForReads();
        AddressBookInterface::setShared(m_book);
    }
    void cleanup()
    {
        // The controller goes first, before the book and the store that it works with.
        ContactController::resetSharedContactController();
        AddressBookInterface::setShared(nullptr);
        m_book.reset();
        m_store.reset();
    }

    void folderIsIndexedByUid()
    {
        // u-2 is the second card in people.vcf, so exactly its own bytes must be cut out of the
        // file. An unknown UID gives an empty optional.
        QCOMPARE(m_book->cardDataForIdentifier(u"u-2"_qs), std::optional(card(u"u-2"_qs, u"Berger;Bea"_qs)));
        QVERIFY(!m_book->cardDataForIdentifier(u"u-9"_qs));
    }

    void launchRefreshesAndChangesFollow()
    {
        ClientMO *anna = ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context());
        // Created with "Karl" while the folder says "Carl", so the refresh shows in the title.
        // Both clients must exist before the controller, whose creation triggers that refresh.
        ClientMO *carl = ClientMO::getClientWithvCardData(card(u"u-3"_qs, u"Maier;Karl"_qs), m_store->context());
        // At launch every client is read again.
        ContactController::sharedContactController();
        QCOMPARE(carl->title(), u"Carl Maier"_qs);

        QStringList updated;
        NotificationCenter::defaultCenter()->addObserver(
            this, AddressBookInterface::DatabaseChangedExternallyNotification, nullptr, [&](const Notification &note) {
                updated = note.userInfo.value(AddressBookInterface::UpdatedRecordsKey).toStringList();
            });
        // Only u-1 differs in the rewritten file. Since u-2 must not be reported, changes have to
        // be found card by card, not file by file.
        writeFile(m_dir.filePath(u"people.vcf"_qs),
            card(u"u-1"_qs, u"Gruber-Huber;Anna"_qs) + card(u"u-2"_qs, u"Berger;Bea"_qs));
        writeFile(m_dir.filePath(u"dora.vcf"_qs), card(u"u-4"_qs, u"Dorn;Dora"_qs));
        QFile::remove(m_dir.filePath(u"carl.vcf"_qs));
        m_book->reload();
        m_book->waitForReads();
        // Only updated persons are passed on; added and removed ones are not.
        QCOMPARE(updated, QStringList { u"u-1"_qs });
        QCOMPARE(anna->title(), u"Anna Gruber-Huber"_qs);
        // Removing a card leaves its client with the last known title; only the index forgets the
        // UID.
        QCOMPARE(carl->title(), u"Carl Maier"_qs);
        QVERIFY(!m_book->cardDataForIdentifier(u"u-3"_qs));
    }

    void watcherNoticesOutsideEdits()
    {
        QStringList updated;
        NotificationCenter::defaultCenter()->addObserver(
            this, AddressBookInterface::DatabaseChangedExternallyNotification, nullptr, [&](const Notification &note) {
                updated = note.userInfo.value(AddressBookInterface::UpdatedRecordsKey).toStringList();
            });
        // Nothing here calls reload(), so the update can only come from the folder being watched.
        writeFile(m_dir.filePath(u"carl.vcf"_qs), card(u"u-3"_qs, u"Maier;Carlo"_qs));
        // The watcher's signal comes through the event loop; the reload then waits on the scheduler.
        QTRY_VERIFY((m_store->env().advance(VCardFolderAddressBook::SettleSeconds), !updated.isEmpty()));
        QCOMPARE(updated, QStringList { u"u-3"_qs });
    }

    // The folder is read on a worker and handed over through the event loop; a change while the
    // read runs is read again afterwards.
    void theFolderIsReadOnAWorker()
    {
        VCardFolderAddressBook book(m_dir.path());
        QSignalSpy loaded(&book, &VCardFolderAddressBook::loaded);
        // The result is handed over through the event loop, which has not run yet. The book
        // therefore still counts as reading and knows no card, even if the worker has already
        // finished.
        QVERIFY(book.isReading());
        QVERIFY(!book.cardDataForIdentifier(u"u-1"_qs));
        writeFile(m_dir.filePath(u"carl.vcf"_qs), card(u"u-3"_qs, u"Maier;Carlo"_qs));
        // Asked for while the first read is still open, so it must lead to another read. A single
        // loaded signal covers both, and the new "Carlo" has to be in the index by then.
        book.reload();
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(!book.isReading());
        QCOMPARE(book.cardDataForIdentifier(u"u-3"_qs), std::optional(card(u"u-3"_qs, u"Maier;Carlo"_qs)));
        QCOMPARE(book.cardDataForIdentifier(u"u-1"_qs), std::optional(card(u"u-1"_qs, u"Gruber;Anna"_qs)));
    }

    // A file over its cap is skipped; once the whole read reaches its cap, the rest is left.
    void theReadIsCapped()
    {
        QTemporaryDir dir;
        const auto sparse = [&](const QString &name, const QString &uid, qint64 size) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(card(uid, u"Name;Some"_qs));
            // Growing the file pads it with zeros to the wanted size without writing them out; the
            // card at its front stays intact.
            QVERIFY(file.resize(size));
        };
        sparse(u"0-big.vcf"_qs, u"u-big"_qs, VCardFolderAddressBook::MaximumFileSize + 1);
        // The number of files of the largest permitted size that fit into the total. One more than
        // that is written, so exactly one has to be left out, and it must be the last.
        const int fit = int(VCardFolderAddressBook::MaximumTotalSize / VCardFolderAddressBook::MaximumFileSize);
        for (int i = 1; i <= fit + 1; ++i)
            sparse(u"%1.vcf"_qs.arg(i), u"u-%1"_qs.arg(i), VCardFolderAddressBook::MaximumFileSize);
        // Called directly, the read returns its index without a worker or the event loop.
        const VCardFolderAddressBook::Index index = VCardFolderAddressBook::readFolder(dir.path());
        QVERIFY(!index.contains(u"u-big"_qs));
        QCOMPARE(index.size(), fit);
        QVERIFY(index.contains(u"u-1"_qs) && !index.contains(u"u-%1"_qs.arg(fit + 1)));
    }

    // A pipe or a link to a device among the cards is left out and named once; a card's file that
    // became a pipe after it was read is not waited on.
    void onlyRegularFilesAreRead()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"carl.vcf"_qs), card(u"u-3"_qs, u"Maier;Carl"_qs));
        // Opening a pipe to read normally blocks until a writer comes, and /dev/zero never ends,
        // so reading either as a card would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.vcf"_qs)).constData(), 0600), 0);
        QVERIFY(QFile::link(u"/dev/zero"_qs, dir.filePath(u"zero.vcf"_qs)));
        // The two calls together mean "exactly once": ignoreMessage() expects one such warning and
        // uses it up, and failOnWarning() fails the test at a second, which the reload below would
        // bring out.
        for (const char *name : { "pipe\\.vcf", "zero\\.vcf" }) {
            const QRegularExpression skipped(u"not read.*"_qs + QLatin1String(name));
            QTest::ignoreMessage(QtWarningMsg, skipped);
            QTest::failOnWarning(skipped);
        }
        VCardFolderAddressBook book(dir.path());
        book.waitForReads();
        book.reload();
        book.waitForReads();
        QVERIFY(book.cardDataForIdentifier(u"u-3"_qs));
        // The index still lists u-3, because no reload follows. The lookup itself has to notice
        // that the path is no longer a regular file and return nothing.
        QFile::remove(dir.filePath(u"carl.vcf"_qs));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"carl.vcf"_qs)).constData(), 0600), 0);
        QVERIFY(!book.cardDataForIdentifier(u"u-3"_qs));
    }

    void notificationWithoutRecordsDoesNothing()
    {
        ContactController *controller = ContactController::sharedContactController();
        // Posted without user info, so there is no list of updated UIDs; the controller must cope
        // with that and create no client.
        NotificationCenter::defaultCenter()->post(AddressBookInterface::DatabaseChangedExternallyNotification);
        Q_UNUSED(controller);
        QVERIFY(ClientMO::allClientsInContext(m_store->context()).isEmpty());
    }

private:
    std::unique_ptr<ModelStoreFixture> m_store;
    QTemporaryDir m_dir;
    std::shared_ptr<VCardFolderAddressBook> m_book;
};

QTEST_MAIN(ContactControllerTest)
#include "ContactControllerTest.moc"
