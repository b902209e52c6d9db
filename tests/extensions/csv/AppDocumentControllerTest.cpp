#include "extensions/csv/AppDocumentController.h"
#include "extensions/ExtensionPublishEntry.h"
#include "extensions/csv/DocumentWindowController.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/VorloDoc.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"
#include "support/RecordingErrorPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

class AppDocumentControllerTest : public QObject {
    Q_OBJECT

private:
    static AppDocumentController *controller() { return AppDocumentController::sharedDocumentController(); }
    QString write(const QString &name, const QByteArray &contents) const
    {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder->filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }
    QList<bool> liveWrite(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setTitle(title);
        QList<bool> answers;
        m_extension->writeCounterItem(
            r, {}, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
        return answers;
    }
    static QList<DocumentWindowController *> windows()
    {
        QList<DocumentWindowController *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<DocumentWindowController *>(widget); window && window->isVisible())
                shown.append(window);
        }
        return shown;
    }
    static void typeAtEnd(DocumentWindowController *window, const QString &text)
    {
        window->textView()->moveCursor(QTextCursor::End);
        window->textView()->insertPlainText(text);
    }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_presenter = &m_store->presenter();
        m_folder = std::make_unique<QTemporaryDir>();
        m_extension = ExtensionCSV::itemFromDictionary(
            QVariantMap { { ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder) },
                { ExtensionCSV::PathDataKey, m_folder->path().toUtf8() } });
        m_extension->setLifeReporting(true);
        m_extension->setFilePathTokenArray({ u"hours"_qs });
        m_extension->setContentTokenArray({ TokenDictionary { { TokenKeys::Placeholder, u"title"_qs } } });
    }
    void cleanup()
    {
        for (DocumentWindowController *window : windows()) {
            window->document()->setDocumentEdited(false);
            window->close();
        }
        if (QFileDialog *panel = controller()->openPanel())
            panel->reject();
        settle();
        QCOMPARE(controller()->documentCount(), 0);
        m_extension.reset();
        m_folder.reset();
        m_store.reset();
    }

    // The panel does not block; while it is up the CSV extension writes nothing, and the files
    // chosen in it open in windows.
    void openPanelHoldsWritesBackAndOpensTheChosenFiles()
    {
        const QString path = write(u"hours.csv"_qs, "Title\rDesign");
        controller()->myOpenDocument();
        QFileDialog *panel = controller()->openPanel();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!panel->isModal());
        QVERIFY(controller()->presentsOpenDialog());
        controller()->myOpenDocument();
        QCOMPARE(controller()->openPanel(), panel);
        QCOMPARE(liveWrite(u"Held"_qs), QList<bool> { false });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("Title\rDesign"));

        panel->selectFile(path);
        static_cast<QDialog *>(panel)->accept(); // as the Open button does
        settle();
        QVERIFY(!controller()->presentsOpenDialog());
        QVERIFY(!controller()->openPanel());
        QCOMPARE(windows().size(), 1);
        QCOMPARE(windows().first()->textView()->toPlainText(), u"Title\nDesign"_qs);
        QCOMPARE(windows().first()->windowTitle(), u"hours[*]"_qs);
        QCOMPARE(controller()->documentCount(), 1);

        controller()->myOpenDocument();
        controller()->openPanel()->reject();
        settle();
        QVERIFY(!controller()->presentsOpenDialog());
        QCOMPARE(windows().size(), 1);
        QCOMPARE(liveWrite(u"Later"_qs), QList<bool> { true });
    }

    // An edit is saved in place, in the file's own encoding and line ends.
    void editsAreSavedAsTheFileWas_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("carriage returns") << QByteArray("a\rb") << u"a\nb"_qs << u"\nc"_qs << QByteArray("a\rb\rc");
        QTest::newRow("line feeds, last one ends")
            << QByteArray("a\nb\n") << u"a\nb\n"_qs << u"c\n"_qs << QByteArray("a\nb\nc\n");
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << u"a\nb"_qs << u"\nc"_qs << QByteArray("a\r\nb\r\nc");
        QTest::newRow("Latin 1") << QByteArray("Z\xfcrich") << u"Zürich"_qs << u"\nGenève"_qs
                                 << QByteArray("Z\xfcrich\rGen\xe8ve");
        QTest::newRow("UTF-16 with byte-order mark") << QByteArray("\xff\xfe"
                                                                   "a\0\n\0",
            6) << u"a\n"_qs << u"ü"_qs
                                                     << QByteArray("\xff\xfe"
                                                                   "a\0\n\0\xfc\0",
                                                            8);
    }
    void editsAreSavedAsTheFileWas()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        DocumentWindowController *window = controller()->openDocumentWithContentsOfURL(write(u"in.csv"_qs, contents));
        QVERIFY(window);
        QCOMPARE(window->textView()->toPlainText(), shown);
        QVERIFY(!window->isWindowModified());
        typeAtEnd(window, typed);
        QVERIFY(window->isWindowModified());
        window->saveDocument();
        QVERIFY(m_presenter->errors.isEmpty());
        QCOMPARE(read(u"in.csv"_qs), saved);
        QVERIFY(!window->isWindowModified());
        QVERIFY(!window->document()->isDocumentEdited());
    }

    // A file that cannot be read opens nothing and says why, naming the file.
    void unreadableFilesOpenNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << u"gone.csv"_qs << QByteArray();
        QTest::newRow("folder") << u"folder.csv"_qs << QByteArray();
        QTest::newRow("not text") << u"image.csv"_qs << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void unreadableFilesOpenNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        if (name == u"folder.csv")
            QDir(m_folder->path()).mkdir(name);
        else if (!contents.isEmpty())
            write(name, contents);
        QVERIFY(!controller()->openDocumentWithContentsOfURL(m_folder->filePath(name)));
        QCOMPARE(m_presenter->errors.size(), 1);
        QVERIFY2(m_presenter->errors.first().displayText().contains(name),
            qPrintable(m_presenter->errors.first().displayText()));
        QVERIFY(windows().isEmpty());
        QCOMPARE(controller()->documentCount(), 0);
    }

    // Opening a file that is open already shows its window; it is counted once.
    void anOpenFileOpensOnce()
    {
        const QString path = write(u"hours.csv"_qs, "a");
        DocumentWindowController *first = controller()->openDocumentWithContentsOfURL(path);
        QVERIFY(first);
        QCOMPARE(controller()->openDocumentWithContentsOfURL(m_folder->path() + u"/./hours.csv"), first);
        QCOMPARE(controller()->documentCount(), 1);
        QCOMPARE(windows().size(), 1);
    }

    // A line the extension wrote into an open file is not overwritten by the window's save
    // unless the user says so.
    void anotherWriteToTheFileIsKeptUnlessTheUserReplacesIt()
    {
        DocumentWindowController *window = controller()->openDocumentWithContentsOfURL(write(u"hours.csv"_qs, "A"));
        typeAtEnd(window, u"\nEdited"_qs);
        QCOMPARE(liveWrite(u"Live"_qs), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rLive"));

        m_presenter->alertAnswers = { 0 }; // Cancel
        window->saveDocument();
        QCOMPARE(m_presenter->alerts.size(), 1);
        QVERIFY(m_presenter->alerts.first().messageText.contains(u"hours.csv"));
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rLive"));
        QVERIFY(window->document()->isDocumentEdited());
        // Closing saves in place, so it asks as well; kept, the window stays.
        m_presenter->alertAnswers = { 0, 0 };
        QVERIFY(!controller()->closeAllDocuments());
        QCOMPARE(windows().size(), 1);
        QCOMPARE(m_presenter->alerts.size(), 3);

        m_presenter->alertAnswers = { 1 }; // Save Anyway
        window->saveDocument();
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rEdited"));
        // Saved: the next save asks nothing.
        typeAtEnd(window, u"!"_qs);
        window->saveDocument();
        QCOMPARE(m_presenter->alerts.size(), 4);
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rEdited!"));
    }

    // Closing keeps the edits: a file's in place, an untitled document's only when the user
    // lets them go.
    void closingKeepsEdits()
    {
        DocumentWindowController *opened = controller()->openDocumentWithContentsOfURL(write(u"hours.csv"_qs, "A"));
        typeAtEnd(opened, u"\nB"_qs);
        auto *untitled = new VorloDoc;
        untitled->setWriteLines(true);
        untitled->setLineArray({ u"Title"_qs });
        untitled->setDisplayName(u"Export.csv"_qs);
        auto *exported = new DocumentWindowController(untitled);
        controller()->addDocument(untitled);
        exported->show();
        QCOMPARE(controller()->documentCount(), 2);
        QVERIFY(controller()->closeAllDocuments()); // nothing edited in the export
        settle();
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rB"));
        QCOMPARE(controller()->documentCount(), 0);

        // An edit the file's encoding cannot hold: told, and the window closes only when the
        // user discards it.
        opened = controller()->openDocumentWithContentsOfURL(write(u"latin.csv"_qs, "Z\xfcrich"));
        typeAtEnd(opened, u" €"_qs);
        m_presenter->alertAnswers = { 0 }; // Cancel
        QVERIFY(!opened->close());
        QCOMPARE(m_presenter->errors.size(), 1);
        m_presenter->alertAnswers = { 1 }; // Discard Changes
        QVERIFY(opened->close());
        settle();
        QCOMPARE(read(u"latin.csv"_qs), QByteArray("Z\xfcrich"));
        QCOMPARE(controller()->documentCount(), 0);

        untitled = new VorloDoc;
        untitled->setWriteLines(true);
        untitled->setLineArray({ u"Title"_qs });
        exported = new DocumentWindowController(untitled);
        controller()->addDocument(untitled);
        exported->show();
        typeAtEnd(exported, u"\nTyped"_qs);
        QCOMPARE(untitled->lineArray(), (QStringList { u"Title"_qs, u"Typed"_qs }));
        m_presenter->alertAnswers = { 1 }; // Cancel
        QVERIFY(!exported->close());
        QCOMPARE(controller()->documentCount(), 1);
        m_presenter->alertAnswers = { 2 }; // Don't Save
        QVERIFY(exported->close());
        settle();
        QCOMPARE(controller()->documentCount(), 0);
        QCOMPARE(m_presenter->alerts.size(), 4);
    }

private:
    RecordingErrorPresenter *m_presenter = nullptr;
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ExtensionCSV> m_extension;
};

QTEST_MAIN(AppDocumentControllerTest)
#include "AppDocumentControllerTest.moc"
