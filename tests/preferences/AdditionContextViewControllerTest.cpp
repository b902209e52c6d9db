/*
 * Tests how the contexts pane edits titles, on its own and inside the preferences window. One test
 * types into a field, posts change notices and checks that the uncommitted text stays while other
 * rows follow the model. The other opens the window, adds a context, types a title and reads what
 * the field really displays at its width. Contexts come from a store made anew for each test, and
 * typed text reaches the model when Return or Tab commits it.
 */
#include "preferences/AdditionContextViewController.h"

#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "additions/context/AdditionTypeContext.h"
#include "app/AppDelegate.h"
#include "model/AdditionContextMO.h"
#include "platform/NotificationCenter.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "preferences/PreferencesAdditionsPane.h"
#include "preferences/PreferencesWindowController.h"
#include "store/ModelNotifications.h"
#include "support/FakeShellServices.h"
#include "support/ModelStoreFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The contexts pane against a real store.
class AdditionContextViewControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ModelStoreFixture> m_store;

    // Inserts a context without saving it, so the caller has to save the store afterwards.
    AdditionContextMO *context(const QString &title)
    {
        auto *record = m_store->context()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        record->setTitle(title);
        record->setFavorite(true);
        return record;
    }

    // The fields the pane shows now (rows a rebuild replaced are gone).
    static QStringList fieldTexts(const QWidget &pane)
    {
        // Widgets given to `deleteLater()` stay children of the pane until this event is handled,
        // and `findChildren` would still count their fields.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList texts;
        for (const QLineEdit *field : pane.findChildren<QLineEdit *>())
            texts.append(field->text());
        return texts;
    }

    // The part of its text a field shows when drawn: from the character at its left edge to
    // the one at its right edge.
    static QString shownText(QLineEdit *field)
    {
        // A field scrolls its text to the cursor as it draws itself.
        field->grab();
        const int middle = field->height() / 2;
        // Cursor positions near the two edges mark the visible stretch, measured 4 pixels inside
        // so that the points fall on text. With first 0 and last 14 the result is the first 14
        // characters, "Client meeting". A field scrolled to its end gives a first above 0, and the
        // text then no longer starts with the title's beginning.
        const int first = field->cursorPositionAt(QPoint(field->contentsRect().left() + 4, middle));
        const int last = field->cursorPositionAt(QPoint(field->contentsRect().right() - 4, middle));
        return field->text().mid(first, last - first);
    }

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    // Text typed into a field and not yet committed stays through any change notice; the
    // other rows take what changed elsewhere.
    void typedTextSurvivesAChangeNotice_data()
    {
        QTest::addColumn<bool>("fromCalendars");
        QTest::newRow("a calendar change") << true;
        QTest::newRow("another context renamed elsewhere") << false;
    }

    void typedTextSurvivesAChangeNotice()
    {
        QFETCH(bool, fromCalendars);
        // Inserted before "Calls" but expected after it: the pane's order does not follow the
        // order of insertion.
        AdditionContextMO *writing = context(u"Writing"_qs);
        AdditionContextMO *calls = context(u"Calls"_qs);
        QVERIFY(m_store->save());
        AdditionTypeContext source;
        AdditionContextViewController pane;
        pane.setAdditionType(&source);
        // Two fields per context: the title and a second one that is still empty.
        QCOMPARE(fieldTexts(pane), (QStringList { u"Calls"_qs, QString(), u"Writing"_qs, QString() }));

        // The pointer is kept across the notice and used again for the Return key, so the pane
        // must keep this very widget and not replace it with a new one.
        QLineEdit *title = nullptr;
        for (QLineEdit *field : pane.findChildren<QLineEdit *>())
            if (field->text() == u"Writing")
                title = field;
        QVERIFY(title);
        title->setFocus();
        QTest::keyClicks(title, u" drafts"_qs);
        if (fromCalendars) {
            // Nothing in the model has changed here. The notice names the event source as its
            // sender, and the pane must not drop the typed text over it.
            NotificationCenter::defaultCenter()->post(
                ModelNotifications::ModelChangedNotification, AdditionTypeEvent::sharedAdditionType());
        } else {
            // Renames the other context in the model, so its row has to take the new title while
            // the field being typed in keeps its own text.
            calls->setTitle(u"Phone calls"_qs);
            QVERIFY(m_store->save());
            NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, nullptr);
        }
        const QString callsTitle = fromCalendars ? u"Calls"_qs : u"Phone calls"_qs;
        QCOMPARE(fieldTexts(pane), (QStringList { callsTitle, QString(), u"Writing drafts"_qs, QString() }));
        // The typed text is so far in the field alone; the model still has the old title.
        QCOMPARE(writing->title(), u"Writing"_qs);

        // Return commits it; later changes elsewhere show in the field again.
        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(writing->title(), u"Writing drafts"_qs);
        // With the typed text committed, the field no longer has anything to protect and must take
        // a title set in the model.
        writing->setTitle(u"Letters"_qs);
        QVERIFY(m_store->save());
        NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, nullptr);
        QVERIFY(fieldTexts(pane).contains(u"Letters"_qs));
    }

    // In the preferences window at its own size, opened on another source first: a new
    // context and a typed title read whole once their field is left, and a title longer than
    // the field shows its beginning.
    void titlesReadInTheWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // An empty `typed` means that the test leaves the field alone and expects the title a new
        // context starts with.
        QTest::newRow("a new context") << QString() << u"New Context"_qs;
        QTest::newRow("a typed title") << u"Client meeting prep"_qs << u"Client meeting prep"_qs;
        // Only the beginning is expected, as the exact place where the text is cut depends on the
        // font and the field's width.
        QTest::newRow("a title longer than the field")
            << u"Client meeting prep for the quarterly review of every open account"_qs << u"Client meeting"_qs;
    }
    void titlesReadInTheWindow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        AppDelegate::initialize();
        // Gives the general services a temporary folder for autostart, which is removed when the
        // test ends.
        QTemporaryDir autostart;
        AdditionTypeContext contexts;
        // The order counts: reminders take row 0 and contexts row 1, the row selected below.
        const FakeShellServices shell({ AdditionTypeReminder::sharedAdditionType(), &contexts });
        PreferencesWindowController controller;
        controller.setGeneralServices({ {}, {}, {}, autostart.path() });
        QMainWindow *window = controller.window();
        window->show();
        // Keyboard focus needs an active window. Without the wait, the focus checks further down
        // could fail for reasons outside the pane.
        QVERIFY(QTest::qWaitForWindowActive(window));
        controller.setPreferenceView(int(PreferencesPaneIndex::Additions));
        auto *additions = qobject_cast<PreferencesAdditionsPane *>(controller.currentViewController());
        QVERIFY(additions);
        // Switches from the first source to the contexts, so the pane is laid out in a window
        // already on screen.
        additions->sourceTableView()->setCurrentRow(1);
        auto *pane = qobject_cast<AdditionContextViewController *>(additions->currentViewController());
        QVERIFY(pane);
        pane->addButton()->click();
        m_store->env().advance(1);
        QCOMPARE(pane->contentArray().size(), 1);
        AdditionContextMO *added = pane->contentArray().constFirst();
        QLineEdit *title = nullptr;
        // The field is recognised by its translated placeholder, looked up with the pane's own
        // translation context. There is one context, so one field matches.
        for (QLineEdit *field : pane->findChildren<QLineEdit *>())
            if (field->placeholderText() == QCoreApplication::translate("AdditionContextViewController", "Title"))
                title = field;
        QVERIFY(title);
        if (!typed.isEmpty()) {
            title->setFocus();
            // Selects the title the new context came with, so that typing replaces it instead of
            // adding to it.
            QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(title, typed);
            // Tab moves the focus on, and leaving the field is what commits the text to the model.
            QTest::keyClick(title, Qt::Key_Tab);
            QVERIFY(!title->hasFocus());
            QCOMPARE(added->title(), typed);
        }
        m_store->env().advance(1);
        QApplication::processEvents();
        // The shown part must start with the expected text, so a field left scrolled to its end
        // fails. The message gives the width and the visible text, which differ with fonts.
        QVERIFY2(shownText(title).startsWith(shown),
            qPrintable(u"the field, %1 wide, shows \"%2\""_qs.arg(title->width()).arg(shownText(title))));
    }
};

QTEST_MAIN(AdditionContextViewControllerTest)
#include "AdditionContextViewControllerTest.moc"
