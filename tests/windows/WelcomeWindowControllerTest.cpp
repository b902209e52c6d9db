/*
 * Walks the welcome window through its five pages and checks the timing of button fades, slides
 * and closing, besides the window's placement and the look of its checkbox. The window controller
 * is shared and outlives the single tests, so each one starts by showing the window, which returns
 * it to the first page. Steps take time: the tests trigger one, advance the environment by a
 * chosen amount and look at the state in between.
 */
#include "windows/WelcomeWindowController.h"
#include "app/AppDelegate.h"
#include "support/TestEnvironment.h"
#include "widgets/NoScrollPageController.h"
#include "windows/WelcomeBasicViewController.h"
#include "windows/WelcomeContentViewController.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

class WelcomeWindowControllerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    WelcomeWindowController *controller() const { return WelcomeWindowController::sharedWindowController(); }
    WelcomeBasicViewController *pager() const { return controller()->pager(); }
    WelcomeContentViewController *page(int index) const { return pager()->viewControllerArray().at(index); }

    // Needs both conditions: a button can be unhidden and still be partly faded.
    static bool buttonsShown(const WelcomeContentViewController *page)
    {
        return !page->rightButton()->isHidden() && page->buttonOpacity(page->rightButton()) == 1.0;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        AppDelegate::initialize();
        controller()->showWindow();
    }
    void cleanup()
    {
        // The shared controller is not destroyed here, so its window is closed while the
        // environment still exists.
        controller()->close();
        m_env.reset();
    }

    // Centred where the user looks, or beside the main window when the centre would cover it.
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("besides");
        QTest::addColumn<QPoint>("placed");
        const QRect screen(0, 0, 1280, 800);
        // The window is 600 by 520, so the centre is at (1280 - 600) / 2 = 340 and (800 - 520) / 2
        // = 140.
        QTest::newRow("centred") << screen << QRect() << QPoint(340, 140);
        QTest::newRow("clear of the main window") << screen << QRect(1000, 0, 200, 800) << QPoint(340, 140);
        // Centred, the window would reach x = 939 and cover the main window from 839 on. It goes
        // to the left with a gap of 20: 839 - 600 - 20 = 219.
        QTest::newRow("left of the main window at the right") << screen << QRect(839, 0, 430, 800) << QPoint(219, 140);
        // The main window ends at 10 + 430 = 440, and the gap of 20 gives 460.
        QTest::newRow("right of the main window at the left") << screen << QRect(10, 0, 430, 800) << QPoint(460, 140);
        // The left side would need x = -320, and the right side would start at 750 and end at
        // 1350, past 1024. With neither fitting, the centre is used despite the overlap.
        QTest::newRow("no room beside it: centred")
            << QRect(0, 0, 1024, 768) << QRect(300, 0, 430, 768) << QPoint(212, 124);
        // The centre is taken within the available area: 100 + 340 and 30 + 140.
        QTest::newRow("screen offset") << QRect(100, 30, 1280, 800) << QRect() << QPoint(440, 170);
    }

    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, besides);
        QTEST(WelcomeWindowController::placement(available, QSize(600, 520), besides), "placed");
    }

    // The last page's "Show this window at start" tick stands out from its box.
    void showAtStartTickIsSeen()
    {
        for (int step = 0; step < 4; ++step) {
            pager()->forward();
            m_env->advance(1.0);
        }
        auto *again = page(4)->findChild<QCheckBox *>();
        QVERIFY(again);
        again->setChecked(true);
        const QImage image = again->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(again);
        const QRect box = again->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, again);
        // Both start at the opposite extreme, so the first pixel replaces them. Were no pixel
        // visited, the difference would be -255 and the check would fail.
        int darkest = 255;
        int lightest = 0;
        // Two pixels are left out on each side, so the frame of the box does not count as
        // contrast.
        for (int y = box.top() + 2; y < box.bottom() - 1; ++y) {
            for (int x = box.left() + 2; x < box.right() - 1; ++x) {
                const int grey = qGray(image.pixel(x, y));
                darkest = std::min(darkest, grey);
                lightest = std::max(lightest, grey);
            }
        }
        QVERIFY2(lightest - darkest >= 120, qPrintable(u"tick %1 on box %2"_qs.arg(darkest).arg(lightest)));
    }

    void nextFadesTheButtonsThenSlides()
    {
        QCOMPARE(pager()->viewControllerArray().size(), 5);
        QCOMPARE(pager()->currentIndex(), 0);
        page(0)->rightButton()->click();
        // After 0.05 the buttons are still fading and the page has not changed; after 0.11 in
        // total the fade is over and the slide is under way.
        m_env->advance(0.05);
        QCOMPARE(pager()->currentIndex(), 0);
        QVERIFY(page(0)->buttonOpacity(page(0)->rightButton()) < 1.0);
        m_env->advance(0.06);
        QCOMPARE(pager()->currentIndex(), 1);
        QVERIFY(pager()->pageController()->isTransitioning());
        // The incoming page has its buttons at full opacity while it is still sliding in.
        QVERIFY(buttonsShown(page(1)));
        m_env->advance(WelcomeBasicViewController::slideDuration);
        QVERIFY(!pager()->pageController()->isTransitioning());
        QCOMPARE(pager()->pageController()->selectedPage(), page(1));
        // The page left behind keeps its buttons hidden; coming back to it below shows them again.
        QVERIFY(page(0)->rightButton()->isHidden());

        page(1)->leftButton()->click();
        m_env->advance(1.0);
        QCOMPARE(pager()->currentIndex(), 0);
        QVERIFY(buttonsShown(page(0)));
    }

    void stepsStopAtBothEnds_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::newRow("previous on the first page") << 0 << false;
        QTest::newRow("next on the fifth page") << 4 << true;
    }
    void stepsStopAtBothEnds()
    {
        QFETCH(int, start);
        QFETCH(bool, forward);
        for (int step = 0; step < start; ++step) {
            pager()->forward();
            m_env->advance(1.0);
        }
        QCOMPARE(pager()->currentIndex(), start);
        // At either end the step must change neither the index nor start a slide.
        forward ? pager()->showNext() : pager()->showPrevious();
        m_env->advance(1.0);
        QCOMPARE(pager()->currentIndex(), start);
        QVERIFY(!pager()->pageController()->isTransitioning());
        QCOMPARE(pager()->pageController()->selectedIndex(), start);
    }

    void finishingClosesAfterTheFadeAndReopensOnThePageOne()
    {
        // The four steps come without a pause, so a step taken during a slide must count too.
        for (int step = 0; step < 4; ++step)
            pager()->forward();
        m_env->advance(1.0);
        WelcomeContentViewController *last = page(4);
        last->rightButton()->click();
        m_env->advance(WelcomeContentViewController::fadeDuration + 0.02);
        QVERIFY(last->rightButton()->isHidden());
        QVERIFY(controller()->window()->isVisible());
        // In total this is 0.03 short of fade plus close delay, so the window is still open; the
        // next 0.06 goes 0.03 past it and the window closes.
        m_env->advance(WelcomeContentViewController::closeDelay - 0.05);
        QVERIFY(controller()->window()->isVisible());
        m_env->advance(0.06);
        QVERIFY(!controller()->window()->isVisible());

        controller()->showWindow();
        QCOMPARE(pager()->currentIndex(), 0);
        QCOMPARE(pager()->pageController()->selectedPage(), page(0));
        QVERIFY(buttonsShown(page(0)));
        // The last page shows its buttons again when it comes back.
        for (int step = 0; step < 4; ++step)
            pager()->forward();
        // Read without advancing: the buttons hidden by finishing are back as soon as the page is
        // current.
        QVERIFY(buttonsShown(last));
    }
};

QTEST_MAIN(WelcomeWindowControllerTest)
#include "WelcomeWindowControllerTest.moc"
