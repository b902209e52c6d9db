/*
 * Clicks a button with the left mouse button and presses it with the right one, checking that the
 * last press is remembered with its details while ordinary clicks still come through.
 */
#include "widgets/CustomButton.h"

#include <QSignalSpy>
#include <QTest>

class CustomButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void remembersTheLastPressAndStillClicks();
};

void CustomButtonTest::remembersTheLastPressAndStillClicks()
{
    CustomButton button(u"Go"_qs);
    button.resize(80, 24);
    QVERIFY(!button.lastDownEvent());
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
    QCOMPARE(clicked.size(), 1);
    // The record outlives the release, since mouseClick() sends both a press and a release.
    QCOMPARE(button.lastDownEvent()->position, QPointF(10, 12));

    QTest::mousePress(&button, Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(30, 5));
    const auto down = button.lastDownEvent();
    QVERIFY(down);
    QCOMPARE(down->position, QPointF(30, 5));
    // button is the one that caused the press; buttons is the set held down at that moment.
    QCOMPARE(down->button, Qt::RightButton);
    QCOMPARE(down->buttons, Qt::MouseButtons(Qt::RightButton));
    QCOMPARE(down->modifiers, Qt::ShiftModifier | Qt::AltModifier);
    QTest::mouseRelease(&button, Qt::RightButton, Qt::ShiftModifier | Qt::AltModifier, QPoint(30, 5));
    QCOMPARE(clicked.size(), 1); // a right press is no click
}

QTEST_MAIN(CustomButtonTest)
#include "CustomButtonTest.moc"
