/*
 * Drives the extension editor window against an engine set up by a fixture, mostly by clicking
 * widgets looked up by object name. After each action a test compares the extension object, the
 * rows or fields of the settings pane, and where storage matters the list in the user defaults.
 * Delays are passed by advancing the fixture's clock, not by waiting. Alerts and errors go to a
 * recording presenter, so the answer to a question has to be set before the click that asks it.
 * Each test gets its own fixture and editor, built in that order and torn down in reverse.
 */
#include "engine/ExtensionQueue.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/editor/DefaultTokenViewController.h"
#include "extensions/editor/ExtensionAccess.h"
#include "extensions/editor/ExtensionEditorWindowController.h"
#include "extensions/editor/ExtensionListModel.h"
#include "extensions/editor/ExtensionParameterViewController.h"
#include "extensions/editor/TokenField.h"
#include "extensions/editor/TokenFieldEditing.h"
#include "extensions/script/ExtensionScript.h"
#include "extensions/tokens/TokenVocabulary.h"
#include "extensions/webservice/ExtensionWebservice.h"
#include "model/TimeRecordMO.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "services/FormatOptions.h"
#include "support/EngineTestFixture.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"
#include "widgets/WrappedTextLabel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

// Qt Test runs each private slot as a test, except the slots ending in _data, which supply the
// rows for the test of the same name, and init() and cleanup(), which run around each test and
// each data row. The helpers above the slots are plain private methods, so they are not run as
// tests.
class ExtensionEditorTest : public QObject {
    Q_OBJECT

private:
    // The helpers go through m_editor at each call, because a test may replace the editor halfway,
    // as storedSettingsItCannotReadAreKept() does. A reference or pane pointer taken before that
    // would dangle.
    ExtensionEditorWindowController &editor() { return *m_editor; }
    ExtensionParameterViewController *parameters() { return m_editor->extensionParameterViewController(); }
    // Read from the defaults at each call, so a test sees what has been written there and not what
    // the extension objects hold in memory.
    QVariantList storedList() const
    {
        return UserDefaults::standardUserDefaults()->arrayForKey(CountController::ExtensionsKey);
    }
    // Finds an entry by its identity, not by its position. With no match the result is an empty
    // map, whose values read as false or as empty text, so a test that expects a stored value
    // fails on the comparison.
    QVariantMap storedEntry(const Extension *extension) const
    {
        // toMap() turns an item that is no dictionary into an empty map, so such an item is passed
        // over.
        for (const QVariant &item : storedList()) {
            if (item.toMap().value(Extension::InternalUUIDKey) == extension->internalUUID())
                return item.toMap();
        }
        return {};
    }
    // The search covers the whole pane below its root. It gives null when no box has that name, so
    // the extension on show must be of a kind that has the box.
    QCheckBox *checkBox(const QString &name) { return parameters()->findChild<QCheckBox *>(name); }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first, as the editor is constructed with its engine.
        m_fixture = std::make_unique<EngineTestFixture>();
        // A fresh installation starts with one CSV extension.
        Extension::registerStandardKinds();
        m_editor = std::make_unique<ExtensionEditorWindowController>(m_fixture->engine());
        // Called for its effect, with the result unused: the tests reach for the pane and the list
        // straight away, and most of them never show the window on screen.
        m_editor->window();
    }
    void cleanup()
    {
        // The editor works on the fixture's engine, so it has to go before the fixture does.
        m_editor.reset();
        m_fixture.reset();
    }

    // Each kind shows exactly its rows, then the Apply and Revert row.
    void newExtensionShowsItsKindsRows_data()
    {
        // The three lists run in parallel, one element for each row of the pane from top to
        // bottom, so a row added to a kind needs an element in each of them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QList<int>>("heights");
        // The texts are compared letter for letter with what the pane reports, so the spelling
        // here and in the pane can only change together. An empty label stands for a row whose
        // content has no label text, such as the Apply row at the end.
        QTest::newRow("CSV") << ExtensionCSV::ClassName
                             << QStringList { u"File Extension"_qs, u"File Location:"_qs, u"File Name:"_qs,
                                    u"Content:"_qs, u"Header Line:"_qs, u"Encoding:"_qs, u"File Tags:"_qs, u""_qs }
                             << QStringList { u"cellParameterHeader"_qs, u"cellFileLocation"_qs,
                                    u"cellParameterText"_qs, u"cellParameterText"_qs, u"cellParameterButton"_qs,
                                    u"cellFileEncoding"_qs, u"cellParameterText"_qs, u"cellBotton"_qs }
                             << QList<int> { 42, 50, 38, 152, 38, 38, 38, 38 };
        QTest::newRow("calendar") << u"ExtensionCalendar"_qs
                                  << QStringList { u""_qs, u"Calendar:"_qs, u"Title:"_qs, u"Notes:"_qs, u"Location:"_qs,
                                         u"URL:"_qs, u""_qs }
                                  << QStringList { u"cellParameterHeader"_qs, u"cellParameterText"_qs,
                                         u"cellParameterText"_qs, u"cellParameterText"_qs, u"cellParameterText"_qs,
                                         u"cellParameterText"_qs, u"cellBotton"_qs }
                                  << QList<int> { 42, 38, 76, 114, 38, 38, 38 };
        // The heights belong to the rows, not to the cell identifiers: cellParameterText is 38
        // high for the server URL and 152 for the parameters.
        QTest::newRow("web service") << ExtensionWebservice::ClassName
                                     << QStringList { u""_qs, u"Server URL:"_qs, u"Parameter:"_qs, u"Methode:"_qs,
                                            u"On Start:"_qs, u""_qs }
                                     << QStringList { u"cellParameterHeader"_qs, u"cellParameterText"_qs,
                                            u"cellParameterText"_qs, u"cellRequestMethode"_qs,
                                            u"cellParameterButton"_qs, u"cellBotton"_qs }
                                     << QList<int> { 42, 38, 152, 38, 38, 38 };
        QTest::newRow("script") << ExtensionScript::ClassName
                                << QStringList { u""_qs, u"Script Handler:"_qs, u"Parameter:"_qs, u""_qs }
                                << QStringList { u"cellParameterHeader"_qs, u"cellScriptName"_qs,
                                       u"cellParameterText"_qs, u"cellBotton"_qs }
                                << QList<int> { 42, 50, 152, 38 };
    }
    void newExtensionShowsItsKindsRows()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, heights);
        // A new extension has to become the selected one and the one in the pane without a further
        // call; the two comparisons below check these separately.
        Extension *extension = editor().newExtension(kind);
        QVERIFY(extension);
        QCOMPARE(editor().selectedExtension(), extension);
        QCOMPARE(parameters()->extension(), extension);
        QCOMPARE(parameters()->cellIdentifiers(), cells);
        QStringList shownLabels;
        QList<int> shownHeights;
        // Labels come from the row descriptions and heights from the widgets built for them, so a
        // description without a matching widget shows up here as well. A missing label reads as an
        // empty text.
        for (int row = 0; row < parameters()->contentArray().size(); ++row) {
            shownLabels.append(parameters()->contentArray()[row].toMap().value(u"label"_qs).toString());
            shownHeights.append(parameters()->rowWidget(row)->height());
        }
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownHeights, heights);
        // Every token row is bound to a setting of the kind.
        for (const QVariant &row : parameters()->contentArray()) {
            const QString key = row.toMap().value(u"fieldBinding"_qs).toString();
            // The field is looked up before it is asked whether it is enabled, so a binding that
            // leads to no field fails with its key in the message and does not follow a null
            // pointer.
            if (row.toMap().value(u"cellID"_qs) == u"cellParameterText"_qs)
                QVERIFY2(parameters()->tokenFieldForKey(key) && parameters()->tokenFieldForKey(key)->isEnabled(),
                    qPrintable(key));
        }
        // The heading row is grey, the row below it white.
        QCOMPARE(parameters()->rowWidget(0)->property("whiteLevel").toDouble(), 0.98);
        QCOMPARE(parameters()->rowWidget(1)->property("whiteLevel").toDouble(), 1.0);
    }

    void noExtensionShowsThePlaceholder()
    {
        // Null is a valid argument: it leaves the pane with a single placeholder row.
        parameters()->setExtension(nullptr);
        QCOMPARE(parameters()->cellIdentifiers(), QStringList { ExtensionParameterViewController::CellNoExtension });
    }

    // A stopped extension can always be seen and started again: Apply clears its problem even
    // without an edit, and the problem row leaves half a second later.
    void applyClearsTheProblemAndItsRow()
    {
        Extension *extension = editor().selectedExtension();
        QVERIFY(extension);
        // The problem is set directly on the extension, without a failing report, so that this
        // test covers just the pane's reaction to it.
        extension->setProblemText(u"No file location selected"_qs);
        extension->setProblem(true);
        // The pane does not follow at once: the problem row is still absent here and is in place
        // once half a second has passed.
        QVERIFY(parameters()->cellIdentifiers().first() != ExtensionParameterViewController::CellProblem);
        m_fixture->env().advance(0.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), ExtensionParameterViewController::CellProblem);
        QVERIFY(parameters()->findChild<QLabel *>(u"problemText"_qs)->text().contains(u"No file location selected"_qs));
        // Rows keep their colours under a problem row.
        QCOMPARE(parameters()->rowWidget(1)->property("whiteLevel").toDouble(), 0.98);
        QCOMPARE(parameters()->rowWidget(2)->property("whiteLevel").toDouble(), 1.0);

        // The click clears the problem on the extension immediately, while the row stays for its
        // delay. At 0.4 seconds it is still there; at 0.4 + 0.2 = 0.6 the half second is over and
        // the heading is the first row again.
        parameters()->findChild<QPushButton *>(u"applyButton"_qs)->click();
        QVERIFY(!extension->problem());
        QVERIFY(extension->problemText().isEmpty());
        QVERIFY(!extension->editing());
        m_fixture->env().advance(0.4);
        QCOMPARE(parameters()->cellIdentifiers().first(), ExtensionParameterViewController::CellProblem);
        m_fixture->env().advance(0.2);
        QCOMPARE(parameters()->cellIdentifiers().first(), u"cellParameterHeader"_qs);
    }

    // An extension that fails again right after Apply, while its problem row is still in view,
    // shows the new problem's text in the row, its tip and the list, and again when the editor
    // shows it anew.
    void aProblemRightAfterApplyShowsItsText()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(csv);
        // Settings are changed by a round trip through the dictionary: take the current ones,
        // alter some keys, load them back. Local folder mode without a stored path makes a report
        // fail with "No file location selected".
        QVariantMap settings = csv->convertToDictionary();
        settings.insert(ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder));
        settings.remove(ExtensionCSV::PathDataKey);
        csv->initializeExtensionWithDict(settings);
        csv->setLifeReporting(true);
        CountController *engine = m_fixture->engine();
        // Starting and at once stopping a record gives a finished work-time to report. The report
        // is not made within this call, so the clock has to move on before the problem can be
        // checked.
        engine->stopTimeRecord(engine->startWithItem(nullptr), TimeRecordMO::StopMode::User);
        m_fixture->env().advance(2.5);
        QVERIFY(csv->problem());
        // The label is looked up afresh each time, since the row may have been rebuilt in between.
        // With no label the result is empty and the comparison fails without following a null
        // pointer. Text and tip are joined by a bar, and just the text carries the "Problem: "
        // prefix.
        const auto shown = [&] {
            auto *label = parameters()->findChild<WrappedTextLabel *>(u"problemText"_qs);
            return label ? label->text() + u'|' + label->toolTip() : QString();
        };
        const QString expected = u"Problem: No file location selected|No file location selected"_qs;
        QCOMPARE(shown(), expected);

        parameters()->findChild<QPushButton *>(u"applyButton"_qs)->click();
        // The clock has not moved since the click, so the new attempt and its failure both happen
        // inside it. The removal of the row that clearing the first problem set off must not take
        // away or blank the row of the second.
        QVERIFY2(csv->problem(), "the report is tried at once and fails again");
        QCOMPARE(shown(), expected);
        // One second is past the half-second delay, so a late update of the row would have
        // happened by now.
        m_fixture->env().advance(1);
        QCOMPARE(shown(), expected);
        QCOMPARE(editor().listModel()->index(0).data(Qt::ToolTipRole).toString(), u"No file location selected"_qs);
        // Going through null hands the pane a different extension each time; setting csv again
        // directly would give it the one it already shows.
        parameters()->setExtension(nullptr);
        parameters()->setExtension(csv);
        m_fixture->env().advance(1);
        QCOMPARE(shown(), expected);
    }

    // A text with a word longer than the pane (a path, a script's answer in the problem text, a
    // folder's name) is cut to its row: the pane gets no horizontal scroll bar and its buttons
    // stay in view.
    void longTextsKeepTheButtonsInView_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("folderName");
        // The first case has a problem word of 14 + 400 + 10 = 424 characters and a short folder
        // name, the second a short word and a folder name of 250. So in each case one of the two
        // labels must be cut and the other must not. 250 stays under the usual limit of 255 bytes
        // for a file name, so the folder can be created.
        QTest::newRow("problem text") << u"/home/someone/"_qs + QString(400, u'x') + u"/hours.csv"_qs << u"Hours"_qs;
        QTest::newRow("folder name") << u"hours.csv"_qs << QString(250, u'y');
    }
    void longTextsKeepTheButtonsInView()
    {
        QFETCH(QString, word);
        QFETCH(QString, folderName);
        QWidget *window = editor().window();
        // A fixed size, because what fits in a row depends on the width of the pane.
        window->resize(1080, 640);
        window->show();
        // Visibility and positions are checked below, and they mean something just once the window
        // is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *extension = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(extension);
        QTemporaryDir base;
        const QString folder = QDir(base.path()).filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        QVariantMap settings = extension->convertToDictionary();
        settings.insert(ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder));
        // The path is stored as UTF-8 bytes, not as a text.
        settings.insert(ExtensionCSV::PathDataKey, folder.toUtf8());
        extension->initializeExtensionWithDict(settings);
        parameters()->setExtension(extension);
        // One failure is described while 12 reports are counted, so the row has to say that 12 - 1
        // = 11 more are waiting.
        extension->setEntryFailures(
            { { 1, u"A"_qs, u"The file \u201c"_qs + word + u"\u201d could not be read."_qs } }, 12);
        m_fixture->env().advance(0.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), ExtensionParameterViewController::CellProblem);
        auto *scroll = parameters()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Once the row shows and the rows are laid out again, the content is as wide as it asks.
        QTRY_VERIFY(parameters()->rowWidget(0)->isVisible());
        // Layout settles over several passes of the event loop, hence the retrying comparison. The
        // larger of the two widths is expected: the content fills the viewport, unless its own
        // minimum is wider, which the scroll bar check below would then reveal.
        QTRY_COMPARE(scroll->widget()->width(),
            std::max(scroll->viewport()->width(), scroll->widget()->minimumSizeHint().width()));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        for (const QString &name : { u"retryButton"_qs, u"dropButton"_qs, u"applyButton"_qs, u"revertButton"_qs }) {
            auto *button = parameters()->findChild<QPushButton *>(name);
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            // The button's rectangle is moved into the viewport's coordinates. contains() asks for
            // the whole rectangle, so a button that is cut off at an edge fails although
            // isVisible() is true for it.
            const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown),
                qPrintable(name + u" at "_qs + QString::number(shown.right()) + u" of "_qs
                    + QString::number(scroll->viewport()->width())));
        }
        auto *label = parameters()->findChild<WrappedTextLabel *>(u"problemText"_qs);
        QVERIFY(label);
        const QStringList lines = label->shownLines();
        // The == binds tighter than the &&, so the ellipsis must be there exactly when the word is
        // long: 424 characters need one, the 9 of "hours.csv" must not have one.
        QVERIFY2(
            !lines.isEmpty() && lines.last().endsWith(u'\u2026') == (word.size() > 100), qPrintable(lines.join(u'|')));
        // However long the error, the row says how many reports wait.
        QVERIFY2(lines.join(u' ').contains(u"(11 more waiting)"_qs), qPrintable(lines.join(u'|')));
        // The width is measured line by line in the label's own font, as a single long line would
        // push the content wider than the pane.
        for (const QString &line : lines)
            QVERIFY(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width());
        // What the row cuts off stays readable in the tip, which holds the whole summary.
        QCOMPARE(label->toolTip(), extension->problemSummary());
        // The folder's name is cut to its row too; the whole path is a hover away.
        auto *path = parameters()->findChild<WrappedTextLabel *>(u"pathTextField"_qs);
        QVERIFY(path);
        const QStringList shown = path->shownLines();
        QCOMPARE(shown.size(), 1);
        QVERIFY(path->fontMetrics().horizontalAdvance(shown.first()) <= path->contentsRect().width());
        QCOMPARE(shown.first().endsWith(u'\u2026'), folderName.size() > 100);
        QCOMPARE(path->toolTip(), folder);
        window->close();
    }

    // A report that failed on its own shows as a problem row that names the work-time and the
    // error, with Try Again and Drop (asked first); the row goes once no failed report is left.
    void failedReportsCanBeTriedAgainOrDropped()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(csv);
        QTemporaryDir folder;
        QVariantMap settings = csv->convertToDictionary();
        settings.insert(ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder));
        settings.insert(ExtensionCSV::PathDataKey, folder.path().toUtf8());
        csv->initializeExtensionWithDict(settings);
        csv->setLifeReporting(true);
        // The file path is built from the title alone, which lets the title of a single record
        // decide whether its report can be written.
        csv->setFilePathTokenArray({ TokenDictionary { { TokenKeys::Placeholder, u"title"_qs } } });
        RecordingErrorPresenter *told = &m_fixture->store().presenter();
        CountController *engine = m_fixture->engine();
        TimeRecordMO *refused = engine->startWithItem(nullptr);
        // The slash in the title is a path separator and makes the file path invalid. The title is
        // set before the record is stopped, so the report already finds it.
        refused->setTitle(u"Client A/B"_qs);
        engine->stopTimeRecord(refused, TimeRecordMO::StopMode::User);
        m_fixture->env().advance(2.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), ExtensionParameterViewController::CellProblem);
        const QString text = parameters()->findChild<QLabel *>(u"problemText"_qs)->text();
        QVERIFY2(text.contains(u"Client A/B"_qs) && text.contains(u"File path is not valide"_qs), qPrintable(text));
        QCOMPARE(editor().listModel()->index(0).data(Qt::ToolTipRole).toString(),
            csv->problemSummary());
        // The failure was announced to the user once; the same count after Try Again shows that a
        // repeated failure is not announced a second time.
        QCOMPARE(told->notified.size(), 1);

        auto *retry = parameters()->findChild<QPushButton *>(u"retryButton"_qs);
        auto *drop = parameters()->findChild<QPushButton *>(u"dropButton"_qs);
        // isHidden() is used because the window is not shown in this test: isVisible() is false
        // for a widget whose window is not on screen, while isHidden() tells whether the button
        // itself was hidden.
        QVERIFY(retry && drop && !retry->isHidden() && !drop->isHidden());
        // The title still has its slash, so the attempt fails again and the report stays in the
        // queue.
        retry->click();
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        QCOMPARE(told->notified.size(), 1);
        // Answers are indexes into the alert's buttons. With a single failed report index 1
        // declines, so the queue still holds its entry after the first click.
        told->alertAnswers = { 1 };
        drop->click();
        QCOMPARE(told->alerts.size(), 1);
        QVERIFY(told->alerts.first().messageText.contains(u"Client A/B"_qs));
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        // The one prepared answer is used up, so this alert gets the presenter's default, which
        // confirms the drop.
        drop->click();
        QVERIFY(engine->extensionQueue()->isEmpty());
        // As with Apply, the problem row leaves half a second after its cause is gone.
        m_fixture->env().advance(0.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), u"cellParameterHeader"_qs);
        QCOMPARE(csv->statusIcon(), u"lifeReporting"_qs);
    }

    // Reports held back behind one that failed for a cause of the folder show as waiting with
    // it, and Drop offers to drop them all.
    void heldReportsCanBeDroppedTogether()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(csv);
        QVariantMap settings = csv->convertToDictionary();
        settings.insert(ExtensionCSV::FileModeKey, int(ExtensionCSV::LocalFolder));
        // No file can be made in /proc, and it has no free blocks: a full disk to the extension.
        settings.insert(ExtensionCSV::PathDataKey, QByteArray("/proc"));
        csv->initializeExtensionWithDict(settings);
        csv->setLifeReporting(true);
        CountController *engine = m_fixture->engine();
        // Three work-times are queued for the same folder. The first fails and the other two are
        // held behind it, hence "(2 more waiting)" below and "Drop All 3" in the alert.
        for (int i = 0; i < 3; ++i)
            engine->stopTimeRecord(engine->startWithItem(nullptr), TimeRecordMO::StopMode::User);
        m_fixture->env().advance(2.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), ExtensionParameterViewController::CellProblem);
        const QString text = parameters()->findChild<QLabel *>(u"problemText"_qs)->text();
        QVERIFY2(text.contains(u"(2 more waiting)"_qs), qPrintable(text));
        RecordingErrorPresenter *told = &m_fixture->store().presenter();
        // With several reports waiting the alert has three buttons, and index 1 is "Drop All 3".
        // For a single failed report the same index declines.
        told->alertAnswers = { 1 };
        parameters()->findChild<QPushButton *>(u"dropButton"_qs)->click();
        QCOMPARE(told->alerts.size(), 1);
        QCOMPARE(
            told->alerts.first().buttons, (QStringList { u"Drop This Report"_qs, u"Drop All 3"_qs, u"Cancel"_qs }));
        QVERIFY(engine->extensionQueue()->isEmpty());
        m_fixture->env().advance(0.5);
        QCOMPARE(parameters()->cellIdentifiers().first(), u"cellParameterHeader"_qs);
    }

    // What the editor cannot read is written back as it was stored: an entry that is no
    // dictionary, values of another type, keys of no kind. A second entry with the identity of
    // another gets one of its own, as an import does.
    void storedSettingsItCannotReadAreKept()
    {
        // Three known keys hold a text where the kind works with something else, for instance
        // content that is a plain text and no token array, and one key belongs to no kind. Each
        // must come back unchanged.
        const QVariantMap odd { { Extension::ExtensionClassKey, ExtensionCSV::ClassName },
            { Extension::ExtensionTitleKey, u"Odd"_qs }, { Extension::InternalUUIDKey, u"ODD-1"_qs },
            { Extension::LifeReportingKey, u"yes"_qs }, { ExtensionCSV::ContentKey, u"a;b"_qs },
            { ExtensionCSV::FileEncodingKey, u"4"_qs }, { u"FromALaterVersion"_qs, QVariantList { 1, u"x"_qs } } };
        // The twin has the same identity as the entry before it. Being the later of the two, it is
        // the one that has to get a new identity.
        const QVariantMap twin { { Extension::ExtensionClassKey, ExtensionCSV::ClassName },
            { Extension::ExtensionTitleKey, u"Twin"_qs }, { Extension::InternalUUIDKey, u"ODD-1"_qs } };
        const QVariantList stored { u"not a dictionary"_qs, odd, twin };
        // This writes past the running engine, which is why the fixture is restarted below to load
        // the list. The editor is released before that, as it works on the engine being replaced.
        UserDefaults::standardUserDefaults()->setObject(stored, CountController::ExtensionsKey);
        m_editor.reset();
        m_fixture->restart();
        m_editor = std::make_unique<ExtensionEditorWindowController>(m_fixture->engine());
        m_editor->window();
        // Three entries are stored but two rows are selected: the entry that is no dictionary
        // makes no extension. Showing each of the others in the pane is part of the test, since
        // that alone must not alter their settings.
        for (int row = 0; row < 2; ++row)
            editor().selectRow(row);
        // Apply acts on the twin, the extension on show, yet the whole list is written. That is
        // how the other two entries get the chance to be lost.
        parameters()->findChild<QPushButton *>(u"applyButton"_qs)->click();

        const QVariantList written = storedList();
        // The order is kept too: the text first, then the odd entry, then the twin.
        QCOMPARE(written.size(), 3);
        QCOMPARE(written.at(0), QVariant(u"not a dictionary"_qs));
        const QVariantMap kept = written.at(1).toMap();
        for (const QString &key : { Extension::LifeReportingKey, ExtensionCSV::ContentKey,
                 ExtensionCSV::FileEncodingKey, u"FromALaterVersion"_qs })
            QCOMPARE(kept.value(key), odd.value(key));
        const QString twinUUID = written.at(2).toMap().value(Extension::InternalUUIDKey).toString();
        QVERIFY(!twinUUID.isEmpty() && twinUUID != u"ODD-1"_qs);
        // value(0) gives a default error when the list is empty, so building the message does no
        // harm in the passing case.
        QVERIFY2(m_fixture->store().presenter().errors.isEmpty(),
            qPrintable(m_fixture->store().presenter().errors.value(0).displayText()));
        // The list with its foreign values must still be expressible as an XML property list.
        QVERIFY(PropertyList::toXml(written));
    }

    void revertRestoresTheStoredSettings()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(csv);
        // Applying first makes the stored settings equal to the current ones, so Revert has a
        // known state to return to.
        parameters()->applyChanges();
        const bool header = csv->headerLine();
        // A click changes the extension itself at once and marks it as being edited; Apply and
        // Revert decide afterwards whether the change is stored or undone.
        checkBox(u"headerLine"_qs)->click();
        QVERIFY(csv->editing());
        QCOMPARE(csv->headerLine(), !header);
        parameters()->findChild<QPushButton *>(u"revertButton"_qs)->click();
        QCOMPARE(csv->headerLine(), header);
        // The box is looked up again, so the check holds even if Revert has rebuilt the rows.
        QCOMPARE(checkBox(u"headerLine"_qs)->isChecked(), header);
        QVERIFY(!csv->editing());
    }

    void changingTheSelectionStoresUnappliedEdits()
    {
        auto *first = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        Extension *second = editor().newExtension(ExtensionWebservice::ClassName);
        // The new extension was appended as row 1 and selected, so the first one has to be
        // selected again before its box can be clicked.
        editor().selectRow(0);
        checkBox(u"flagAsBilled"_qs)->click();
        QVERIFY(first->editing());
        // There is no click on Apply here: leaving the extension is what stores its edit and ends
        // the editing state. The stored entry is checked as well as the object, which had the new
        // value since the click.
        editor().selectRow(1);
        QCOMPARE(parameters()->extension(), second);
        QVERIFY(!first->editing());
        QVERIFY(first->flagAsBilled());
        QCOMPARE(storedEntry(first).value(Extension::FlagAsBilledKey).toBool(), true);
    }

    void duplicateDeleteAndRename()
    {
        Extension *original = editor().selectedExtension();
        Extension *copy = editor().duplicateExtension();
        QVERIFY(copy);
        QCOMPARE(copy->extensionTitle(), u"CSV Extension (copy) 1"_qs);
        QVERIFY(copy->internalUUID() != original->internalUUID());
        QCOMPARE(editor().selectedExtension(), copy);

        auto &presenter = m_fixture->store().presenter();
        // Index 1 declines and index 0 confirms. Each answer serves one alert, so it is set anew
        // before each deletion that is tried.
        presenter.alertAnswers = { 1 };
        QVERIFY(!editor().deleteExtension());
        QCOMPARE(m_fixture->engine()->extensions().size(), 2);
        QCOMPARE(presenter.alerts.last().messageText,
            u"Are you sure you want to delete the extension \"CSV Extension (copy) 1\"?"_qs);
        // The Delete key in the list asks the same.
        presenter.alertAnswers = { 1 };
        // The key goes to the list view, which must ask before it deletes: the alert count rises
        // to 2, and the extension is still there for the confirmed deletion below.
        editor().tableView()->setFocus();
        QTest::keyClick(editor().tableView(), Qt::Key_Delete);
        QCOMPARE(presenter.alerts.size(), 2);
        presenter.alertAnswers = { 0 };
        QVERIFY(editor().deleteExtension());
        // The comparison is by pointer: the original must be the same object as before. The copy
        // is not touched from here on.
        QCOMPARE(m_fixture->engine()->extensions(), QList<Extension *> { original });
        QCOMPARE(storedList().size(), 1);
        QCOMPARE(editor().selectedExtension(), original);

        // Writing through the model is what editing the title in the list amounts to. The new
        // title is stored right away, without Apply.
        QVERIFY(editor().listModel()->setData(editor().listModel()->index(0), u"Invoices"_qs, Qt::EditRole));
        QCOMPARE(original->extensionTitle(), u"Invoices"_qs);
        QCOMPARE(storedEntry(original).value(Extension::ExtensionTitleKey).toString(), u"Invoices"_qs);
    }

    void exportAndImportKeepSettings()
    {
        QTemporaryDir folder;
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        // Mixes plain text with a token that has no identity yet, so that both forms pass through
        // the file.
        csv->setContentTokenArray({ u"a;"_qs, TokenVocabulary::tokenDictForPlaceholder(u"title"_qs) });
        const QString path = folder.filePath(u"x.vorloext"_qs);
        QVERIFY(editor().exportExtensionToFile(path, csv->convertToDictionary()));

        // The identity is in the list already, so the import gets a new one.
        const Result<Extension *> imported = editor().importExtensionFromFile(path);
        QVERIFY(imported);
        auto *copy = qobject_cast<ExtensionCSV *>(imported.value());
        QVERIFY(copy);
        QVERIFY(copy->internalUUID() != csv->internalUUID());
        // Shown in the editor, the imported tokens got identities; all else is as exported.
        TokenArray shown = copy->contentTokenArray();
        QVERIFY(!shown[1].toMap().value(TokenKeys::UID).toString().isEmpty());
        TokenDictionary token = shown[1].toMap();
        token.remove(TokenKeys::UID);
        shown[1] = token;
        QCOMPARE(shown, csv->contentTokenArray());
        QCOMPARE(editor().selectedExtension(), copy);

        auto &presenter = m_fixture->store().presenter();
        // A missing file fails the import and a folder in place of a file fails the export. Each
        // gives a false result and exactly one recorded error, so the count goes from 1 to 2.
        QVERIFY(!editor().importExtensionFromFile(folder.filePath(u"missing.vorloext"_qs)));
        QCOMPARE(presenter.errors.size(), 1);
        QVERIFY(!editor().exportExtensionToFile(folder.path(), csv->convertToDictionary()));
        QCOMPARE(presenter.errors.size(), 2);
    }

    // Keys that only copy, select or move change nothing: a token selected and copied stays in
    // the field and in the stored extension.
    void copyingNeverEdits_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("copy") << QKeySequence(QKeySequence::Copy);
        QTest::newRow("select all") << QKeySequence(QKeySequence::SelectAll);
        QTest::newRow("left") << QKeySequence(Qt::Key_Left);
        QTest::newRow("right") << QKeySequence(Qt::Key_Right);
        QTest::newRow("shift end") << QKeySequence(Qt::ShiftModifier | Qt::Key_End);
    }
    void copyingNeverEdits()
    {
        QFETCH(QKeySequence, keys);
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        QVERIFY(csv);
        // The tokens get their identities beforehand. Otherwise showing them in the pane would add
        // some, and the exact comparisons below would fail without any key having edited a thing.
        const TokenArray content = TokenFieldEditing::withIdentities(
            { u"a;"_qs, TokenVocabulary::tokenDictForPlaceholder(u"title"_qs), u";b"_qs });
        csv->setContentTokenArray(content);
        // The content was set behind the pane's back, so the extension is shown anew to load it
        // into the field.
        parameters()->setExtension(nullptr);
        parameters()->setExtension(csv);
        TokenField *field = parameters()->tokenFieldForKey(u"contentTokenArray"_qs);
        QVERIFY(field);
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        // Position 2 lies between "a;" and the token, so Shift+Right starts its selection at the
        // token. A key that replaced the selection would lose it.
        cursor.setPosition(2);
        field->setTextCursor(cursor);
        QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(field->textCursor().hasSelection());
        QTest::keySequence(field, keys);
        QCOMPARE(field->tokenArray(), content);
        QCOMPARE(csv->contentTokenArray(), content);
        QVERIFY(!csv->editing());
        // Storing must not change the content either, although nothing was edited.
        parameters()->findChild<QPushButton *>(u"applyButton"_qs)->click();
        QCOMPARE(csv->contentTokenArray(), content);
    }

    // Pasting one token twice gives two tokens; changing one through its popover leaves the other.
    void pastedTokensAreEditedOneByOne()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        TokenField *field = parameters()->tokenFieldForKey(u"fileTagsTokenArray"_qs);
        QVERIFY(field);
        const TokenArray copies
            = TokenFieldEditing::paletteCopies({ TokenVocabulary::tokenDictForPlaceholder(u"duration"_qs) });
        field->moveCursor(QTextCursor::End);
        // The same array goes in twice, so the different identities checked below must come from
        // the insertion and not from the copies made above.
        field->insertTokenArray(copies);
        field->insertTokenArray(copies);
        const TokenArray tags = csv->fileTagsTokenArray();
        QCOMPARE(tags.size(), 2);
        QVERIFY(csv->editing());
        const TokenDictionary second = tags[1].toMap();
        QVERIFY(tags[0].toMap().value(TokenKeys::UID) != second.value(TokenKeys::UID));

        // For this token the call returns no menu and opens the popover instead. Other tokens give
        // a menu, as the sub-token case below shows.
        QMenu *menu = parameters()->menuForToken(field, second);
        QVERIFY(!menu);
        QVERIFY(parameters()->infoPopover());
        QCOMPARE(parameters()->infoPopover()->titleString(), u"Duration"_qs);
        // The call names no token: the change goes to the one whose popover is open. It must reach
        // the extension and the field, and leave the first token as it was.
        parameters()->updateTokenKey(FormatOptions::Style, qint64(2), QString());
        QCOMPARE(csv->fileTagsTokenArray()[1].toMap().value(FormatOptions::Style).toInt(), 2);
        QCOMPARE(csv->fileTagsTokenArray()[0], tags[0]);
        QCOMPARE(field->tokenArray(), csv->fileTagsTokenArray());

        // A sub-token menu: choosing renames the token.
        field->insertTokenArray(
            TokenFieldEditing::paletteCopies({ TokenVocabulary::tokenDictForPlaceholder(u"additionalInfo"_qs) }));
        const TokenDictionary auxiliary = csv->fileTagsTokenArray().last().toMap();
        // The popover of the earlier token is closed before another token is asked for its menu.
        parameters()->dismissPopover();
        QMenu *subTokens = parameters()->menuForToken(field, auxiliary);
        QVERIFY(subTokens);
        QCOMPARE(subTokens->actions().size(), 7);
        // Choosing an entry changes two values of the token, its visible name and the sub-token it
        // stands for, and both must arrive in the extension.
        subTokens->actions()[2]->trigger();
        QCOMPARE(csv->fileTagsTokenArray().last().toMap().value(TokenKeys::Name).toString(), u"User Name"_qs);
        QCOMPARE(csv->fileTagsTokenArray().last().toMap().value(TokenKeys::SubToken).toString(),
            u"additionalInfo.userName"_qs);
    }

    // The clipboard carries tokens in their own format: copied in one field, pasted twice in
    // another, they arrive as two tokens of their own identity; plain text stays text.
    void clipboardPastesTokens()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        TokenField *source = parameters()->tokenFieldForKey(u"contentTokenArray"_qs);
        TokenField *target = parameters()->tokenFieldForKey(u"fileTagsTokenArray"_qs);
        source->setTokenArray(
            TokenFieldEditing::withIdentities({ TokenVocabulary::tokenDictForPlaceholder(u"title"_qs) }));
        source->selectAll();
        source->copy();
        target->moveCursor(QTextCursor::End);
        target->paste();
        target->paste();
        // Setting a plain text replaces the tokens on the clipboard, so the third paste has just
        // text to offer.
        QGuiApplication::clipboard()->setText(u";x"_qs);
        target->paste();
        const TokenArray tags = csv->fileTagsTokenArray();
        // Two pasted tokens and one text make three elements; the text remains an element of its
        // own behind the tokens.
        QCOMPARE(tags.size(), 3);
        QCOMPARE(tags[0].toMap().value(TokenKeys::Placeholder).toString(), u"title"_qs);
        QVERIFY(tags[0].toMap().value(TokenKeys::UID) != tags[1].toMap().value(TokenKeys::UID));
        QCOMPARE(tags[2].toString(), u";x"_qs);
    }

    void storedTokensWithoutIdentityGetOne()
    {
        auto *csv = qobject_cast<ExtensionCSV *>(editor().selectedExtension());
        // The token is set without an identity while the extension is already on show. Selecting
        // another extension and coming back makes the pane load it, and loading is what gives it
        // one.
        csv->setFilePathTokenArray(
            { TokenDictionary { { TokenKeys::Placeholder, u"title"_qs }, { TokenKeys::Name, u"Title"_qs } } });
        editor().newExtension(ExtensionScript::ClassName);
        editor().selectRow(0);
        QVERIFY(!csv->filePathTokenArray()[0].toMap().value(TokenKeys::UID).toString().isEmpty());
    }

    void missingScriptKeepsItsName()
    {
        auto *script = qobject_cast<ExtensionScript *>(editor().newExtension(ExtensionScript::ClassName));
        script->setScriptName(u"gone.sh"_qs);
        // Row 0 is the extension from the start and row 1 the script. Leaving and returning fills
        // the pop-up again, now with a name that no file in the folder has.
        editor().selectRow(0);
        editor().selectRow(1);
        QCOMPARE(script->scriptName(), u"gone.sh"_qs);
        auto *popup = parameters()->findChild<QComboBox *>(u"scriptName"_qs);
        QVERIFY(popup);
        // The note is part of the text on show; the stored script name stays "gone.sh", so it
        // still fits if the file comes back.
        QCOMPARE(popup->currentText(), u"gone.sh (missing)"_qs);
    }

    // A script put into the scripts folder while the editor is open is offered when the pop-up
    // opens next.
    void scriptPopupOffersWhatTheFolderHoldsNow()
    {
        editor().newExtension(ExtensionScript::ClassName);
        auto *popup = parameters()->findChild<QComboBox *>(u"scriptName"_qs);
        QVERIFY(popup);
        const QString folder = ExtensionScript::appScriptsDirectory();
        QVERIFY(QDir().mkpath(folder));
        // An empty file is enough, as the pop-up is checked for the name alone.
        QFile script(QDir(folder).filePath(u"added-later.sh"_qs));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.close();
        // The pop-up was filled before the file existed. Opening it is what reads the folder
        // again, not the arrival of the file.
        QCOMPARE(popup->findText(u"added-later.sh"_qs), -1);
        popup->showPopup();
        const int found = popup->findText(u"added-later.sh"_qs);
        // The pop-up is closed before the check, since a failing QVERIFY leaves the function at
        // once and would leave it open.
        popup->hidePopup();
        QVERIFY(found >= 0);
    }

    void resizingChangesOnlyTheSettingsPane()
    {
        QWidget *window = editor().window();
        window->resize(1080, 640);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<int> before = editor().splitView()->sizes();
        // As wide as the screen, as far as a user can drag it.
        const int width = window->screen()->availableGeometry().width();
        // The window must really grow, so this test needs a screen wider than 1080 points.
        QVERIFY(width > 1080);
        window->resize(width, 640);
        // The splitter shares out the new width when the resize is processed, so the sizes are
        // read after that.
        QCoreApplication::processEvents();
        const QList<int> after = editor().splitView()->sizes();
        QCOMPARE(after[0], before[0]);
        QCOMPARE(after[2], before[2]);
        // The middle pane takes the whole difference. With a window 1920 wide it gains 1920 - 1080
        // = 840. The width the window really got is used, as it may differ from the one asked for.
        QCOMPARE(after[1], before[1] + window->width() - 1080);
    }

    // The window opens within its screen's height (here 800 points), its title bar and bottom
    // edge on the screen, for each kind's settings.
    void theWindowFitsItsScreen()
    {
        // The pane ends up on the CSV kind, created last, which has the tallest rows of the four:
        // 434 in sum, against 346 for the web service.
        for (const QString &kind : { ExtensionWebservice::ClassName, ExtensionCSV::ClassName })
            editor().newExtension(kind);
        QWidget *window = editor().window();
        // The window is put 300 points down beforehand, so one taller than the remaining 500 would
        // reach below an 800-point screen unless showWindow() corrects it.
        window->move(0, 300);
        editor().showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect available = window->screen()->availableGeometry();
        // The frame is measured and not the content, as the title bar has to be on the screen too.
        const QRect frame = window->frameGeometry();
        QVERIFY2(frame.top() >= available.top() && frame.bottom() <= available.bottom(),
            qPrintable(u"%1 %2 %3 %4 in %5 x %6"_qs.arg(window->frameGeometry().x())
                           .arg(window->frameGeometry().y())
                           .arg(window->frameGeometry().width())
                           .arg(window->frameGeometry().height())
                           .arg(available.width())
                           .arg(available.height())));
        window->close();
    }

    void paletteShowsTenRows()
    {
        // These calls are static and need no editor; the last check reads the field that the
        // editor's own palette has built.
        QCOMPARE(DefaultTokenViewController::contentArray().size(), 10);
        QVERIFY(DefaultTokenViewController::objectValueForRow(0).isEmpty());
        QCOMPARE(DefaultTokenViewController::objectValueForRow(1).size(), 7);
        QCOMPARE(editor().defaultTokenViewController()->tokenFieldForRow(9)->tokenArray().size(), 2 * 2);
    }

private:
    // Members are destroyed in reverse order, so the editor would go before the fixture even
    // without cleanup(). Keep the fixture declared first.
    std::unique_ptr<EngineTestFixture> m_fixture;
    std::unique_ptr<ExtensionEditorWindowController> m_editor;
};

// Supplies main() with an application object and runs the slots. The .moc file is included at the
// end because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(ExtensionEditorTest)
#include "ExtensionEditorTest.moc"
