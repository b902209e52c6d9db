/*
 * Checks how a dot view takes its colour from a bound model and how its dot and outline scale with
 * the view. The binding test drives a KeyValueModel, whose setValue() stores the value before it
 * signals the key. The size test compares the computed geometry first, then probes single pixels
 * of the rendered view.
 */
#include "widgets/ColorDotView.h"
#include "KeyValueModel.h"
#include "RenderWidget.h"

#include <QTest>

class ColorDotViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boundColorFollowsLaterChangesAndKeepsItOnNull();
    void dotAndOutlineFollowTheViewSize_data();
    void dotAndOutlineFollowTheViewSize();
};

void ColorDotViewTest::boundColorFollowsLaterChangesAndKeepsItOnNull()
{
    const QString key = u"color"_qs;
    KeyValueModel model;
    model.setValue(key, QColor(Qt::red));
    ColorDotView dot;
    QCOMPARE(dot.color(), QColor(Qt::transparent));

    dot.bindColor(Binding::Source::of(
        &model, &KeyValueModel::valueChanged, key, [&model](const QString &k) { return model.value(k); }));
    QCOMPARE(dot.observedObjectForTextColor(), &model);
    QCOMPARE(dot.observedKeyPathForTextColor(), key);
    QCOMPARE(dot.color(), QColor(Qt::transparent)); // the value before binding is not taken

    model.setValue(key, QColor(Qt::blue));
    QCOMPARE(dot.color(), QColor(Qt::blue));
    model.setValue(key, QVariant());
    QCOMPARE(dot.color(), QColor(Qt::blue));
    // This variant does hold a QColor, but an invalid one; it is ignored like the null variant
    // before it.
    model.setValue(key, QVariant::fromValue(QColor()));
    QCOMPARE(dot.color(), QColor(Qt::blue));

    // After unbinding, the last colour stays and green no longer arrives.
    dot.unbindColor();
    model.setValue(key, QColor(Qt::green));
    QCOMPARE(dot.color(), QColor(Qt::blue));
    QVERIFY(!dot.observedObjectForTextColor());
}

void ColorDotViewTest::dotAndOutlineFollowTheViewSize_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("dot");
    QTest::addColumn<qreal>("outline");

    // The dot is inset by 3 on each side, so 20 - 6 = 14. The outline is 0.5 at sizes 20 and 22
    // and 1.0 at 30.
    QTest::newRow("20 points: 14-point dot, thin outline") << 20 << 14.0 << 0.5;
    QTest::newRow("22 points: 16-point dot, still thin") << 22 << 16.0 << 0.5;
    QTest::newRow("30 points: 24-point dot, 1-point outline") << 30 << 24.0 << 1.0;
}

void ColorDotViewTest::dotAndOutlineFollowTheViewSize()
{
    QFETCH(int, side);
    QFETCH(qreal, dot);
    QFETCH(qreal, outline);

    ColorDotView view;
    view.resize(side, side);
    view.setColor(Qt::red);
    QCOMPARE(view.ovalRect(), QRectF(3, 3, dot, dot));
    QCOMPARE(view.outlineWidth(), outline);

    const QImage image = renderWidget(&view);
    const int c = side / 2;
    QVERIFY(sameColor(image.pixelColor(c, c), Qt::red));
    QCOMPARE(image.pixelColor(1, c).alpha(), 0); // the inset stays clear
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    // Column 3 is the first one inside the inset. A thin outline blends there with the red dot and
    // the clear surroundings, so the check asks for a darkened red, not an exact colour.
    const QColor edge = image.pixelColor(3, c); // the outline is dark
    QVERIFY2(edge.alpha() > 0 && edge.red() < 200, qPrintable(edge.name(QColor::HexArgb)));
}

QTEST_MAIN(ColorDotViewTest)
#include "ColorDotViewTest.moc"
