/*
 * Checks how HelpManager copies the help book into a folder and hands the address of a page to an
 * opener. manager() supplies an opener that records the address in m_opened and answers with
 * m_opens, so no browser is started. The tests share one temporary directory and work in
 * subfolders of it, mostly named after the data row. They then compare the returned address, the
 * files on disk and the number of recorded openings.
 */
#include "preferences/HelpManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A file that can't be opened reads as empty, so a missing page fails the checks for its content
// instead of needing a check of its own.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class HelpManagerTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, across the test functions, so no two cases may use the
    // same subfolder name.
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
    bool m_opens = true;

    HelpManager manager(const QString &folder)
    {
        return HelpManager(folder, [this](const QUrl &url) {
            // Recorded before the answer is given, so a refused opening counts as well; the "no
            // browser" row relies on this with its expected count of 1.
            m_opened << url;
            return m_opens;
        });
    }

private Q_SLOTS:
    void init()
    {
        // The test object is reused from one function and data row to the next, so what the last
        // one recorded or switched has to be cleared.
        m_opened.clear();
        m_opens = true;
    }

    void opensTheBookAtItsAnchor_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("anchor with a page") << u"idx_settings"_qs << u"idx_settings.html"_qs << QString();
        // An anchor without a page of its own falls back to the index and travels as the fragment;
        // one with a page needs no fragment.
        QTest::newRow("other anchor") << u"idx_other"_qs << u"index.html"_qs << u"idx_other"_qs;
        QTest::newRow("no anchor") << QString() << u"index.html"_qs << QString();
    }
    void opensTheBookAtItsAnchor()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, page);
        QFETCH(QString, fragment);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        HelpManager help = manager(folder);
        const Result<QUrl> opened = help.openHelpAnchor(anchor, HelpManager::HelpBookName);
        QVERIFY(opened);
        QCOMPARE(m_opened, QList<QUrl> { *opened });
        QCOMPARE(opened->toLocalFile(), folder + u"/VorloHelp/"_qs + page);
        QCOMPARE(opened->fragment(), fragment);
        // Every page of the book is there, with the style sheet beside it.
        for (const QString &name : { u"index.html"_qs, u"idx_settings.html"_qs, u"idx_shortcuts.html"_qs })
            QVERIFY(contents(folder + u"/VorloHelp/"_qs + name).contains("href=\"help.css\""));
        QVERIFY(QFile::exists(folder + u"/VorloHelp/help.css"_qs));
    }

    void copiesOnlyWhatDiffers()
    {
        const QString folder = m_dir.filePath(u"again"_qs);
        HelpManager help = manager(folder);
        QVERIFY(help.openHelpAnchor(u"idx_settings"_qs, HelpManager::HelpBookName));
        const QString index = folder + u"/VorloHelp/idx_settings.html"_qs;
        const QString css = folder + u"/VorloHelp/help.css"_qs;
        const QByteArray page = contents(index);
        // A time three days back makes a rewrite visible, since writing the file again would give
        // it the current time.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
        for (const QString &path : { index, css }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // Only the page is damaged. The second opening must restore it, while the intact style
        // sheet keeps its old time.
        QFile damaged(index);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("<html>changed</html>");
        damaged.close();

        QVERIFY(help.openHelpAnchor(u"idx_settings"_qs, HelpManager::HelpBookName));
        QCOMPARE(contents(index), page);
        // Compared in whole seconds, because a file system may store times more coarsely than
        // QDateTime does.
        QCOMPARE(QFileInfo(css).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        QCOMPARE(m_opened.size(), 2);
    }

    // Links planted in the cache are replaced by the copy; what they point to stays as it was.
    void plantedLinksAreReplacedByTheCopy_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("a page") << u"VorloHelp/index.html"_qs;
        QTest::newRow("the book's folder") << u"VorloHelp"_qs;
    }
    void plantedLinksAreReplacedByTheCopy()
    {
        QFETCH(QString, link);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString elsewhere = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u" elsewhere"_qs);
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(folder + u"/VorloHelp"_qs));
        QFile victim(elsewhere + u"/index.html"_qs);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("mine");
        victim.close();
        // Clears the path where the link goes, as QFile::link() does not overwrite. The next line
        // makes just the link's parent: VorloHelp for the page, the cache folder itself for the
        // book's folder.
        QDir(folder + u"/VorloHelp"_qs).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + link).absolutePath()));
        // The page link points to the file, the folder link to the whole directory, so both ways
        // of writing through a link are covered.
        QVERIFY(QFile::link(link.endsWith(u".html") ? victim.fileName() : elsewhere, folder + u'/' + link));

        HelpManager help = manager(folder);
        QVERIFY(help.openHelpAnchor(QString(), HelpManager::HelpBookName));
        QCOMPARE(contents(victim.fileName()), QByteArray("mine"));
        // Finding just the one file shows that no page or style sheet was copied through the
        // folder link.
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files), QStringList { u"index.html"_qs });
        QVERIFY(!QFileInfo(folder + u'/' + link).isSymLink());
        QVERIFY(contents(folder + u"/VorloHelp/index.html"_qs).contains("href=\"help.css\""));
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<bool>("browser");
        // How often the opener is reached: 0 where the failure comes before it, 1 where the opener
        // itself says no.
        QTest::addColumn<int>("opens");
        QTest::newRow("unknown book") << u"OtherHelp"_qs << false << true << 0;
        QTest::newRow("no book name") << QString() << false << true << 0;
        QTest::newRow("file where the folder goes") << HelpManager::HelpBookName << true << true << 0;
        QTest::newRow("no browser") << HelpManager::HelpBookName << false << false << 1;
    }
    void failuresAreReported()
    {
        QFETCH(QString, book);
        QFETCH(bool, blockFolder);
        QFETCH(bool, browser);
        QFETCH(int, opens);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (blockFolder) {
            // Opening for writing creates an ordinary file at the path, so no directory can be
            // made there.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_opens = browser;
        HelpManager help = manager(folder);
        const Result<QUrl> opened = help.openHelpAnchor(u"idx_settings"_qs, book);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description, u"The help could not be opened."_qs);
        QVERIFY(!opened.error().failureReason.isEmpty());
        QCOMPARE(m_opened.size(), opens);
    }
};

QTEST_MAIN(HelpManagerTest)
#include "HelpManagerTest.moc"
