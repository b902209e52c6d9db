/*
 * Checks where a popover is placed beside its anchor, using plain rectangles, and then how a
 * button in a real window opens and closes its popover. The placement rows need no widgets; the
 * button test needs a stored timeline and a running engine first.
 */
#include "timelines/TimelinePopover.h"
#include "support/EngineTestFixture.h"
#include "timelines/TimelineButton.h"

#include <QTest>

class TimelinePopoverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesBesideTheAnchor_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("onRight");
        // Has to equal the size that the test function passes in.
        const QSize size(200, 100);
        // Centred on the anchor less 15 points of its height: 30 points from 300, middle pixel 314.
        QTest::newRow("room on the right") << QRect(100, 300, 28, 45) << QRect(QPoint(128, 264), size) << true;
        // On the right it would end at 1200 + 28 + 200 = 1428, past the screen's 1280, so it goes
        // left: 1200 - 200 = 1000.
        QTest::newRow("at the screen's right edge")
            << QRect(1200, 300, 28, 45) << QRect(QPoint(1000, 264), size) << false;
        // The middle pixel is 14, and 14 - 50 = -36 is above the screen, so the top is held at 0.
        QTest::newRow("near the top") << QRect(100, 10, 28, 24) << QRect(QPoint(128, 0), size) << true;
    }
    void framesBesideTheAnchor()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, expected);
        QFETCH(bool, onRight);
        // Starts as MinX, so the rows on the right pass only if the call changes it.
        TimelinePopover::Edge edge = TimelinePopover::Edge::MinX;
        QCOMPARE(TimelinePopover::frameForAnchor(anchor, QSize(200, 100), QRect(0, 0, 1280, 800), &edge), expected);
        QCOMPARE(edge == TimelinePopover::Edge::MaxX, onRight);
    }

    void buttonTogglesItsPopover()
    {
        EngineTestFixture fixture;
        fixture.timeline(QStringLiteral("Work"));
        QVERIFY(fixture.save());
        fixture.engine();
        QWidget window;
        auto *button = new TimelineButton(&window);
        window.show();
        button->click();
        // A QPointer turns null when the popover is deleted, so the checks after closing do not
        // touch a dead object.
        QPointer<TimelinePopover> popover = button->popover();
        QVERIFY(popover);
        QVERIFY(popover->isVisible());
        button->click();
        QVERIFY(!popover || !popover->isVisible());
        // Closing may hide first and delete later; this keeps the event loop running until the
        // deletion has happened.
        QTRY_VERIFY(!popover);
        button->click();
        QVERIFY(button->popover());
        window.hide();
        QVERIFY(!button->popover() || !button->popover()->isVisible());
    }
};

QTEST_MAIN(TimelinePopoverTest)
#include "TimelinePopoverTest.moc"
