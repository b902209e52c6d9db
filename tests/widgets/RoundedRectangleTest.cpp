/*
 * Checks paths of rectangles whose corners are rounded by choice. One test probes a point near
 * each corner to see which are cut off; the other compares whole areas with paths built by Qt to
 * find the radius really used. No widget or window is involved.
 */
#include "widgets/RoundedRectangle.h"

#include <QTest>

class RoundedRectangleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundsTheCornersSeenOnScreen_data();
    void roundsTheCornersSeenOnScreen();
    void clampsRadiusToHalfTheShorterSide_data();
    void clampsRadiusToHalfTheShorterSide();
};

namespace {
// Pixel centres of the rectangle, where two fills can be told apart.
bool sameArea(const QPainterPath &path, const QPainterPath &reference, const QRectF &rect)
{
    // Starts half a unit in, so a side of 10 is sampled at 0.5 to 9.5; the first point on which
    // the paths disagree ends the search.
    for (qreal y = rect.top() + 0.5; y < rect.bottom(); y += 1) {
        for (qreal x = rect.left() + 0.5; x < rect.right(); x += 1) {
            if (path.contains(QPointF(x, y)) != reference.contains(QPointF(x, y)))
                return false;
        }
    }
    return true;
}
} // namespace

void RoundedRectangleTest::roundsTheCornersSeenOnScreen_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<qreal>("radius");
    // Which corners come out rounded, in screen terms.
    QTest::addColumn<bool>("topLeft");
    QTest::addColumn<bool>("topRight");
    QTest::addColumn<bool>("bottomLeft");
    QTest::addColumn<bool>("bottomRight");

    // The mask adds up 1 for top-left, 2 for bottom-left, 4 for top-right and 8 for bottom-right,
    // so 5 is the top pair, 10 the bottom pair and 15 all four.
    QTest::newRow("all (15)") << 15 << 6.0 << true << true << true << true;
    QTest::newRow("none (0): plain rectangle") << 0 << 6.0 << false << false << false << false;
    QTest::newRow("top (5)") << 5 << 6.0 << true << true << false << false;
    QTest::newRow("bottom (10)") << 10 << 6.0 << false << false << true << true;
    QTest::newRow("top-left (1)") << 1 << 6.0 << true << false << false << false;
    QTest::newRow("bottom-left (2)") << 2 << 6.0 << false << false << true << false;
    QTest::newRow("top-right (4)") << 4 << 6.0 << false << true << false << false;
    QTest::newRow("bottom-right (8)") << 8 << 6.0 << false << false << false << true;
    // A negative radius gives square corners even though the mask asks for all four.
    QTest::newRow("negative radius: plain") << 15 << -3.0 << false << false << false << false;
}

void RoundedRectangleTest::roundsTheCornersSeenOnScreen()
{
    QFETCH(int, mask);
    QFETCH(qreal, radius);
    QFETCH(bool, topLeft);
    QFETCH(bool, topRight);
    QFETCH(bool, bottomLeft);
    QFETCH(bool, bottomRight);

    // An origin away from zero and unequal sides make a lost offset or swapped axes show up.
    const QRectF rect(10, 20, 100, 50);
    const QPainterPath path = RoundedRectangle::bezierPathWithRoundedRect(rect, radius, CornerMask::fromInt(mask));
    // Rounding cuts corners only; the straight parts still reach all four sides.
    QCOMPARE(path.boundingRect(), rect);
    QVERIFY(path.contains(rect.center()));

    // A point just inside each corner lies outside the shape exactly when that corner is rounded.
    const qreal d = 0.6;
    // With radius 6 the arc's centre is 6 in from both sides, so the probe at 0.6 is 5.4 away from
    // it on each axis, about 7.6 in all. That is more than 6 and outside the rounded shape, but
    // inside a square corner.
    QCOMPARE(!path.contains(rect.topLeft() + QPointF(d, d)), topLeft);
    QCOMPARE(!path.contains(rect.topRight() + QPointF(-d, d)), topRight);
    QCOMPARE(!path.contains(rect.bottomLeft() + QPointF(d, -d)), bottomLeft);
    QCOMPARE(!path.contains(rect.bottomRight() + QPointF(-d, -d)), bottomRight);
}

void RoundedRectangleTest::clampsRadiusToHalfTheShorterSide_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("usedRadius");

    // The limit is half the shorter side, 10 / 2 = 5, so 8 is cut down to 5. In the last row the
    // limit is 15 and 6 stays.
    QTest::newRow("10 x 40, radius 8 uses 5") << QRectF(0, 0, 10, 40) << 8.0 << 5.0;
    QTest::newRow("40 x 10, radius 30 uses 5") << QRectF(3, 4, 40, 10) << 30.0 << 5.0;
    QTest::newRow("radius below the limit is kept") << QRectF(0, 0, 40, 30) << 6.0 << 6.0;
}

void RoundedRectangleTest::clampsRadiusToHalfTheShorterSide()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(qreal, usedRadius);

    QPainterPath reference;
    reference.addRoundedRect(rect, usedRadius, usedRadius);
    // Called without corners, the function has to match a rectangle rounded at all four.
    QVERIFY(sameArea(RoundedRectangle::bezierPathWithRoundedRect(rect, radius), reference, rect));

    QPainterPath plain;
    plain.addRect(rect);
    // With no corner chosen the radius has no effect, even one above the limit.
    QVERIFY(sameArea(RoundedRectangle::bezierPathWithRoundedRect(rect, radius, Corners::None), plain, rect));
}

// Painter paths need no GUI application, so the test runs without one.
QTEST_GUILESS_MAIN(RoundedRectangleTest)
#include "RoundedRectangleTest.moc"
