/*
 * Drives a shown ListTableView with made-up keys, clicks and pointer moves and checks which
 * request signals it sends and where its hover buttons stand. The view acts on nothing itself: it
 * turns input into requests such as startStopRequested or infoRequested, so the tests watch
 * signals. Each test begins with a model of two rows and replaces them where it needs others. The
 * hover delays run on the test environment's time, which advance() moves by hand, while layout and
 * painting go through Qt's event loop and are waited for with the QTRY macros.
 */
#include "mainwindow/ListTableView.h"
#include "mainwindow/ListHoverOverlay.h"
#include "mainwindow/ListTableModel.h"
#include "mainwindow/MNewWorkTime.h"
#include "mainwindow/PlaceholderItem.h"
#include "support/TestEnvironment.h"
#include "widgets/Animation.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

class ListTableViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The environment comes first and goes last in cleanup, as the view's hover delays run on its
    // time. The two row items are not reset in cleanup; the next init replaces them once the model
    // that points to them is gone.
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_model = std::make_unique<ListTableModel>();
        m_first = std::make_unique<MNewWorkTime>();
        m_second = std::make_unique<MNewWorkTime>();
        m_first->setTitle(u"first"_qs);
        m_second->setTitle(u"second"_qs);
        m_model->setRows({ m_first.get(), m_second.get() });
        m_view = std::make_unique<ListTableView>();
        m_view->setModel(m_model.get());
        m_view->resize(360, 200);
        // A child widget counts as visible only while its window is shown, and the hover tests
        // rely on isVisible().
        m_view->show();
    }

    void cleanup()
    {
        m_view.reset();
        m_model.reset();
        m_env.reset();
    }

    void keysBecomeRequests_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("request");
        QTest::newRow("delete") << int(Qt::Key_Delete) << u"remove"_qs;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << u"remove"_qs;
        QTest::newRow("return") << int(Qt::Key_Return) << u"start"_qs;
        QTest::newRow("enter") << int(Qt::Key_Enter) << u"start"_qs;
        QTest::newRow("escape") << int(Qt::Key_Escape) << u"escape"_qs;
        QTest::newRow("down arrow moves") << int(Qt::Key_Down) << QString();
    }

    void keysBecomeRequests()
    {
        QFETCH(int, key);
        QFETCH(QString, request);
        // All three signals are watched for each key, so a key that makes more than its own
        // request fails too. The arrow key must make none of them.
        QSignalSpy remove(m_view.get(), &ListTableView::removeRequested);
        QSignalSpy start(m_view.get(), &ListTableView::startStopRequested);
        QSignalSpy escape(m_view.get(), &ListTableView::escapeRequested);
        // A key click is a press and a release, so a count of 1 also shows that the release does
        // nothing more. Shift is held down throughout and must not get in the way.
        QTest::keyClick(m_view.get(), Qt::Key(key), Qt::ShiftModifier);
        QCOMPARE(remove.size(), request == u"remove"_qs ? 1 : 0);
        QCOMPARE(start.size(), request == u"start"_qs ? 1 : 0);
        QCOMPARE(escape.size(), request == u"escape"_qs ? 1 : 0);
    }

    // Typed text goes to the search; keys with a command modifier do not, nor does a blank
    // before the search has begun.
    void typedTextAsksToSearch_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("searched");
        QTest::newRow("letter") << false << u"U"_qs << int(Qt::NoModifier) << u"U"_qs;
        QTest::newRow("capital") << false << u"U"_qs << int(Qt::ShiftModifier) << u"U"_qs;
        QTest::newRow("digit") << false << u"4"_qs << int(Qt::NoModifier) << u"4"_qs;
        // The event still carries the text "u", so the modifiers, not an empty text, have to keep
        // it out of the search.
        QTest::newRow("control") << false << u"u"_qs << int(Qt::ControlModifier) << QString();
        QTest::newRow("blank") << false << u" "_qs << int(Qt::NoModifier) << QString();
        QTest::newRow("blank in a search") << true << u" "_qs << int(Qt::NoModifier) << u" "_qs;
    }

    void typedTextAsksToSearch()
    {
        QFETCH(bool, searching);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        if (searching)
            m_view->setDisplayMode(ListRowBuilder::DisplayMode::Search);
        QSignalSpy typed(m_view.get(), &ListTableView::textTyped);
        // Qt's letter key codes equal the upper-case character: u gives 0x55, which is Key_U. The
        // event is built by hand so that text and modifiers can be set independently of each
        // other.
        QKeyEvent key(QEvent::KeyPress, text.at(0).toUpper().unicode(), Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(m_view.get(), &key);
        // value(0) on an empty spy yields an empty list, then an invalid QVariant and an empty
        // string, so a signal that was not sent matches an empty expectation without a branch.
        QTEST(typed.value(0).value(0).toString(), "searched");
    }

    // The empty list's link line leads to the search; a click elsewhere on it does not.
    void noTimeRecordPlaceholderAsksToSearch()
    {
        NoTimeRecordItem placeholder;
        m_model->setRows({ &placeholder });
        // The placeholder row is 226 high; in the 200 set up by init its lower part would lie
        // outside the viewport.
        m_view->resize(360, 300);
        QSignalSpy search(m_view.get(), &ListTableView::searchRequested);
        const QRect row = m_view->visualRect(m_model->index(0));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(search.size(), 0);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, ListTableCellView::placeholderLinkRect(row).center());
        QCOMPARE(search.size(), 1);
    }

    void doubleClickOpensTheRowOrClearsTheSelection()
    {
        QSignalSpy info(m_view.get(), &ListTableView::infoRequested);
        const QPoint onRow = m_view->visualRect(m_model->index(1)).center();
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, onRow);
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.constFirst().constFirst().toInt(), 1);
        QCOMPARE(m_view->anchorRow(), 1);

        // A selection is made first, as clearing would otherwise leave nothing to see. The point
        // at y = 190 lies below both rows, which end at about 80.
        m_view->selectionModel()->select(m_model->index(0), QItemSelectionModel::ClearAndSelect);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(10, 190));
        QCOMPARE(info.size(), 1);
        QVERIFY(!m_view->selectionModel()->hasSelection());
    }

    void rightClickSelectsTheRowAndAsksForItsMenu()
    {
        int asked = 0;
        // The provider gets no row, so the selection made by the click has to tell it which one is
        // meant. An empty result means no menu, so the test does not stop at an open popup.
        m_view->setMenuProvider([&asked] {
            ++asked;
            return std::optional<ListItemMenu>();
        });
        const QPoint onRow = m_view->visualRect(m_model->index(1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, onRow, m_view->viewport()->mapToGlobal(onRow));
        QCoreApplication::sendEvent(m_view->viewport(), &event);
        QCOMPARE(asked, 1);
        QCOMPARE(m_view->selectionModel()->selectedRows().value(0).row(), 1);
    }

    // A Control-click opens the row's inspector, then asks for its menu as a right click does.
    void controlClickOpensTheInspectorAndTheMenu()
    {
        int asked = 0;
        QSignalSpy info(m_view.get(), &ListTableView::infoRequested);
        // A failing QCOMPARE leaves its function with a bare return, which a lambda that returns
        // an optional cannot contain, so the check sits in a small void lambda of its own.
        m_view->setMenuProvider([&] {
            ++asked;
            // The inspector is asked for first.
            [&] { QCOMPARE(info.size(), 1); }();
            return std::optional<ListItemMenu>();
        });
        const QPoint onRow = m_view->visualRect(m_model->index(1)).center();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, onRow);
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.constFirst().constFirst().toInt(), 1);
        QCOMPARE(m_view->anchorRow(), 1);
        QCOMPARE(asked, 1);
        QCOMPARE(m_view->selectionModel()->selectedRows().value(0).row(), 1);
    }

    void hoverButtonsFollowWithDelays()
    {
        ListHoverOverlay *overlay = m_view->hoverOverlay();
        overlay->setHoveredIndex(m_model->index(0));
        m_env->advance(0.1);
        overlay->setHoveredIndex({});
        m_env->advance(0.5);
        QVERIFY(!overlay->isVisible()); // in and out within 0.1 s: both updates leave them hidden

        overlay->setHoveredIndex(m_model->index(0));
        // The delay lies between the two checks: hidden after 0.29 s, shown after 0.31 s. Later
        // tests advance by 0.31 to bring the buttons up.
        m_env->advance(0.29);
        QVERIFY(!overlay->isVisible());
        m_env->advance(0.02);
        QVERIFY(overlay->isVisible());

        m_first->setIsShowingDetails(true);
        overlay->setHoveredIndex({});
        m_env->advance(0.5);
        QVERIFY(overlay->isVisible()); // a row showing details keeps its buttons
    }

    // The rows change under a resting pointer: the buttons go to the row now under it, and a click
    // acts on that row, never on the one that was there before.
    void hoverButtonsFollowTheRowsUnderARestingPointer_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("reset") << 0;
        QTest::newRow("insert above") << 1;
        QTest::newRow("move") << 2;
        QTest::newRow("remove") << 3;
    }

    void hoverButtonsFollowTheRowsUnderARestingPointer()
    {
        QFETCH(int, change);
        ListHoverOverlay *overlay = m_view->hoverOverlay();
        const QPoint onFirstRow = m_view->visualRect(m_model->index(0)).center();
        // A pointer move, not setHoveredIndex(), so that the view itself knows where the pointer
        // rests when the rows change under it.
        QMouseEvent move(QEvent::MouseMove, onFirstRow, m_view->viewport()->mapToGlobal(onFirstRow), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &move);
        m_env->advance(0.31);
        QVERIFY(overlay->isVisible());
        QCOMPARE(m_model->itemAt(overlay->shownIndex().row()), m_first.get());

        MNewWorkTime third;
        third.setTitle(u"third"_qs);
        using Effect = ListTableModel::RowEffect;
        // The four changes put another item at row 0: the second, the third, the second and the
        // second. Without effects the rows take their places at once.
        switch (change) {
        case 0:
            m_model->setRows({ m_second.get(), m_first.get() });
            break;
        case 1:
            m_model->updateRows({ &third, m_first.get(), m_second.get() }, Effect::None, Effect::None, Easing::Linear);
            break;
        case 2:
            m_model->updateRows({ m_second.get(), m_first.get() }, Effect::None, Effect::None, Easing::Linear);
            break;
        case 3:
            m_model->updateRows({ m_second.get() }, Effect::None, Effect::None, Easing::Linear);
            break;
        }
        QObject *now = m_model->itemAt(0);
        QVERIFY(now != m_first.get());
        // No time has passed since the change, so the buttons must have moved along with the rows
        // and not after a new delay. Otherwise a click in between would start the wrong item.
        QVERIFY(overlay->isVisible());
        QCOMPARE(m_model->itemAt(overlay->shownIndex().row()), now);
        QCOMPARE(overlay->geometry().center().y(), m_view->visualRect(m_model->index(0)).center().y());
        QSignalSpy started(m_view.get(), &ListTableView::startStopRequested);
        overlay->startButton()->click();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).value<QObject *>(), now);
        // This also drops the model's pointer to third before that local goes out of scope.
        m_model->setRows({});
        m_env->advance(0.5);
        QVERIFY(!overlay->isVisible()); // no row under the pointer: no buttons
    }

    // The only running work-time stops under the pointer: the "Tracking" row that fades in over
    // it takes no buttons.
    void fadingRowsTakeNoButtons()
    {
        ListHoverOverlay *overlay = m_view->hoverOverlay();
        const QPoint onFirstRow = m_view->visualRect(m_model->index(0)).center();
        QMouseEvent move(QEvent::MouseMove, onFirstRow, m_view->viewport()->mapToGlobal(onFirstRow), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &move);
        m_env->advance(0.31);
        QVERIFY(overlay->isVisible());

        EmptyTrackingItem tracking;
        using Effect = ListTableModel::RowEffect;
        // Fade applies to the one inserted row; the two others just move down. The overlay has to
        // be gone without any time passing, although an ordinary row coming to this place would
        // have kept it.
        m_model->updateRows({ &tracking, m_first.get(), m_second.get() }, Effect::Fade, Effect::None, Easing::Linear);
        QCOMPARE(m_model->itemAt(0), &tracking);
        QVERIFY(!overlay->isVisible());
    }

    // The buttons keep their place at the row's right end when the rows get wider under them (a
    // scroll bar that goes away as the window grows to fit the rows).
    void hoverButtonsFollowTheRowsWidth()
    {
        ListHoverOverlay *overlay = m_view->hoverOverlay();
        overlay->setHoveredIndex(m_model->index(0));
        m_env->advance(0.31);
        QVERIFY(overlay->isVisible());
        // Taken as a distance from the right edge, so it stays comparable at any width. The new
        // layout may come with the event loop, hence the retrying comparison after the resize.
        const int fromRight = m_view->visualRect(m_model->index(0)).right() - overlay->geometry().right();
        m_view->resize(400, 200);
        QTRY_COMPARE(m_view->visualRect(m_model->index(0)).right() - overlay->geometry().right(), fromRight);
    }

    // A title too long for its row ends before the hover buttons while they show on its row, and
    // runs to its usual end again once they have gone; the row is painted again at each change.
    void aLongTitleEndsBeforeTheHoverButtons()
    {
        ListHoverOverlay *overlay = m_view->hoverOverlay();
        const auto rendered = [this] {
            // The rows alone, without the buttons on top of them.
            QImage image(m_view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so two of them could differ where nothing was
            // drawn.
            image.fill(Qt::white);
            m_view->viewport()->render(&image, {}, {}, QWidget::DrawWindowBackground);
            return image;
        };
        const auto sameWithin = [](const QImage &a, const QImage &b, const QRect &rect) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    if (a.pixel(x, y) != b.pixel(x, y))
                        return false;
                }
            }
            return true;
        };
        // Without a title, whatever the row draws under the buttons becomes the reference. A
        // difference from it can then come from the title alone.
        m_first->setTitle(QString());
        overlay->setHoveredIndex(m_model->index(0));
        m_env->advance(0.31);
        QVERIFY(overlay->isVisible());
        const QImage untitled = rendered();
        const QRect under = overlay->geometry() & m_view->visualRect(m_model->index(0));
        // An empty rectangle has no pixels to compare, and sameWithin would hold without having
        // looked at anything.
        QVERIFY(!under.isEmpty());

        m_first->setTitle(u"Renovation of the old harbour warehouse, the roof and the cellars"_qs);
        QVERIFY2(sameWithin(rendered(), untitled, under), "the title is drawn under the buttons");

        // Gathers the repainted areas and returns false, so that the viewport still receives the
        // event and paints.
        struct PaintRecorder : QObject {
            QRegion region;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } painted;
        m_view->viewport()->installEventFilter(&painted);
        overlay->setHoveredIndex({});
        m_env->advance(0.5);
        QVERIFY(!overlay->isVisible());
        // Paint events wait for the event loop, so the area is checked again and again while the
        // loop runs.
        QTRY_VERIFY(painted.region.contains(under));
        QVERIFY2(!sameWithin(rendered(), untitled, under), "the title ends before the buttons that have gone");

        // Emptied so that the buttons' return has to cause a paint of its own; the area painted
        // when they left would satisfy the check otherwise.
        painted.region = QRegion();
        overlay->setHoveredIndex(m_model->index(0));
        m_env->advance(0.31);
        QVERIFY(overlay->isVisible());
        QTRY_VERIFY(painted.region.contains(under));
        m_view->viewport()->removeEventFilter(&painted);
    }

    // The no-addition placeholder is the way to the addition sources' settings.
    void noAdditionPlaceholderAsksForTheSettings()
    {
        NoAdditionItem placeholder;
        m_model->setRows({ &placeholder });
        QSignalSpy settings(m_view.get(), &ListTableView::additionSettingsRequested);
        // The row's centre is enough here, unlike on the other placeholder, where just the link
        // line reacts.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(m_model->index(0)).center());
        QCOMPARE(settings.size(), 1);
        m_model->setRows({ m_first.get() });
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(m_model->index(0)).center());
        QCOMPARE(settings.size(), 1);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ListTableModel> m_model;
    std::unique_ptr<MNewWorkTime> m_first;
    std::unique_ptr<MNewWorkTime> m_second;
    std::unique_ptr<ListTableView> m_view;
};

QTEST_MAIN(ListTableViewTest)
#include "ListTableViewTest.moc"
