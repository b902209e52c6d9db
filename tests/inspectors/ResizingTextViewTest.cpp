#include "inspectors/ResizingTextView.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

// The text view of titles and notes: it grows with its text up to its cap and scrolls beyond.
class ResizingTextViewTest : public QObject {
    Q_OBJECT

private:
    static QString lines(int count)
    {
        QStringList text;
        for (int line = 1; line <= count; ++line)
            text.append(u"line %1"_qs.arg(line));
        return text.join(u'\n');
    }

    // Where the handle shows, from 0 (top) to 1 (bottom): the middle of what stands out of the
    // bar's track, as the eye finds it, in the window as drawn.
    static double shownHandlePosition(QScrollBar *bar)
    {
        const QImage shot = bar->window()->grab().toImage();
        const QRect area(bar->mapTo(bar->window(), QPoint(0, 0)), bar->size());
        // What is darker than the lightest of the bar stands out of it.
        int lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                lightest = std::max(lightest, qGray(shot.pixel(x, y)));
        }
        double weight = 0;
        double moment = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const double ink = lightest - qGray(shot.pixel(x, y));
                weight += ink;
                moment += ink * (y - area.top());
            }
        }
        return weight > 0 ? moment / weight / area.height() : -1;
    }

    // The scroll bar's handle stands for the lines shown: at its end when the last line shows,
    // at its start when the first one does.
    static void verifyHandleMatchesView(ResizingTextView *view)
    {
        QScrollBar *bar = view->verticalScrollBar();
        const double shown = shownHandlePosition(bar);
        const double range = bar->maximum() + bar->pageStep();
        const double meant = (bar->value() + bar->pageStep() / 2.0) / range;
        QVERIFY2(std::abs(shown - meant) < 0.15,
            qPrintable(u"the handle shows at %1 of the bar for the value %2 of %3"_qs.arg(shown, 0, 'f', 2)
                           .arg(bar->value())
                           .arg(bar->maximum())));
        const QRect cursor = view->cursorRect();
        QVERIFY2(view->viewport()->rect().contains(cursor),
            qPrintable(u"cursor at %1, viewport height %2"_qs.arg(cursor.y()).arg(view->viewport()->height())));
        const bool cursorAtEnd = view->textCursor().atEnd();
        QVERIFY(bar->maximum() > 0);
        if (cursorAtEnd)
            QCOMPARE(bar->value(), bar->maximum());
        // The first line the view shows is the one the handle says.
        const QTextBlock first = view->document()->findBlockByLineNumber(bar->value());
        QVERIFY(first.isValid());
        QCOMPARE(view->cursorForPosition(QPoint(4, 4)).block().blockNumber(), first.blockNumber());
    }

private Q_SLOTS:
    // Up to the cap the view is as tall as its text and shows no scroll bar; past it the view
    // stays at the cap, and the handle of its scroll bar matches the lines shown, whether the
    // text was set or typed.
    void growsToItsCapAndScrollsBeyond_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("capped");
        const QString paragraph = u"A long note in one paragraph that wraps. "_qs.repeated(60).trimmed();
        QTest::newRow("three lines set") << lines(3) << u"set"_qs << false;
        QTest::newRow("three lines typed") << lines(3) << u"typed"_qs << false;
        QTest::newRow("forty lines set") << lines(40) << u"set"_qs << true;
        QTest::newRow("forty lines set before it shows") << lines(40) << u"set before shown"_qs << true;
        QTest::newRow("forty lines typed") << lines(40) << u"typed"_qs << true;
        QTest::newRow("one long paragraph set") << paragraph << u"set"_qs << true;
        QTest::newRow("one long paragraph set before it shows") << paragraph << u"set before shown"_qs << true;
        QTest::newRow("one long paragraph typed") << paragraph << u"typed"_qs << true;
    }
    void growsToItsCapAndScrollsBeyond()
    {
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(bool, capped);
        QWidget window;
        auto *view = new ResizingTextView(&window);
        // A section fills its text before it is shown; the popover's layout gives the width later.
        if (how == u"set before shown")
            view->setText(text);
        view->setFixedWidth(260);
        window.resize(280, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
        if (how == u"set") {
            view->setText(text);
        } else if (how == u"typed") {
            const QStringList typed = text.split(u'\n');
            for (qsizetype line = 0; line < typed.size(); ++line) {
                if (line > 0)
                    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
                QTest::keyClicks(view, typed.at(line));
            }
        }
        QCoreApplication::processEvents();
        QCOMPARE(view->toPlainText(), text);
        QCOMPARE(view->height() == ResizingTextView::MaximumHeight, capped);
        QCOMPARE(view->verticalScrollBar()->isVisible(), capped);
        if (!capped)
            return;
        verifyHandleMatchesView(view);
        if (QTest::currentTestFailed())
            return;
        // Back at the start, the handle is at its start.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        verifyHandleMatchesView(view);
    }
};

QTEST_MAIN(ResizingTextViewTest)
#include "ResizingTextViewTest.moc"
