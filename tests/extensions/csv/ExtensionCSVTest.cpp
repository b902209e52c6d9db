#include "extensions/csv/ExtensionCSV.h"
#include "extensions/ExtensionPublishEntry.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder } };
}

} // namespace

class ExtensionCSVTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_extension = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, m_folder->path().toUtf8() } });
        m_extension->setLifeReporting(true);
        m_extension->setFilePathTokenArray({ u"hours"_qs });
        m_extension->setContentTokenArray({ token(u"title"_qs), u";x"_qs });
    }
    void cleanup()
    {
        m_extension.reset();
        m_folder.reset();
        m_store.reset();
    }

    void linesAreAppendedAndLinked_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("header") << true << QByteArray("Title;x\rA;x\rB;x")
                                << QStringList { u"LINE:2"_qs, u"LINE:3"_qs };
        QTest::newRow("no header") << false << QByteArray("A;x\rB;x") << QStringList { u"LINE:1"_qs, u"LINE:2"_qs };
    }
    void linesAreAppendedAndLinked()
    {
        QFETCH(bool, header);
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, links);
        m_extension->setHeaderLine(header);
        m_extension->setFlagAsBilled(true);
        TimeRecordMO *first = record(u"A"_qs);
        TimeRecordMO *second = record(u"B"_qs);
        QCOMPARE(write(first), QList<bool> { true });
        QCOMPARE(write(second), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), contents);
        QStringList written;
        for (TimeRecordMO *r : { first, second }) {
            QCOMPARE(r->extensionIdentifier().size(), 1);
            QCOMPARE(r->extensionIdentifier().first()->extensionID(), m_extension->internalUUID());
            written.append(r->extensionIdentifier().first()->identifier());
            // Billing belongs to the engine, after the answer.
            QVERIFY(!r->billed().isValid());
        }
        QCOMPARE(written, links);
    }

    void existingFileIsRewrittenWithCarriageReturns()
    {
        m_extension->setHeaderLine(true);
        QFile file(m_folder->filePath(u"hours.csv"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one\ntwo\n");
        file.close();
        TimeRecordMO *r = record(u"A"_qs);
        QCOMPARE(write(r), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("one\rtwo\rA;x"));
        QCOMPARE(r->extensionIdentifier().first()->identifier(), u"LINE:3"_qs);
    }

    void fileNames_data()
    {
        QTest::addColumn<TokenArray>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("written"); // empty: refused
        QTest::newRow("csv added") << TokenArray { u"report"_qs } << u"A"_qs << u"report.csv"_qs;
        QTest::newRow("extension kept") << TokenArray { u"report.txt"_qs } << u"A"_qs << u"report.txt"_qs;
        QTest::newRow("folders made") << TokenArray { u"2016/May/hours"_qs } << u"A"_qs << u"2016/May/hours.csv"_qs;
        QTest::newRow("token names file") << TokenArray { u"w-"_qs, token(u"title"_qs) } << u"A"_qs << u"w-A.csv"_qs;
        QTest::newRow("slash from token") << TokenArray { token(u"title"_qs) } << u"../../etc/x"_qs << QString();
        QTest::newRow("parent literal") << TokenArray { u"../out"_qs } << u"A"_qs << QString();
        QTest::newRow("empty") << TokenArray {} << u"A"_qs << QString();
    }
    void fileNames()
    {
        QFETCH(TokenArray, path);
        QFETCH(QString, title);
        QFETCH(QString, written);
        m_extension->setFilePathTokenArray(path);
        const QList<bool> answers = write(record(title));
        QCOMPARE(answers, QList<bool> { !written.isEmpty() });
        if (written.isEmpty()) {
            QVERIFY(m_extension->problem());
            QCOMPARE(m_extension->problemText(), u"File path is not valide"_qs);
            QVERIFY(QDir(m_folder->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        } else {
            QVERIFY(QFile::exists(m_folder->filePath(written)));
        }
    }

    void failuresAnswerOnceAndHoldTheProblem()
    {
        m_extension->setFileMode(ExtensionCSV::LocalFolder, nullptr); // same mode again: no location
        QCOMPARE(m_extension->fileMode(), int(ExtensionCSV::NoLocation));
        TimeRecordMO *r = record(u"A"_qs);
        QCOMPARE(write(r), QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"No file location selected"_qs);
        QCOMPARE(m_extension->statusIcon(), u"extensionProblem"_qs);
        // Held back while the problem stands, even once a folder is set again.
        m_extension->handleFolderPanelResult(QString());
        QCOMPARE(m_extension->problemText(), u"Please define the main path to store your files"_qs);
        QCOMPARE(write(r), QList<bool> { false });
        QVERIFY(r->extensionIdentifier().isEmpty());
        // Not live: answered without writing.
        m_extension->setLifeReporting(false);
        QCOMPARE(write(r), QList<bool> { true });
    }

    void dictionaryRoundTrip()
    {
        m_extension->setHeaderLine(true);
        m_extension->setExtensionTitle(u"Invoices 2016"_qs);
        const QVariantMap stored = m_extension->convertToDictionary();
        QCOMPARE(stored.value(Extension::ExtensionClassKey).toString(), ExtensionCSV::ClassName);
        QCOMPARE(stored.value(u"internalUUID"_qs).toString(), m_extension->internalUUID());

        Extension::registerStandardKinds();
        std::unique_ptr<Extension> back = Extension::itemFromDictionary(stored);
        auto *csv = qobject_cast<ExtensionCSV *>(back.get());
        QVERIFY(csv);
        QCOMPARE(csv->convertToDictionary(), stored);
        QCOMPARE(csv->localFolderPath(), m_folder->path());

        std::unique_ptr<Extension> copy = back->duplicate({ u"Invoices 2016"_qs });
        QVERIFY(copy->internalUUID() != back->internalUUID());
        QCOMPARE(copy->extensionTitle(), u"Invoices (copy) 1"_qs);

        QVariantMap cloud = stored;
        cloud.insert(ExtensionCSV::FileModeKey, 2);
        cloud.remove(Extension::ExtensionTitleKey);
        back = Extension::itemFromDictionary(cloud);
        QCOMPARE(qobject_cast<ExtensionCSV *>(back.get())->fileMode(), int(ExtensionCSV::NoLocation));
        QCOMPARE(back->extensionTitle(), u"CSV Extension"_qs);

        for (const QString &kind : { QString(), u"Extension"_qs, u"QObject"_qs })
            QVERIFY(!Extension::itemFromDictionary({ { Extension::ExtensionClassKey, kind } }));

        std::unique_ptr<Extension> fresh = Extension::defaultExtension();
        auto *made = qobject_cast<ExtensionCSV *>(fresh.get());
        QVERIFY(made);
        QVERIFY(!made->contentTokenArray().isEmpty());
        QCOMPARE(made->fileMode(), int(ExtensionCSV::NoLocation));
        Extension::unregisterKind(ExtensionCSV::ClassName);
        Extension::setDefaultExtensionFactory(nullptr);
    }

private:
    TimeRecordMO *record(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        return r;
    }
    QList<bool> write(TimeRecordMO *r)
    {
        QList<bool> answers;
        m_extension->writeCounterItem(
            r, ExtensionPublishEntry {}, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
        return answers;
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder->filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ExtensionCSV> m_extension;
};

QTEST_GUILESS_MAIN(ExtensionCSVTest)
#include "ExtensionCSVTest.moc"
