#include "extensions/csv/AppDocumentController.h"
#include "extensions/ExtensionPublishEntry.h"
#include "extensions/csv/DocumentTextView.h"
#include "extensions/csv/DocumentWindowController.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/csv/VorloDoc.h"
#include "model/TimeRecordMO.h"
#include "platform/QuitRequest.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/DefaultsKeys.h"
#include "support/ModelStoreFixture.h"
#include "support/RecordingErrorPresenter.h"
#include "support/ThreadTimer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
        window->textView()->setCursorPosition(window->textView()->documentText().end());
        window->textView()->insertText(text);
    }
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Saves as the Save button does and waits until the file is written, if the save started.
    static void save(DocumentWindowController *window)
    {
        QSignalSpy finished(window, &DocumentWindowController::saveFinished);
        window->saveDocument();
        if (window->isSaving())
            QVERIFY(finished.wait(60000));
    }
    static qsizetype lineCount(DocumentWindowController *window)
    {
        return window->textView()->documentText().lineCount();
    }
    static QString lineText(DocumentWindowController *window, int line)
    {
        return window->textView()->documentText().line(line).toString();
    }
    // Opens the file as the open panel does and waits until its window shows all of it: the
    // window, or null when the file was refused.
    static DocumentWindowController *open(const QString &path)
    {
        QSignalSpy opened(controller(), &AppDocumentController::documentOpened);
        QSignalSpy refused(controller(), &AppDocumentController::documentNotOpened);
        DocumentWindowController *window = controller()->openDocumentWithContentsOfURL(path);
        if (!window) {
            if (!QTest::qWaitFor([&] { return !opened.isEmpty() || !refused.isEmpty(); }, 60000) || opened.isEmpty())
                return nullptr;
            window = opened.first().first().value<DocumentWindowController *>();
        }
        if (!QTest::qWaitFor([window] { return window->isLoaded(); }, 60000))
            return nullptr;
        return window;
    }
    // The longest time the main thread kept a timer ticking every few milliseconds waiting,
    // from now until `done`, not counting time it only stood ready while other programs had the
    // processors.
    static qint64 longestStall(const std::function<bool()> &done, int timeoutMs = 60000)
    {
        ThreadTimer since;
        QElapsedTimer total;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
        since.start();
        total.start();
        tick.start();
        while (!done() && total.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return std::max(longest, since.elapsed());
    }
    static qint64 peakResidentKilobytes()
    {
        QFile status(u"/proc/self/status"_qs);
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }
    // The peak so far becomes the resident size now (Linux), so that each case measures its own.
    static void resetPeakResident()
    {
#ifdef __GLIBC__
        malloc_trim(0); // What earlier cases freed no longer counts as resident.
#endif
        QFile clear(u"/proc/self/clear_refs"_qs);
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    static qint64 residentKilobytes()
    {
        QFile status(u"/proc/self/status"_qs);
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<DocumentWindowController *>();
    }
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
            window->finishSaving();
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
        QSignalSpy opened(controller(), &AppDocumentController::documentOpened);
        static_cast<QDialog *>(panel)->accept(); // as the Open button does
        settle();
        QVERIFY(!controller()->presentsOpenDialog());
        QVERIFY(!controller()->openPanel());
        QVERIFY(opened.wait());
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

    // An edit is saved in place, in the file's own encoding and line ends (also when the text
    // was replaced whole, for a moment without a line end).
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
        QTest::newRow("line feeds, the whole text replaced")
            << QByteArray("a\nb") << u"a\nb"_qs << u"whole:c\nd"_qs << QByteArray("c\nd");
        QTest::newRow("CR LF, the whole text replaced")
            << QByteArray("a\r\nb") << u"a\nb"_qs << u"whole:c\nd"_qs << QByteArray("c\r\nd");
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
        DocumentWindowController *window = open(write(u"in.csv"_qs, contents));
        QVERIFY(window);
        QCOMPARE(window->textView()->toPlainText(), shown);
        QVERIFY(!window->isWindowModified());
        if (typed.startsWith(u"whole:")) {
            // As typed: the first key replaces everything, the rest follow.
            window->textView()->selectAll();
            for (const QChar c : typed.mid(6))
                window->textView()->insertText(QString(c));
        } else {
            typeAtEnd(window, typed);
        }
        QVERIFY(window->isWindowModified());
        save(window);
        QVERIFY(m_presenter->errors.isEmpty());
        QCOMPARE(read(u"in.csv"_qs), saved);
        QVERIFY(!window->isWindowModified());
        QVERIFY(!window->document()->isDocumentEdited());
    }

    // A file that cannot be read opens nothing and says why, naming the file; the read's
    // progress is gone while that is shown, so that its delayed show cannot come up over the
    // alert and take its keys.
    void unreadableFilesOpenNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("missing") << u"gone.csv"_qs << QByteArray();
        QTest::newRow("folder") << u"folder.csv"_qs << QByteArray();
        QTest::newRow("not text") << u"image.csv"_qs << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("pipe") << u"pipe.csv"_qs << QByteArray();
        QTest::newRow("too large to show") << u"large.csv"_qs << QByteArray("too large");
        QTest::newRow("a line too long to show")
            << u"line.csv"_qs << QByteArray(VorloDoc::MaximumLineCharacters + 1, 'x');
    }
    void unreadableFilesOpenNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        if (name == u"folder.csv") {
            QDir(m_folder->path()).mkdir(name);
        } else if (name == u"pipe.csv") {
            QCOMPARE(::mkfifo(QFile::encodeName(m_folder->filePath(name)).constData(), 0600), 0);
        } else if (name == u"large.csv") {
            // Sparse: as large as it says, at no cost.
            QFile file(write(name, "Title\n"));
            QVERIFY(file.resize(VorloDoc::MaximumDocumentBytes + 1));
        } else if (!contents.isEmpty()) {
            write(name, contents);
        }
        QStringList progressWhileShown;
        m_presenter->whileShown = [&progressWhileShown] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QProgressDialog *>(widget))
                    progressWhileShown.append(widget->objectName());
            }
        };
        QSignalSpy refused(controller(), &AppDocumentController::documentNotOpened);
        QVERIFY(!controller()->openDocumentWithContentsOfURL(m_folder->filePath(name)));
        QVERIFY(refused.wait());
        QCOMPARE(m_presenter->errors.size(), 1);
        QCOMPARE(progressWhileShown, QStringList());
        QVERIFY2(m_presenter->errors.first().displayText().contains(name),
            qPrintable(m_presenter->errors.first().displayText()));
        QVERIFY(windows().isEmpty());
        QCOMPARE(controller()->documentCount(), 0);
    }

    // Opening a file that is open already shows its window; it is counted once.
    void anOpenFileOpensOnce()
    {
        const QString path = write(u"hours.csv"_qs, "a");
        QSignalSpy opened(controller(), &AppDocumentController::documentOpened);
        QVERIFY(!controller()->openDocumentWithContentsOfURL(path));
        // Asked again while it is read: still one window.
        QVERIFY(!controller()->openDocumentWithContentsOfURL(path));
        QVERIFY(opened.wait());
        DocumentWindowController *first = opened.first().first().value<DocumentWindowController *>();
        QCOMPARE(controller()->openDocumentWithContentsOfURL(m_folder->path() + u"/./hours.csv"), first);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(controller()->documentCount(), 1);
        QCOMPARE(windows().size(), 1);
    }

    // A line the extension wrote into an open file is not overwritten by the window's save
    // unless the user says so.
    void anotherWriteToTheFileIsKeptUnlessTheUserReplacesIt()
    {
        DocumentWindowController *window = open(write(u"hours.csv"_qs, "A"));
        typeAtEnd(window, u"\nEdited"_qs);
        QCOMPARE(liveWrite(u"Live"_qs), QList<bool> { true });
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rLive"));

        m_presenter->alertAnswers = { 0 }; // Cancel
        save(window);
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
        save(window);
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rEdited"));
        // Saved: the next save asks nothing.
        typeAtEnd(window, u"!"_qs);
        save(window);
        QCOMPARE(m_presenter->alerts.size(), 4);
        QCOMPARE(read(u"hours.csv"_qs), QByteArray("A\rEdited!"));
    }

    // Closing keeps the edits: a file's in place, an untitled document's only when the user
    // lets them go.
    void closingKeepsEdits()
    {
        DocumentWindowController *opened = open(write(u"hours.csv"_qs, "A"));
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
        opened = open(write(u"latin.csv"_qs, "Z\xfcrich"));
        typeAtEnd(opened, u" €"_qs);
        // Its file is written first, then the window goes or asks.
        m_presenter->alertAnswers = { 0 }; // Cancel
        QSignalSpy finished(opened, &DocumentWindowController::saveFinished);
        QVERIFY(!opened->close());
        QVERIFY(finished.wait());
        QCOMPARE(m_presenter->errors.size(), 1);
        QVERIFY(opened->isVisible());
        m_presenter->alertAnswers = { 1 }; // Discard Changes
        const QPointer<DocumentWindowController> closing(opened);
        QVERIFY(!opened->close());
        QVERIFY(finished.wait());
        QVERIFY(!closing || !closing->isVisible());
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

    // A large file opens without holding the window up, whatever its shape within the bounds: it
    // is read on a worker, the window answers throughout, and paging, scrolling to either end
    // and typing never keep it waiting; it takes at most about ten times the file's size.
    void aLargeFileOpensWithoutHoldingTheWindow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("ordinary lines") << QByteArray("2026-12-01;Design review;1:30;Acme") << QByteArray("\r")
                                        << VorloDoc::MaximumDocumentBytes * 3 / 4;
        QTest::newRow("one-byte lines") << QByteArray("a") << QByteArray("\n") << VorloDoc::MaximumDocumentBytes - 2;
        QTest::newRow("lines as long as admitted") << QByteArray(VorloDoc::MaximumLineCharacters - 100, 'x')
                                                   << QByteArray("\r\n") << VorloDoc::MaximumDocumentBytes * 4 / 5;
    }

    void aLargeFileOpensWithoutHoldingTheWindow()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, end);
        QFETCH(qsizetype, bytes);
        const QByteArray one = line + end;
        const int lines = int(bytes / one.size());
        const QString path = write(u"large.csv"_qs, one.repeated(lines));
        const qint64 fileKilobytes = qint64(one.size()) * lines / 1024;
        resetPeakResident();
        const qint64 before = residentKilobytes();

        QSignalSpy opened(controller(), &AppDocumentController::documentOpened);
        ThreadTimer asked;
        asked.start();
        QVERIFY(!controller()->openDocumentWithContentsOfURL(path));
        QVERIFY2(asked.elapsed() < 100, qPrintable(QString::number(asked.elapsed())));
        DocumentWindowController *window = nullptr;
        const qint64 stall = longestStall([&] {
            if (!window && !opened.isEmpty())
                window = opened.first().first().value<DocumentWindowController *>();
            return window && window->isLoaded();
        });
        QVERIFY(window && window->isLoaded());
        const qint64 opening = asked.elapsed();
        QWidget *view = window->textView();
        // Paging down, to the end and back, and across a long line, each shown before the next.
        qint64 moving = 0;
        auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(view, key, modifiers);
            bool painted = false;
            QTimer::singleShot(0, [&painted] { painted = true; });
            moving = std::max(moving, longestStall([&painted] { return painted; }));
        };
        for (int page = 0; page < 5; ++page)
            key(Qt::Key_PageDown);
        key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_Up);
        key(Qt::Key_End);
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_End);
        key(Qt::Key_End, Qt::ControlModifier);
        const qint64 grown = peakResidentKilobytes() - before;
        qInfo("%lld KB, %d lines shown in %lld ms; the window waited at most %lld ms opening, %lld ms moving; "
              "memory grew by %lld KB",
            fileKilobytes, lines, opening, stall, moving, grown);
        QVERIFY2(stall < 100, qPrintable(u"the window waited %1 ms"_qs.arg(stall)));
        QVERIFY2(moving < 100, qPrintable(u"the window waited %1 ms"_qs.arg(moving)));
        QVERIFY(!window->textView()->isReadOnly());
        QCOMPARE(lineCount(window), qsizetype(lines) + 1);
        QCOMPARE(lineText(window, lines - 1), QString::fromLatin1(line));
        QVERIFY(!window->isWindowModified());
