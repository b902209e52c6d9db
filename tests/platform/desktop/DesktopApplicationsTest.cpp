/*
 * Writes small desktop entries into temporary folders and checks which one is found for a
 * category, and how an Exec line is split into words. The lookup takes folders in order of
 * precedence and returns a name, an id, a program and its arguments.
 */
#include "platform/desktop/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The address-book application as the desktop's entries name it: a shown application of the
// category whose program is on the system, the first of the earliest folder.
class DesktopApplicationsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    static void write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The extra lines land in the same group, so a single key can make an otherwise fitting entry
    // unfit.
    static QByteArray entry(const QByteArray &name, const QByteArray &exec, const QByteArray &extra = {})
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec
            + "\nCategories=Office;ContactManagement;\n" + extra;
    }

private Q_SLOTS:
    void execWordsUndoQuotingAndDropFieldCodes_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << u"gnome-contacts"_qs << QStringList { u"gnome-contacts"_qs };
        QTest::newRow("field codes") << u"evolution --component=contacts %U"_qs
                                     << QStringList { u"evolution"_qs, u"--component=contacts"_qs };
        // The text holds an escaped quote and a doubled percent sign; inside the quotes they
        // become one quote and one percent sign, and the blank does not split the word.
        QTest::newRow("quoted with a blank")
            << u"sh -c \"echo a\\\"b %%\""_qs << QStringList { u"sh"_qs, u"-c"_qs, u"echo a\"b %"_qs };
        // A line that cannot be split gives no words at all, not the part before the quote.
        QTest::newRow("unclosed quote") << u"app \"half"_qs << QStringList();
    }

    void execWordsUndoQuotingAndDropFieldCodes()
    {
        QFETCH(QString, exec);
        QTEST(DesktopApplications::execWords(exec), "words");
    }

    void findsTheFirstShownRunnableOne()
    {
        const QString home = folder(u"home/applications"_qs);
        const QString system = folder(u"system/applications"_qs);
        // The file names set the order. Entries a to d each fail for one reason: not shown,
        // program missing, TryExec missing, other category. That leaves e as the first fit.
        write(system + u"/a-hidden.desktop", entry("Hidden", "sh", "NoDisplay=true\n"));
        write(system + u"/b-missing.desktop", entry("Missing", "no-such-program-here %u"));
        write(system + u"/c-tryexec.desktop", entry("Try", "sh", "TryExec=no-such-program-here\n"));
        write(system + u"/d-other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=sh\nCategories=Office;\n");
        write(system + u"/e-book.desktop", entry("Book", "sh -c true %U"));
        write(system + u"/f-later.desktop", entry("Later", "sh"));
        // A pipe in place of an entry is never read.
        QVERIFY(::mkfifo(QFile::encodeName(system + u"/0-pipe.desktop").constData(), 0600) == 0);
        auto found = DesktopApplications::findByCategory({ home, system }, u"ContactManagement"_qs);
        QVERIFY(found);
        QCOMPARE(found->name, u"Book"_qs);
        QCOMPARE(found->desktopId, u"e-book.desktop"_qs);
        QVERIFY(found->program.endsWith(u"/sh"_qs));
        // The field code %U is gone from the arguments.
        QCOMPARE(found->arguments, (QStringList { u"-c"_qs, u"true"_qs }));

        // The same entry in the user's folder hides the system's: the user's says it is hidden.
        write(home + u"/e-book.desktop", entry("Book", "sh", "Hidden=true\n"));
        found = DesktopApplications::findByCategory({ home, system }, u"ContactManagement"_qs);
        QVERIFY(found);
        QCOMPARE(found->name, u"Later"_qs);
        // Without a fitting entry the result is empty.
        QVERIFY(!DesktopApplications::findByCategory({ folder(u"empty"_qs) }, u"ContactManagement"_qs));
    }
};

QTEST_GUILESS_MAIN(DesktopApplicationsTest)
#include "DesktopApplicationsTest.moc"
