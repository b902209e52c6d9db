/*
 * Renders the stripe cell into an image and probes single pixels: the middle row must be one flat
 * colour although text was set, and the margins must stay transparent. The data function feeds the
 * check a set and an unset stripe colour.
 */
#include "widgets/VisualTimeButtonCell.h"
#include "RenderWidget.h"
#include "widgets/WidgetColors.h"

#include <QTest>

class VisualTimeButtonCellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsAnInsetStripeWithoutTitle_data();
    void drawsAnInsetStripeWithoutTitle();
};

void VisualTimeButtonCellTest::drawsAnInsetStripeWithoutTitle_data()
{
    QTest::addColumn<QColor>("stripeColor");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("set") << QColor(Qt::blue) << QColor(Qt::blue);
    // A default QColor is invalid, which is how this row leaves the colour unset.
    QTest::newRow("unset: light grey") << QColor() << WidgetColors::lightGray();
}

void VisualTimeButtonCellTest::drawsAnInsetStripeWithoutTitle()
{
    QFETCH(QColor, stripeColor);
    QFETCH(QColor, expected);

    VisualTimeButtonCell stripe;
    stripe.resize(60, 14);
    stripe.setText(u"MMMMMM"_qs);
    stripe.setStripeColor(stripeColor);
    const QImage image = renderWidget(&stripe);
    // Row 7 is the middle of the 14, where glyphs would show.
    for (int x = 4; x < 56; ++x)
        QVERIFY2(sameColor(image.pixelColor(x, 7), expected), "the stripe is one colour: no title");
    QCOMPARE(image.pixelColor(1, 7).alpha(), 0); // 2-point inset
    QCOMPARE(image.pixelColor(30, 1).alpha(), 0);
    QVERIFY(image.pixelColor(2, 2).alpha() < 255); // rounded corner
}

QTEST_MAIN(VisualTimeButtonCellTest)
#include "VisualTimeButtonCellTest.moc"
