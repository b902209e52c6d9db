/*
 * Sends wheel steps in both directions to a container view and checks that it keeps them, with a
 * plain widget as the counterexample, and that its background starts as light grey.
 */
#include "widgets/ContainerView.h"
#include "WheelEvents.h"

#include <QTest>

class ContainerViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsWheelEvents();
};

void ContainerViewTest::keepsWheelEvents()
{
    QWidget plain;
    plain.resize(200, 100);
    QVERIFY(!scrollKeptBy(&plain, 120)); // a plain widget passes scrolling on to what lies behind

    ContainerView container;
    container.resize(200, 100);
    QVERIFY(scrollKeptBy(&container, 120));
    QVERIFY(scrollKeptBy(&container, -120));
    QCOMPARE(container.backgroundColor(), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
}

QTEST_MAIN(ContainerViewTest)
#include "ContainerViewTest.moc"
