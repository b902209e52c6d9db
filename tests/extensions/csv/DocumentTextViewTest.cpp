/*
 * Sends keys, mouse clicks and menu actions to a text view in a shown window and compares the
 * resulting text, caret and selection with what an editor's user expects. Key sequences are data
 * rows of start text, steps, final text and caret; the read-only, menu and mouse tests are written
 * out as code. Qt Test runs init() and cleanup() around each row, so text, undo history and the
 * read-only flag start afresh. The clipboard outlives a test, so tests that paste fill it first.
 */
#include "extensions/csv/DocumentTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Position = DocumentText::Position;

// Lets a Position travel in a QVariant, which the caret column of the data table needs.
Q_DECLARE_METATYPE(Position)

// The document window's text view driven by keys and the mouse as a user drives it.
class DocumentTextViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The view in a window with a button after it, as in the document window.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_view = new DocumentTextView(m_window.get());
        layout->addWidget(m_view);
        // Gives Tab another control it could move to, so the row that types a tab really shows
        // that the view keeps the key.
        layout->addWidget(new QPushButton(u"Save"_s, m_window.get()));
        m_window->resize(400, 300);
        m_window->show();
        // The window has to be on screen before the view can take the focus and the keys.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_view->setFocus();
    }
    void cleanup() { m_window.reset(); }

    // Each step is a key sequence, or text after "type:".
    void keysEditAsTheyDoInAnEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("result");
        QTest::addColumn<Position>("caret");
        QTest::newRow("typing at the end")
            << u"ab"_s << QStringList { u"Ctrl+End"_s, u"type:cd"_s } << u"abcd"_s << Position { 0, 4 };
        QTest::newRow("return splits a line")
            << u"abcd"_s << QStringList { u"Right"_s, u"Right"_s, u"Return"_s } << u"ab\ncd"_s << Position { 1, 0 };
        QTest::newRow("backspace at a line start joins it to the one above")
            << u"ab\ncd"_s << QStringList { u"Down"_s, u"Home"_s, u"Backspace"_s } << u"abcd"_s << Position { 0, 2 };
        QTest::newRow("delete at a line end joins the next")
            << u"ab\ncd"_s << QStringList { u"End"_s, u"Del"_s } << u"abcd"_s << Position { 0, 2 };
        // The word selection ends after "hello", before the blank. Were the blank selected too,
        // the result would be "HIworld".
        QTest::newRow("typing replaces a selection")
            << u"hello world"_s << QStringList { u"Shift+Ctrl+Right"_s, u"type:HI"_s } << u"HI world"_s
            << Position { 0, 2 };
        QTest::newRow("a selection across lines is removed whole")
            << u"ab\ncd\nef"_s << QStringList { u"Right"_s, u"Shift+Down"_s, u"Shift+Down"_s, u"Backspace"_s }
            << u"af"_s << Position { 0, 1 };
        QTest::newRow("select all, then delete")
            << u"ab\ncd"_s << QStringList { u"Ctrl+A"_s, u"Del"_s } << QString() << Position { 0, 0 };
        QTest::newRow("undo takes back what was typed in one step, redo puts it back")
            << u"x"_s << QStringList { u"End"_s, u"type:abc"_s, u"Ctrl+Z"_s, u"Ctrl+Shift+Z"_s, u"Ctrl+Z"_s } << u"x"_s
            << Position { 0, 1 };
        // End leaves the caret at column 6. The middle line has room for 2, yet the second Down
        // returns to 6, so "!" ends at column 7.
        QTest::newRow("up and down keep to the column across a shorter line")
            << u"abcdef\nab\nabcdef"_s << QStringList { u"End"_s, u"Down"_s, u"Down"_s, u"type:!"_s }
            << u"abcdef\nab\nabcdef!"_s << Position { 2, 7 };
        QTest::newRow("cut, then paste elsewhere")
            << u"one\ntwo"_s << QStringList { u"Shift+End"_s, u"Ctrl+X"_s, u"Ctrl+End"_s, u"Ctrl+V"_s } << u"\ntwoone"_s
            << Position { 1, 6 };
        QTest::newRow("a tab is typed, not a move to the next control")
            << u"a"_s << QStringList { u"End"_s, u"Tab"_s, u"type:b"_s } << u"a\tb"_s << Position { 0, 3 };
        // The emoji takes two UTF-16 units. Right must pass both and Backspace must remove both,
        // or half a surrogate pair would stay behind.
        QTest::newRow("a character beyond the basic plane moves and goes as one")
            << u"a\U0001F600b"_s << QStringList { u"Right"_s, u"Right"_s, u"Backspace"_s } << u"ab"_s
            << Position { 0, 1 };
    }

    void keysEditAsTheyDoInAnEditor()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, steps);
        QFETCH(QString, result);
        QFETCH(Position, caret);
        m_view->setDocumentText(DocumentText::fromText(text));
        // Made after the text is set, so that loading does not count as a change.
        QSignalSpy changed(m_view, &DocumentTextView::textChanged);
        for (const QString &step : steps) {
            if (step.startsWith(u"type:"))
                QTest::keyClicks(m_view, step.mid(5));
            else
                QTest::keySequence(m_view, QKeySequence(step));
        }
        QCOMPARE(m_view->toPlainText(), result);
        QCOMPARE(m_view->cursorPosition(), caret);
        // A row that ends with the text it began with, as the undo row does, passes without a
        // signal.
        QVERIFY(!changed.isEmpty() || result == text);
    }

    // Read only: the caret moves and text can be copied, nothing is changed.
    void aReadOnlyViewChangesNothing()
    {
        m_view->setDocumentText(DocumentText::fromText(u"ab\ncd"_s));
        m_view->setReadOnly(true);
        QApplication::clipboard()->setText(u"pasted"_s);
        for (const char *step : { "Down", "End", "Backspace", "Return", "Ctrl+V", "Ctrl+A", "Ctrl+X" })
            QTest::keySequence(m_view, QKeySequence(QString::fromLatin1(step)));
        // Ctrl+A has selected the whole text by now; refused typing must leave that selection
        // standing, which the last comparison shows.
        QTest::keyClicks(m_view, u"typed"_s);
        QCOMPARE(m_view->toPlainText(), u"ab\ncd"_s);
        QCOMPARE(m_view->selectedText(), u"ab\ncd"_s);
    }

    // A right click's menu offers what can be done to the text now, and does it.
    void theMenuOffersWhatCanBeDone()
    {
        m_view->setDocumentText(DocumentText::fromText(u"ab"_s));
        QApplication::clipboard()->setText(u"pasted"_s);
        // Builds a new menu at each call, because the entries' enabled state is read from the view
        // as it is at that moment.
        auto enabled = [this] {
            std::unique_ptr<QMenu> menu(m_view->createContextMenu(nullptr));
            QStringList titles;
            for (QAction *action : menu->actions()) {
                if (action->isEnabled() && !action->isSeparator())
                    titles.append(action->text());
            }
            return titles;
        };
        // Triggering a disabled QAction does nothing, so an entry wrongly greyed out shows up as
        // unchanged text in the next comparison.
        auto trigger = [this](const QString &title) {
            std::unique_ptr<QMenu> menu(m_view->createContextMenu(nullptr));
            for (QAction *action : menu->actions()) {
                if (action->text() == title)
                    action->trigger();
            }
        };
        QCOMPARE(enabled(), (QStringList { u"Paste"_s, u"Select All"_s }));
        trigger(u"Select All"_s);
        QCOMPARE(enabled(), (QStringList { u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s, u"Select All"_s }));
        trigger(u"Delete"_s);
        QCOMPARE(m_view->toPlainText(), QString());
        trigger(u"Paste"_s);
        QCOMPARE(m_view->toPlainText(), u"pasted"_s);
        QCOMPARE(enabled(), (QStringList { u"Undo"_s, u"Paste"_s, u"Select All"_s }));
        // The first undo takes back the paste, the second the deletion.
        trigger(u"Undo"_s);
        trigger(u"Undo"_s);
        QCOMPARE(m_view->toPlainText(), u"ab"_s);
        m_view->setReadOnly(true);
        trigger(u"Select All"_s);
        // The clipboard still holds text and two steps were just undone, yet a read-only view
        // offers neither Paste nor Redo.
        QCOMPARE(enabled(), (QStringList { u"Copy"_s, u"Select All"_s }));
    }

    // A click puts the caret at the character under the pointer, a shifted one selects up to it.
    void clicksPlaceTheCaret()
    {
        // In a fixed-width font three widths of "M" are also the width of "sec".
        m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_view->setDocumentText(DocumentText::fromText(u"first line\nsecond line"_s));
        const QFontMetricsF metrics(m_view->font());
        const int lineHeight = int(std::ceil(metrics.lineSpacing()));
        // The height is one and a half lines, the middle of the second line: with lines of 16
        // pixels, 24.
        const QPoint second(int(4 + 3 * metrics.horizontalAdvance(u'M') + 1), lineHeight * 3 / 2);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(m_view->cursorPosition(), (Position { 1, 3 }));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(2, lineHeight / 2));
        QCOMPARE(m_view->selectedText(), u"first line\nsec"_s);
    }

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through Qt's parent link; it dangles after cleanup() until the next
    // init().
    DocumentTextView *m_view = nullptr;
};

QTEST_MAIN(DocumentTextViewTest)
#include "DocumentTextViewTest.moc"
