/*
 * Drives a real MainWindow through its controller and checks geometry, painted pixels, key
 * handling, over-scroll and the text of the counter band. Before each test, init() builds a fresh
 * environment, registers the default settings and shows the window at a fixed frame; cleanup()
 * takes it all down again. Tests act through the controller or through simulated input, call
 * advance() on the environment so that delayed work can run, and then read the state back from the
 * window's child views. Those that need timelines or a list hand in the fakes after the window is
 * up.
 */
#include "mainwindow/MainWindow.h"
#include "MainWindowFakes.h"
#include "app/AppDelegate.h"
#include "engine/CountController.h"
#include "mainwindow/ClosyWindowContentView.h"
#include "mainwindow/CounterView.h"
#include "mainwindow/ExtendetScrollView.h"
#include "mainwindow/FramePath.h"
#include "mainwindow/ListBackgroundView.h"
#include "mainwindow/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "services/Formatting.h"
#include "store/CoreDataController.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"
#include "widgets/ShapedText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// overScroll_data() stores modes in its table columns, which pass values through Qt's meta-type
// system.
Q_DECLARE_METATYPE(WindowDisplayMode)

class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The environment comes first because the defaults and the controller made after it are
        // meant to live inside it.
        m_env = std::make_unique<TestEnvironment>();
        UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
        m_controller = std::make_unique<MainWindowController>();
        // The factory has to be in place before showWindow(), which needs a view to show.
        m_controller->setViewFactory([](MainWindowController *owner) { return new MainWindow(owner); });
        // The frame is fixed because several tests compare absolute coordinates: its right edge is
        // at 300 + 430 = 730.
        m_controller->setWindowFrame(QRect(300, 40, 430, 260));
        m_controller->showWindow();
        m_env->advance(1);
        // The controller hands out a general window; the cast gives null if it is not a
        // MainWindow, which the first test checks.
        m_window = qobject_cast<MainWindow *>(m_controller->window());
    }

    void cleanup()
    {
        // The controller goes before the shared counter and store, and the environment last, so
        // that nothing is torn down under a window still using it. The shared objects are reset so
        // that counter values set by one test do not reach the next.
        m_controller.reset();
        CountController::resetSharedCountController();
        CoreDataController::setSharedCoreDataController(nullptr);
        m_env.reset();
    }

    void isAFramelessTranslucentWindowShowingTheList()
    {
        QVERIFY(m_window);
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(m_window->testAttribute(Qt::WA_TranslucentBackground));
        // The placeholder list asked for 200 points: the list area is 210 high below the 50-point band.
        QCOMPARE(m_window->geometry(), QRect(300, 40, 430, 260));
        // The band ends at 106 + 320 = 426, four points short of the window's right edge.
        QCOMPARE(m_window->counterView()->geometry(), QRect(106, 0, 320, 50));
        QVERIFY(m_window->modeButton(0)->isChecked());
        QVERIFY(!m_window->searchField()->isVisible());
    }

    void paintsTheRoundedFrame_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("gray"); // -1: transparent
        QTest::newRow("outside the top-left corner") << QPoint(0, 0) << -1;
        QTest::newRow("behind the band") << QPoint(60, 10) << 45;
        QTest::newRow("beside the list") << QPoint(1, 120) << 74;
        // The last pixel of a 430 x 260 image, since pixels count from 0.
        QTest::newRow("outside the bottom-right corner") << QPoint(429, 259) << -1;
    }

    void paintsTheRoundedFrame()
    {
        QFETCH(QPoint, point);
        QFETCH(int, gray);
        // grab() renders the widget itself, so the alpha values do not depend on what lies behind
        // the window on the screen.
        const QImage image = m_window->grab().toImage();
        const QColor color = image.pixelColor(point);
        if (gray < 0) {
            QCOMPARE(color.alpha(), 0);
        } else {
            QCOMPARE(color.alpha(), 255);
            // Only the red channel is compared, with one step of tolerance for rounding when
            // colours are blended.
            QVERIFY2(qAbs(color.red() - gray) <= 1, qPrintable(color.name()));
        }
    }

    void roundedPath_data()
    {
        QTest::addColumn<int>("corners");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        // A 10 x 40 rectangle with radius 8 rounds with 5.
        QTest::newRow("rounded corner cut") << 15 << QPointF(0.5, 0.5) << false;
        // This point tells the two radii apart. With radius 5 the corner's centre is (5, 5) and
        // the point lies about 4.1 away, so inside; with radius 8 the centre would be (8, 8) and
        // the distance about 8.2, so outside.
        QTest::newRow("radius is 5, not 8") << 15 << QPointF(1.2, 3.5) << true;
        // A mask of 0 rounds nothing, so a point this close to the corner still belongs to the
        // path.
        QTest::newRow("square corner kept") << 0 << QPointF(0.2, 0.2) << true;
        // The mask is a sum of corner bits: 5 is 1 + 4, the two top corners, 8 is the bottom-right
        // one and 15 sets all four.
        QTest::newRow("top corners only: bottom square") << 5 << QPointF(0.2, 39.8) << true;
        QTest::newRow("top corners only: top round") << 5 << QPointF(9.5, 0.5) << false;
        // At (9.5, 39.5) the point is about 6.4 from the corner's centre (5, 35), beyond the
        // radius of 5.
        QTest::newRow("bottom-right only") << 8 << QPointF(9.5, 39.5) << false;
    }

    void roundedPath()
    {
        QFETCH(int, corners);
        QFETCH(QPointF, point);
        // QTEST compares with the "inside" column of the current row, so that column needs no
        // QFETCH.
        QTEST(FramePath::roundedRect(QRectF(0, 0, 10, 40), 8, corners).contains(point), "inside");
    }

    void journalRoundsOnlyTheListsBottomRightCorner()
    {
        // Looked up by type because the test needs the background's corner mask, which it reads
        // before, during and after the journal.
        auto *background = m_window->findChild<ListBackgroundView *>();
        QVERIFY(background);
        QCOMPARE(background->cornerMask(), FramePath::BottomCorners);
        m_controller->journalButtonAction();
        m_env->advance(1);
        QCOMPARE(background->cornerMask(), FramePath::BottomRightCorner);
        // 117 + 613 is again 730, so the window grew to the left; the height is the 50-point band
        // plus 300.
        QCOMPARE(m_window->geometry(), QRect(117, 40, 613, 350)); // right edge kept, 300 high list area
        QVERIFY(m_window->reportPanel()->isVisible());
        m_controller->normalButtonAction();
        m_env->advance(1);
        QCOMPARE(background->cornerMask(), FramePath::BottomCorners);
        // QRect::right() is x + width - 1, hence 729 for an edge at 730. Leaving the journal has
        // to keep the same edge as entering it.
        QCOMPARE(m_window->geometry().right(), 729);
    }

    void ctrlWClosesTheWindow()
    {
        // Another letter with the same modifier comes first, to show that the window reacts to W
        // and not to Control with any key.
        QTest::keyClick(m_window->findChild<ClosyWindowContentView *>(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(m_controller->isVisible());
        QTest::keyClick(m_window->findChild<ClosyWindowContentView *>(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!m_controller->isVisible());
        QVERIFY(!m_window->isVisible());
    }

    void searchFieldEscape()
    {
        m_controller->searchButtonAction();
        m_env->advance(1);
        QVERIFY(m_window->searchField()->isVisible());
        QTest::keyClicks(m_window->searchField(), u"abc"_qs);
        // The first Escape only empties the field and stays in the search; the second one, on an
        // empty field, leaves it.
        QTest::keyClick(m_window->searchField(), Qt::Key_Escape);
        QCOMPARE(m_window->searchField()->text(), QString());
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Search);
        QTest::keyClick(m_window->searchField(), Qt::Key_Escape);
        m_env->advance(1);
        QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Normal);
        QVERIFY(!m_window->searchField()->isVisible());
    }

    // The field's cancel button shows only while there is text to cancel, also when the window
    // empties the field itself on leaving the search.
    void searchFieldCancelButtonShowsWithText()
    {
        QLineEdit *field = m_window->searchField();
        // value(0) gives null instead of asserting when the field has no actions, so the next
        // check can fail cleanly.
        QAction *cancel = field->actions().value(0);
        QVERIFY(cancel);
        m_controller->searchButtonAction();
        m_env->advance(1);
        QVERIFY(!cancel->isVisible());
        QTest::keyClicks(field, u"abc"_qs);
        QVERIFY(cancel->isVisible());
        // Leaving with text still in the field makes the window empty it. The second visit then
        // shows that the button follows this change too, and not only typing.
        m_controller->normalButtonAction();
        m_env->advance(1);
        m_controller->searchButtonAction();
        m_env->advance(1);
        QCOMPARE(field->text(), QString());
        QVERIFY(!cancel->isVisible());
    }

    void overScroll_data()
    {
        QTest::addColumn<WindowDisplayMode>("mode");
        QTest::addColumn<double>("pull");
        QTest::addColumn<WindowDisplayMode>("after");
        QTest::addColumn<bool>("toggles");
        // The sign gives the direction: negative pulls open the search from the normal mode,
        // positive ones leave it. The rows with 16 lie just beyond the threshold, the last row
        // with 15 does not pass it.
        QTest::newRow("left in normal") << WindowDisplayMode::Normal << -16.0 << WindowDisplayMode::Search << false;
        // In the normal mode a right pull changes no mode but selects the newest record, which
        // "toggles" looks for in the list's log.
        QTest::newRow("right in normal") << WindowDisplayMode::Normal << 16.0 << WindowDisplayMode::Normal << true;
        QTest::newRow("right in search") << WindowDisplayMode::Search << 16.0 << WindowDisplayMode::Normal << false;
        QTest::newRow("right in journal") << WindowDisplayMode::Journal << 16.0 << WindowDisplayMode::Journal << false;
        QTest::newRow("short pull") << WindowDisplayMode::Normal << -15.0 << WindowDisplayMode::Normal << false;
    }

    void overScroll()
    {
        QFETCH(WindowDisplayMode, mode);
        QFETCH(double, pull);
        FakeListPage list;
        auto services = std::make_shared<FakeServices>();
        // The record named here is what the log line "select newest" refers to; without a newest
        // record there would be nothing to select.
        services->newest = WorkTimeSummary { u"newest"_qs, 1, {} };
        m_controller->setServices(services);
        // The mode is set and given time to settle before the fake list is attached, so the log
        // starts with the pull and not with this preparation.
        m_controller->setDisplayMode(mode);
        m_env->advance(1);
        auto *scroll = m_window->findChild<ExtendetScrollView *>();
        QVERIFY(scroll);
        m_controller->setListPage(&list); // the scroll view's actions reach this list from now on
        QVERIFY(scroll->scrollWheel(pull));
        if (qAbs(pull) > ExtendetScrollView::Threshold)
            QVERIFY(!scroll->scrollWheel(pull * 2)); // beyond the pass limit: dropped, and no second action
        // The selection must be delayed: it has not happened after 0.39, but has after the further
        // step below.
        m_env->advance(0.39);
        QVERIFY(!list.log.contains(u"select newest"_qs));
        m_env->advance(1);
        QTEST(m_controller->displayMode(), "after");
        QTEST(list.log.contains(u"select newest"_qs), "toggles");

        // One pull, one action: nothing more until the content rests at its origin.
        const WindowDisplayMode before = m_controller->displayMode();
        // Both directions are tried because either could act in the mode reached. After "left in
        // normal" the mode is Search, where a right pull would lead back to Normal if a second
        // action were let through.
        scroll->scrollWheel(-pull);
        scroll->scrollWheel(pull);
        m_env->advance(1);
        if (qAbs(pull) > ExtendetScrollView::Threshold)
            QCOMPARE(m_controller->displayMode(), before);
        // Reporting position 0 says the content is back at its origin, which ends the gesture and
        // makes the scroll view ready for the next pull.
        scroll->reflectScrolledClipView(0);
        QCOMPARE(scroll->scrollState(), ExtendetScrollView::ScrollState::Idle);
        // The list is a local variable, so the controller has to let go of it before it is
        // destroyed here.
        m_controller->setListPage(nullptr);
    }

    // A mode button shows its state in a field behind its icon: none at rest, light while
    // checked, lighter under the pointer, which wins over checked.
    void modeButtonsShowTheirState_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("over");
        QTest::addColumn<int>("alpha");
        QTest::newRow("at rest") << false << false << 0;
        QTest::newRow("checked") << true << false << 40;
        QTest::newRow("under the pointer") << false << true << 24;
        QTest::newRow("checked, under the pointer") << true << true << 24;
    }

    void modeButtonsShowTheirState()
    {
        QFETCH(bool, checked);
        QFETCH(bool, over);
        QFETCH(int, alpha);
        QToolButton *button = m_window->modeButton(2);
        QVERIFY(button);
        // Beside the icon, inside the field's rounded corners, and the corner itself.
        const auto pixels = [button] {
            // The first pixel is taken at mid-height near the left edge, clear of the icon; the
            // second is the outermost corner, which the rounded field leaves uncovered.
            const QImage image = button->grab().toImage();
            return std::pair { image.pixelColor(2, image.height() / 2), image.pixelColor(0, 0) };
        };
        // The unchecked button is measured first in each row, as the base over which the expected
        // white is computed.
        button->setChecked(false);
        const auto [rest, restCorner] = pixels();
        button->setChecked(checked);
        // The attribute is set by hand because no real pointer is moved over the button, and it is
        // cleared again once the pixels are taken.
        button->setAttribute(Qt::WA_UnderMouse, over);
        const auto [field, corner] = pixels();
        button->setAttribute(Qt::WA_UnderMouse, false);
        // White at the field's opacity over the band.
        for (const auto &[shown, under] : { std::pair { field.red(), rest.red() }, { field.green(), rest.green() } })
            QVERIFY2(qAbs(shown - (under + (255 - under) * alpha / 255)) <= 1, qPrintable(QString::number(shown)));
        QCOMPARE(corner, restCorner);
    }

    // The pop-up keeps its place in the band; its list fits the longest title within the band's
    // width.
    void timelinePopupFitsItsTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("listWiderThanTheButton");
        QTest::newRow("short") << u"Work"_qs << false;
        QTest::newRow("long") << u"Renovation of the old harbour warehouse"_qs << true;
        // Far wider than the band, so the list has to stop at the band's width instead of growing
        // with the title.
        QTest::newRow("longer than the band") << QString(200, u'W') << true;
    }

    void timelinePopupFitsItsTitles()
    {
        QFETCH(QString, title);
        auto services = std::make_shared<FakeServices>();
        services->entries
            = { TimelineEntry { 1, u"A"_qs, u"Work"_qs, Qt::red }, TimelineEntry { 2, u"B"_qs, title, Qt::blue } };
        // Matches the id of the second entry, so the pop-up must select the tested title and not
        // simply the first one.
        services->current = 2;
        m_controller->setServices(services);
        // init() has already shown the window with other services; closing and showing it again
        // takes it through its opening with these entries in place.
        m_controller->close();
        m_controller->showWindow();
        m_env->advance(1);
        QComboBox *popup = m_window->timelinePopupButton();
        QCOMPARE(popup->count(), 2);
        QCOMPARE(popup->currentText(), title);
        // The same rectangle for all titles: a long one may widen the list but not the button,
        // which ends at 186 + 98 = 284 within the 320-point band.
        QCOMPARE(popup->geometry(), QRect(186, 14, 98, 22));
        popup->showPopup();
        // Read while the list is open, since the width belongs to opening it; the list is closed
        // again before the checks so that a failure leaves no pop-up behind.
        const int listWidth = popup->view()->minimumWidth();
        popup->hidePopup();
        QTEST(listWidth > popup->width(), "listWiderThanTheButton");
        QVERIFY(listWidth <= MainWindowController::BandWidth);
        // A list that has reached the band's width may have to shorten its title, so the title is
        // required to fit, together with its icon, only below that limit.
        if (listWidth < MainWindowController::BandWidth)
            QVERIFY(listWidth >= popup->view()->fontMetrics().horizontalAdvance(title) + popup->iconSize().width());
    }

    // A timeline renamed and recoloured elsewhere (the timeline popover) shows so at once.
    void timelinePopupFollowsTheTimelines()
    {
        auto services = std::make_shared<FakeServices>();
        services->entries = { TimelineEntry { 1, u"A"_qs, u"Work"_qs, Qt::red } };
        services->current = 1;
        m_controller->setServices(services);
        m_controller->close();
        m_controller->showWindow();
        m_env->advance(1);
        QComboBox *popup = m_window->timelinePopupButton();
        QCOMPARE(popup->currentText(), u"Work"_qs);

        services->entries = { TimelineEntry { 1, u"A"_qs, u"Client work"_qs, Qt::blue } };
        // Calling an empty std::function throws, so this first makes sure that the window has
        // registered its handler.
        QVERIFY(services->timelinesChanged);
        // The fake does not notice that its entries changed; this call plays the part of the edit
        // made elsewhere. No advance() follows, so the pop-up has to be up to date when the
        // handler returns.
        services->timelinesChanged();
        QCOMPARE(popup->currentText(), u"Client work"_qs);
        const QImage dot = popup->itemIcon(0).pixmap(popup->iconSize()).toImage();
        // The middle of the icon is well inside the dot, away from its smoothed edge, so the
        // colour can be compared exactly.
        QCOMPARE(dot.pixelColor(dot.width() / 2, dot.height() / 2), QColor(Qt::blue));
    }

    // The band shows whole pieces of its text, never part of a glyph: where the time, the amount
    // and the label do not all fit before the timeline button (or the end of the narrow band of
    // the search), the label goes first, then the seconds, then the amount.
    void theBandShowsWholePieces_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("showRevenue");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<QString>("scope");
        // The pieces shown: "time" with its seconds, "minutes" without them, "hours" alone,
        // "amount", "label" whole.
        QTest::addColumn<QStringList>("pieces");
        // The durations sit close to the limits. In the search, 574 s is 9 min 34 s and keeps its
        // seconds, while 754 s is 12 min 34 s, one digit longer, and loses them. 4567890 s is over
        // 1268 hours, which leaves room for the hours alone.
        for (const QByteArray &locale : { QByteArray("en_US.UTF-8"), QByteArray("de_DE.UTF-8") }) {
            // Prefixes the row's name with the locale, as in "en_US searching, an hour", so the
            // two passes of the loop give distinct names. It returns a pointer to the row, which
            // the callers dereference to stream their columns into.
            const auto row = [&locale](const char *name) {
                return &QTest::newRow(QByteArray(locale.left(5) + ' ' + name).constData());
            };
            // The amount is narrower in American English ("$111.67") than in German ("111,67 $").
            const bool german = locale.startsWith("de");
            *row("a minute and a short label")
                << locale << false << false << 65.0 << 0.0 << u"Work"_qs << QStringList { u"time"_qs, u"label"_qs };
            *row("an hour and its amount") << locale << false << true << 3723.0 << 82.73 << u"Timeline"_qs
                                           << QStringList { u"minutes"_qs, u"amount"_qs };
            *row("more hours and their amount")
                << locale << false << true << 5025.0 << 111.67 << u"Timeline"_qs
                << (german ? QStringList { u"minutes"_qs } : QStringList { u"minutes"_qs, u"amount"_qs });
            *row("an hour and a title") << locale << false << false << 5025.0 << 0.0 << u"Second line"_qs
                                        << QStringList { u"time"_qs };
            *row("searching, minutes") << locale << true << false << 574.0 << 0.0 << u"Second line"_qs
                                       << QStringList { u"time"_qs };
            *row("searching, more minutes")
                << locale << true << false << 754.0 << 0.0 << u"Second line"_qs << QStringList { u"minutes"_qs };
            *row("searching, an hour") << locale << true << false << 5024.0 << 0.0 << u"Second line"_qs
                                       << QStringList { u"minutes"_qs };
            *row("searching, an hour and its amount")
                << locale << true << true << 5025.0 << 111.67 << u"Timeline"_qs << QStringList { u"minutes"_qs };
            *row("searching, many hours")
                << locale << true << false << 4567890.0 << 0.0 << u"Work"_qs << QStringList { u"hours"_qs };
        }
    }

    void theBandShowsWholePieces()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, showRevenue);
        QFETCH(double, seconds);
        QFETCH(double, revenue);
        QFETCH(QString, scope);
        QFETCH(QStringList, pieces);
        // Stays alive to the end of the test, because the band and the expected texts below must
        // be formatted under the same locale.
        const PinnedLocale pinned(locale);
        auto *defaults = UserDefaults::standardUserDefaults();
        // The settings are written before the counter's values, so that the band finds them when
        // it lays out the new text.
        defaults->setBool(showRevenue, DefaultsKeys::CounterShowRevenue);
        defaults->setObject(u"USD"_qs, DefaultsKeys::DefaultCurrency);
        CountController *counter = CountController::sharedCountController();
        counter->setCounterLabelScope(scope);
        counter->setCounterLabelRange(u"Week"_qs);
        counter->setCounterRevenue(revenue);
        counter->setCounterTime(seconds);
        QFETCH(bool, search);
        // The search makes the band narrower, so the same values can lose more pieces there than
        // in the normal mode.
        if (search) {
            m_controller->searchButtonAction();
            m_env->advance(1);
            QCOMPARE(m_controller->displayMode(), WindowDisplayMode::Search);
        }
        CounterView *band = m_window->counterView();
        QCOMPARE(band->width(), search ? MainWindowController::SearchBandWidth : MainWindowController::BandWidth);
        QVERIFY2(band->textRight() > 0 && band->textRight() < band->width(), QByteArray::number(band->textRight()));

        // These options produce the same durations as the band's three lengths: with seconds,
        // without them, and the hours alone.
        const QVariantMap withSeconds { { FormatOptions::CustomUnits, 2 }, { FormatOptions::Style, 1 } };
        const QVariantMap withoutSeconds { { FormatOptions::Style, 1 } };
        const QVariantMap hoursAlone { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, u"hr"_qs } };
        const QVariantMap money { { FormatOptions::CurrenctSymbol, u"USD"_qs }, { FormatOptions::Decimals, 2 },
            { FormatOptions::ThousandsSeperator, true } };
        // The amount begins with two spaces and the label with one, so joining the pieces gives
        // the band's text exactly, gaps included.
        const QHash<QString, QString> texts { { u"time"_qs, Formatting::stringForDuration(seconds, withSeconds) },
            { u"minutes"_qs, Formatting::stringForDuration(seconds, withoutSeconds) },
            { u"hours"_qs, Formatting::stringForDuration(seconds, hoursAlone) },
            { u"amount"_qs, u"  "_qs + Formatting::stringForRevenue(revenue, money) },
            { u"label"_qs, u' ' + scope + u" / Week"_qs } };
        // Joined in the order of the list, which therefore has to name the pieces from left to
        // right. A name not found in texts adds nothing.
        QString expected;
        for (const QString &piece : pieces)
            expected += texts.value(piece);
        const CounterText shown = band->shownText();
        QCOMPARE(plainCounterText(shown), expected);
        // Laid out whole, the text ends before its limit: nothing of it is cut there.
        double width = 0;
        // Each run is measured in its own font, as the runs may differ; the sum, counted from
        // TextLeft, is where the last glyph ends.
        for (const CounterTextRun &run : shown)
            width += ShapedText::layOut(run.text, run.font()).advance;
        QVERIFY2(CounterView::TextLeft + width <= band->textRight(), QByteArray::number(width));
    }

private:
    // Declared before the controller, so that even without cleanup() it would be destroyed after
    // it.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainWindowController> m_controller;
    // Belongs to the controller and is fetched anew by init(); it must not be used once the
    // controller is gone.
    MainWindow *m_window = nullptr;
};

// Creates a QApplication, which the widgets need. The generated moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
