/*
 * Checks how an extension dictionary travels to a property list file on disk and back. Each test
 * works in a temporary folder made afresh for it, writes or plants a file there, and reads it
 * again through ExtensionFile or through Python. The import tests pin what is dropped, reset or
 * replaced when a file comes from elsewhere; the others cover failures and the proposed file name.
 * Qt Test calls init() before and cleanup() after each test function and each data row, so no file
 * carries over.
 */
#include "extensions/editor/ExtensionFile.h"
#include "extensions/Extension.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class ExtensionFileTest : public QObject {
    Q_OBJECT

private:
    // A full dictionary holding the value types a file has to carry: text, boolean, integer,
    // bytes, array and nested dictionary. Tests alter their own copy, so each one starts from the
    // same input.
    static QVariantMap csvDictionary()
    {
        return { { u"ExtensionClass"_qs, u"ExtensionCSV"_qs }, { u"ExtensionTitle"_qs, u"Hours 2026"_qs },
            { u"internalUUID"_qs, u"6F1C0A1E-2B7D-4C55-9B1E-0123456789AB"_qs }, { u"LifeReporting"_qs, true },
            { u"FlagAsBilled"_qs, false }, { u"ShowInExportMenu"_qs, true }, { u"Header"_qs, true },
            { u"FileEncoding"_qs, qint64(4) }, { u"FileMode"_qs, qint64(1) },
            { u"PathData"_qs, QByteArray("/home/someone/else") }, { u"FilePath"_qs, QVariantList { u"hours"_qs } },
            { u"Content"_qs,
                QVariantList {
                    QVariantMap { { u"Placeholder"_qs, u"title"_qs }, { u"Name"_qs, u"Title"_qs } }, u";"_qs } } };
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // Reverse order of init(): the folder deletes its files when destroyed, and that happens
        // while the environment still stands.
        m_folder.reset();
        m_env.reset();
    }

    // Another program reads what is exported: Python's plistlib sees the same keys and types.
    void exportIsAPropertyListOthersRead()
    {
        const QString python = QStandardPaths::findExecutable(u"python3"_qs);
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        const QString path = m_folder->filePath(u"Hours.vorloext"_qs);
        QVERIFY(ExtensionFile::write(path, csvDictionary()));
        // Masks out the owner's read and write bits. Whatever remains would be access for group or
        // others, or an execute bit, so the exported file may be readable and writable by its
        // owner at most.
        QCOMPARE(
            QFile(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
            QFileDevice::Permissions());
        QProcess process;
        // With -c the path arrives as sys.argv[1]. plistlib gives bool for a boolean element and
        // int for an integer element, so a flag exported as a number would print "int" and fail
        // the comparison.
        process.start(python,
            { u"-c"_qs, uR"(import plistlib,sys
d = plistlib.load(open(sys.argv[1], 'rb'))
print(type(d['LifeReporting']).__name__, type(d['FileEncoding']).__name__, type(d['PathData']).__name__,
      type(d['Content'][0]).__name__, d['Content'][1], d['internalUUID']))"_qs,
                path });
        // False if Python did not start or ran past 20 seconds. An exception in the script, such
        // as a missing key, shows up as a nonzero exit code instead.
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            u"bool int bytes dict ; 6F1C0A1E-2B7D-4C55-9B1E-0123456789AB"_qs);
    }

    void importChecksWhatItTakes()
    {
        QVariantMap stored = csvDictionary();
        stored.insert(u"Header"_qs, u"yes"_qs); // a text where a boolean belongs
        stored.insert(u"FileEncoding"_qs, true); // a boolean where an integer belongs
        stored.insert(u"FilePath"_qs, u"hours"_qs); // a text where a token array belongs
        // A text, a number and a token dictionary go in and two entries are expected back: the
        // number is neither text nor token.
        stored.insert(
            u"Content"_qs, QVariantList { u"a"_qs, qint64(5), QVariantMap { { u"Placeholder"_qs, u"note"_qs } } });
        const QString path = m_folder->filePath(u"x.vorloext"_qs);
        QVERIFY(ExtensionFile::write(path, stored));

        // The empty list says that no identity is taken yet, so the file's own internalUUID is
        // expected to survive.
        const Result<QVariantMap> read = ExtensionFile::read(path, {});
        QVERIFY(read);
        const QVariantMap dictionary = read.value();
        QVERIFY(!dictionary.contains(u"Header"_qs));
        QVERIFY(!dictionary.contains(u"FileEncoding"_qs));
        QVERIFY(!dictionary.contains(u"FilePath"_qs));
        QCOMPARE(dictionary.value(u"Content"_qs).toList().size(), 2);
        // The folder of someone else's file is never taken over.
        QVERIFY(!dictionary.contains(u"PathData"_qs));
        // Written as 1, expected back as 0. A missing key also converts to 0, so this holds
        // whether the mode is reset or left out.
        QCOMPARE(dictionary.value(u"FileMode"_qs).toLongLong(), 0);
        QCOMPARE(dictionary.value(u"LifeReporting"_qs).typeId(), int(QMetaType::Bool));
        QCOMPARE(dictionary.value(u"internalUUID"_qs).toString(), u"6F1C0A1E-2B7D-4C55-9B1E-0123456789AB"_qs);
    }

    void identityInTheListIsReplaced()
    {
        const QString path = m_folder->filePath(u"x.vorloext"_qs);
        QVERIFY(ExtensionFile::write(path, csvDictionary()));
        // The second argument lists the identities already in use. The file's own is among them,
        // so the import has to hand out another.
        const Result<QVariantMap> read = ExtensionFile::read(path, { u"6F1C0A1E-2B7D-4C55-9B1E-0123456789AB"_qs });
        QVERIFY(read);
        const QString uuid = read.value().value(u"internalUUID"_qs).toString();
        // An empty text would also differ from the old identity, so this is checked first.
        QVERIFY(!uuid.isEmpty());
        QVERIFY(uuid != u"6F1C0A1E-2B7D-4C55-9B1E-0123456789AB"_qs);
    }

    void unreadableFilesAreErrors_data()
    {
        // The rows fail at different depths: text that is no property list, a valid list whose
        // root is an array, and a dictionary whose ExtensionClass is an integer where text
        // belongs.
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not a property list") << QByteArray("hello");
        QTest::newRow("an array") << QByteArray(R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
        QTest::newRow("no kind") << QByteArray(
            R"(<?xml version="1.0"?><plist version="1.0"><dict><key>ExtensionClass</key><integer>3</integer></dict></plist>)");
    }
    void unreadableFilesAreErrors()
    {
        QFETCH(QByteArray, contents);
        const QString path = m_folder->filePath(u"bad.vorloext"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        // Closing flushes the buffered bytes; read() opens the path on its own and could otherwise
        // find an empty file.
        file.close();
        const Result<QVariantMap> read = ExtensionFile::read(path, {});
        QVERIFY(!read);
        // The message has to name the file, so that a user importing several can tell which one
        // failed.
        QVERIFY(read.error().description.contains(u"bad.vorloext"_qs));
        QVERIFY(!ExtensionFile::read(m_folder->filePath(u"missing.vorloext"_qs), {}));
    }

    void writeErrorIsReported()
    {
        // The target is a folder: nothing can be written there.
        QVERIFY(!ExtensionFile::write(m_folder->path(), csvDictionary()));
    }

    void proposedNameIsTheTitle()
    {
        QCOMPARE(ExtensionFile::proposedFileName(u"Invoices 2016"_qs), u"Invoices 2016.vorloext"_qs);
        // A slash would split the title into a folder and a file, so it becomes a dash and the
        // proposal stays a single name.
        QCOMPARE(ExtensionFile::proposedFileName(u"a/b"_qs), u"a-b.vorloext"_qs);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(ExtensionFileTest)
#include "ExtensionFileTest.moc"
