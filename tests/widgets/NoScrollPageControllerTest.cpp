/*
 * Pages through three widgets by wheel events, by index and by a sliding transition. The wheel
 * rows check that scrolling turns pages only when allowed, yet is kept from the widget behind in
 * either case. The sliding test moves the environment's time on in steps and reads page positions
 * in between, so it sees the middle of a slide without waiting.
 */
#include "widgets/NoScrollPageController.h"
#include "WheelEvents.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class NoScrollPageControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void pagesByScrollingOnlyWhenAllowed_data();
    void pagesByScrollingOnlyWhenAllowed();
    void selectingAPageAlwaysWorks();
    void slidesThePagesAlongTheStrip();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {
// A controller with three pages, filling a parent of 300 by 200. behind has to be declared before
// pages, which is initialised with its address.
struct Strip {
    QWidget behind;
    NoScrollPageController *pages = new NoScrollPageController(&behind);
    QWidget *first = new QWidget;
    QWidget *second = new QWidget;
    QWidget *third = new QWidget;

    Strip()
    {
        behind.resize(300, 200);
        pages->setGeometry(0, 0, 300, 200);
        for (QWidget *page : { first, second, third })
            pages->addWidget(page);
        // Page changes are immediate by default here; the sliding test asks for its transition in
        // each call.
        pages->setTransitionStyle(PageTransition::None);
        // Pages can only count as visible while the parent is shown, which the sliding test relies
        // on.
        behind.show();
    }
};
} // namespace

void NoScrollPageControllerTest::pagesByScrollingOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("allowScrolling");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("expectedIndex");

    QTest::newRow("not allowed: a swipe changes nothing") << false << 0 << QList<int> { -120 } << 0;
    QTest::newRow("allowed: a swipe to the left brings the next page") << true << 0 << QList<int> { -120 } << 1;
    QTest::newRow("allowed: a swipe to the right goes back") << true << 1 << QList<int> { 120 } << 0;
    // No single move of 40 is a full step, but three of them add up to 120 and turn one page.
    QTest::newRow("allowed: small moves add up") << true << 0 << QList<int> { -40, -40, -40 } << 1;
    QTest::newRow("allowed: not past the last page") << true << 2 << QList<int> { -120 } << 2;
}

void NoScrollPageControllerTest::pagesByScrollingOnlyWhenAllowed()
{
    QFETCH(bool, allowScrolling);
    QFETCH(int, startIndex);
    QFETCH(QList<int>, deltas);
    QFETCH(int, expectedIndex);

    Strip strip;
    // Set while scrolling is still off, which does not hinder selection by index.
    strip.pages->setSelectedIndex(startIndex);
    strip.pages->setAllowScrolling(allowScrolling);
    for (int delta : deltas)
        QVERIFY(scrollKeptBy(strip.pages, delta)); // dropped or used, never passed behind
    QCOMPARE(strip.pages->selectedIndex(), expectedIndex);
}

void NoScrollPageControllerTest::selectingAPageAlwaysWorks()
{
    Strip strip;
    QSignalSpy changed(strip.pages, &NoScrollPageController::selectedIndexChanged);
    QVERIFY(!strip.pages->allowScrolling());
    strip.pages->setSelectedIndex(2);
    QCOMPARE(strip.pages->selectedIndex(), 2);
    QCOMPARE(strip.pages->selectedPage(), strip.third);
    // With three pages, 3 and -1 are out of range: both are ignored and neither emits, so the
    // count stays at 1.
    strip.pages->setSelectedIndex(3);
    strip.pages->setSelectedIndex(-1);
    QCOMPARE(strip.pages->selectedIndex(), 2);
    QCOMPARE(changed.size(), 1);
}

void NoScrollPageControllerTest::slidesThePagesAlongTheStrip()
{
    Strip strip;
    QSignalSpy completed(strip.pages, &NoScrollPageController::transitionCompleted);
    strip.pages->setSelectedIndex(1, PageTransition::HorizontalStrip);
    QCOMPARE(strip.pages->selectedIndex(), 1); // at once, while the pages slide
    QVERIFY(strip.pages->isTransitioning());
    QVERIFY(strip.first->isVisible() && strip.second->isVisible());

    m_env->advance(strip.pages->transitionDuration() / 2);
    QVERIFY(strip.first->x() < 0 && strip.first->x() > -300);
    // The pages keep one page width apart: with the first at -150, the second is at 150.
    QCOMPARE(strip.second->x(), strip.first->x() + 300);

    // A whole duration on top of the half already passed goes beyond the end of the slide.
    m_env->advance(strip.pages->transitionDuration());
    QVERIFY(!strip.pages->isTransitioning());
    QVERIFY(!strip.first->isVisible());
    QCOMPARE(strip.second->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(completed.size(), 1);

    // Back again, completed early.
    strip.pages->setSelectedIndex(0, PageTransition::HorizontalStrip);
    m_env->advance(0.05);
    // Going back runs the other way: the page being left moves to the right.
    QVERIFY(strip.second->x() > 0);
    // Completing early puts the pages in their final places and counts as a completed transition
    // too, the second one here.
    strip.pages->completeTransition();
    QCOMPARE(strip.first->geometry(), QRect(0, 0, 300, 200));
    QVERIFY(!strip.second->isVisible());
    QCOMPARE(completed.size(), 2);
}

QTEST_MAIN(NoScrollPageControllerTest)
#include "NoScrollPageControllerTest.moc"