#ifndef __SANITIZE_ADDRESS__
        // Under AddressSanitizer the resident memory is mostly its shadow and its quarantine of
        // freed blocks, not what the document keeps.
        QVERIFY2(grown < 10 * fileKilobytes, qPrintable(u"%1 KB for a file of %2 KB"_qs.arg(grown).arg(fileKilobytes)));
#endif

        // Replacing the whole text and taking that back each take a moment, not seconds.
        ThreadTimer replacing;
        replacing.start();
        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keyClicks(view, u"x"_qs);
        QCOMPARE(lineCount(window), 1);
        QTest::keySequence(view, QKeySequence::Undo);
        const qint64 replaced = replacing.elapsed();
        qInfo("replaced and taken back in %lld ms", replaced);
        QCOMPARE(lineCount(window), qsizetype(lines) + 1);
        QCOMPARE(window->textView()->cursorPosition(), window->textView()->documentText().end());
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(replaced < 500, qPrintable(u"replaced and taken back in %1 ms"_qs.arg(replaced)));
#endif

        // Typing does not copy the whole text at each key; saving takes it.
        ThreadTimer typing;
        typing.start();
        QTest::keyClicks(view, u"Typed"_qs);
        QVERIFY2(typing.elapsed() < 250, qPrintable(QString::number(typing.elapsed())));
        QVERIFY(window->isWindowModified());
        save(window);
        QVERIFY(m_presenter->errors.isEmpty());
        const QByteArray saved = read(u"large.csv"_qs);
        QCOMPARE(saved.size(), qsizetype(one.size()) * lines + 5);
        QVERIFY(saved.endsWith(QByteArray(one + "Typed")));
        QCOMPARE(saved.count(end), lines);
    }

    // Saving a large file writes it on a worker: the window keeps answering while it is
    // replaced, the CSV extension writes nothing meanwhile, what was written is the edited text
    // in the file's line ends, and a quit while it is written waits for it and loses nothing.
    void aLargeSaveDoesNotHoldTheWindow_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("saved") << false;
        QTest::newRow("quit while saving") << true;
    }
    void aLargeSaveDoesNotHoldTheWindow()
    {
        QFETCH(bool, quit);
        // 24 MB of lines ending in CR LF.
        const QByteArray line = QByteArray(78, 'x') + "\r\n";
        const int lines = 300000;
        DocumentWindowController *window = open(write(u"large.csv"_qs, line.repeated(lines)));
        QVERIFY(window);
        typeAtEnd(window, u"Typed"_qs);
        ThreadTimer asked;
        window->saveDocument();
        const qint64 saving = asked.elapsed();
        // Meanwhile the CSV extension holds its lines back: one added to a file being replaced
        // would be lost.
        if (window->isSaving())
            QCOMPARE(liveWrite(u"Held"_qs), QList<bool> { false });
        qint64 stall = 0;
        if (quit) {
            QuitRequest::set();
            const bool closed = controller()->closeAllDocuments();
            QuitRequest::clear();
            QVERIFY(closed);
            settle();
            QCOMPARE(controller()->documentCount(), 0);
        } else {
            stall = longestStall([window] { return !window->document()->isDocumentEdited(); });
            QVERIFY(!window->isWindowModified());
        }
        QVERIFY(m_presenter->errors.isEmpty());
        QVERIFY(m_presenter->alerts.isEmpty());
        const QByteArray saved = read(u"large.csv"_qs);
        QCOMPARE(saved.size(), qsizetype(line.size()) * lines + 5);
        QVERIFY(saved.endsWith(QByteArray(line + "Typed")));
        // Nothing beside it: neither edits kept apart nor a temporary file left.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"large.csv"_qs });
        qInfo("saving asked %lld ms of the window, which then waited at most %lld ms", saving, stall);
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(saving < 100, qPrintable(u"saving took %1 ms of the window"_qs.arg(saving)));
        QVERIFY2(stall < 100, qPrintable(u"the window waited %1 ms"_qs.arg(stall)));
#endif
    }

    // Asked to quit by a signal, a window with edits keeps them without a question: in its file,
    // or beside it when another program changed the file or its encoding cannot hold them (then
    // in UTF-8), or in the last save folder when it has none; the file another program wrote is
    // never written over.
    void aQuitKeepsEditsWithoutAsking_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("inFile");
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("file as it was read")
            << u"file"_qs << u"\nEdited"_qs << QByteArray("A\rEdited") << QString() << QByteArray();
        QTest::newRow("file another program changed") << u"changed"_qs << u"\nEdited"_qs << QByteArray("A\rLive")
                                                      << u"hours (edited).csv"_qs << QByteArray("A\rEdited");
        QTest::newRow("edits the file's encoding cannot hold")
            << u"latin"_qs << u"\n€ 5"_qs << QByteArray("Z\xfcrich") << u"hours (edited).csv"_qs
            << QByteArray("Z\xc3\xbcrich\r\xe2\x82\xac 5");
        QTest::newRow("untitled export") << u"untitled"_qs << u"\nEdited"_qs << QByteArray()
                                         << u"Export (edited).csv"_qs << QByteArray("A\rEdited");
    }
    void aQuitKeepsEditsWithoutAsking()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QByteArray, inFile);
        QFETCH(QString, beside);
        QFETCH(QByteArray, kept);
        DocumentWindowController *window = nullptr;
        if (kind == u"untitled") {
            UserDefaults::standardUserDefaults()->setObject(m_folder->path(), DefaultsKeys::LastSaveFolder);
            auto *untitled = new VorloDoc;
            untitled->setWriteLines(true);
            untitled->setLineArray({ u"A"_qs });
            untitled->setDisplayName(u"Export"_qs);
            window = new DocumentWindowController(untitled);
            controller()->addDocument(untitled);
            window->show();
        } else {
            window = open(write(u"hours.csv"_qs, kind == u"latin" ? "Z\xfcrich" : "A"));
        }
        QVERIFY(window);
        typeAtEnd(window, typed);
        if (kind == u"changed")
            QCOMPARE(liveWrite(u"Live"_qs), QList<bool> { true });
        QuitRequest::set();
        const bool closed = controller()->closeAllDocuments();
        QuitRequest::clear();
        QVERIFY(closed);
        QVERIFY(m_presenter->alerts.isEmpty());
        settle();
        QCOMPARE(controller()->documentCount(), 0);
        if (!inFile.isNull())
            QCOMPARE(read(u"hours.csv"_qs), inFile);
        if (!beside.isEmpty())
            QCOMPARE(read(beside), kept);
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files).size(), int(!inFile.isNull()) + int(!beside.isEmpty()));
    }

    // When the folder the edits would go to takes nothing (here one no file can be made in),
    // they go into the program's data folder, and the next launch says where they are.
    void aQuitKeepsEditsInTheDataFolderWhenTheirFolderRefusesThem()
    {
        UserDefaults::standardUserDefaults()->setObject(u"/proc"_qs, DefaultsKeys::LastSaveFolder);
        auto *untitled = new VorloDoc;
        untitled->setWriteLines(true);
        untitled->setLineArray({ u"A"_qs });
        untitled->setDisplayName(u"Export"_qs);
        auto *window = new DocumentWindowController(untitled);
        controller()->addDocument(untitled);
        window->show();
        typeAtEnd(window, u"\nEdited"_qs);
        QuitRequest::set();
        const bool closed = controller()->closeAllDocuments();
        QuitRequest::clear();
        QVERIFY(closed);
        settle();
        const QString kept = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                 .filePath(u"Export (edited).csv"_qs);
        QFile file(kept);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(kept));
        QCOMPARE(file.readAll(), QByteArray("A\rEdited"));
        QVERIFY(m_presenter->notified.isEmpty());

        // The next launch.
        AppDocumentController::tellEditsKeptAtQuit();
        QCOMPARE(m_presenter->notified.size(), 1);
        QVERIFY2(m_presenter->notified.first().failureReason.contains(kept),
            qPrintable(m_presenter->notified.first().failureReason));
        AppDocumentController::tellEditsKeptAtQuit();
        QCOMPARE(m_presenter->notified.size(), 1);
        QVERIFY(file.remove());
    }

private:
    RecordingErrorPresenter *m_presenter = nullptr;
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ExtensionCSV> m_extension;
};

QTEST_MAIN(AppDocumentControllerTest)
#include "AppDocumentControllerTest.moc"
