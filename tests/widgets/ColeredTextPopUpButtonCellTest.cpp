/*
 * Checks the title colour of a pop-up button, set directly and through a binding, then how the
 * title and arrows are painted and how much room the arrows take. The painting test counts pixels
 * close to a colour within a region, so it does not depend on exact glyph shapes. The two
 * table-driven tests get their rows from the _data functions of the same name.
 */
#include "widgets/ColeredTextPopUpButtonCell.h"
#include "KeyValueModel.h"
#include "RenderWidget.h"
#include "widgets/WidgetColors.h"

#include <QTest>

class ColeredTextPopUpButtonCellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textColorDefaultsAndBinding();
    void drawsTheTitleInItsColourAndGreyWhenDisabled_data();
    void drawsTheTitleInItsColourAndGreyWhenDisabled();
    void arrowAreaFollowsSizeAndBorder_data();
    void arrowAreaFollowsSizeAndBorder();
};

namespace {
// Counts the pixels within 12 of the colour on every channel, alpha included. QRect's right() and
// bottom() are the last column and row inside it, hence the <= in both loops. The area must lie
// within the image.
int pixelsLike(const QImage &image, const QRect &area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += sameColor(image.pixelColor(x, y), colour, 12) ? 1 : 0;
    }
    return count;
}
} // namespace

void ColeredTextPopUpButtonCellTest::textColorDefaultsAndBinding()
{
    ColeredTextPopUpButtonCell button;
    QCOMPARE(button.textColor(), QColor(Qt::yellow));
    // An invalid colour selects light grey, which differs from the yellow a new button starts
    // with.
    button.setTextColor(QColor());
    QCOMPARE(button.textColor(), WidgetColors::lightGray());

    KeyValueModel timeline;
    const QString key = u"color"_qs;
    // Stored before the binding exists, so its change signal does not reach the button; red must
    // not show up below.
    timeline.setValue(key, QColor(Qt::red));
    button.bindTextColor(Binding::Source::of(
        &timeline, &KeyValueModel::valueChanged, key, [&timeline](const QString &k) { return timeline.value(k); }));
    QCOMPARE(button.textColor(), WidgetColors::lightGray()); // not taken at binding
    timeline.setValue(key, QColor(Qt::cyan));
    QCOMPARE(button.textColor(), QColor(Qt::cyan));
    // A null value leaves the last colour in place instead of going back to a default.
    timeline.setValue(key, QVariant());
    QCOMPARE(button.textColor(), QColor(Qt::cyan));
    QCOMPARE(button.observedObjectForTextColor(), &timeline);
    QCOMPARE(button.observedKeyPathForTextColor(), key);
}

void ColeredTextPopUpButtonCellTest::drawsTheTitleInItsColourAndGreyWhenDisabled_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled: text colour") << true;
    QTest::newRow("disabled: grey") << false;
}

void ColeredTextPopUpButtonCellTest::drawsTheTitleInItsColourAndGreyWhenDisabled()
{
    QFETCH(bool, enabled);
    ColeredTextPopUpButtonCell button;
    button.addItem(u"MMMMMM"_qs);
    button.resize(160, 24);
    button.setTextColor(Qt::red);
    button.setEnabled(enabled);
    const QImage image = renderWidget(&button);
    // The title is looked for in columns 0 to 119 and the arrows in columns 150 to 159, so the
    // grey of the arrows cannot be counted as title.
    const QRect title(0, 0, 120, 24);
    const int red = pixelsLike(image, title, Qt::red);
    const int grey = pixelsLike(image, title, WidgetColors::gray());
    // Each state needs more than 20 pixels of its own colour and none of the other, which also
    // rules out a title that was not drawn.
    QVERIFY2(enabled ? red > 20 && grey == 0 : red == 0 && grey > 20,
        qPrintable(QStringLiteral("red %1 grey %2").arg(red).arg(grey)));
    // The arrows are grey either way.
    QVERIFY(pixelsLike(image, QRect(150, 0, 10, 24), WidgetColors::gray()) > 4);
}

void ColeredTextPopUpButtonCellTest::arrowAreaFollowsSizeAndBorder_data()
{
    QTest::addColumn<ControlSize>("size");
    QTest::addColumn<bool>("bordered");
    QTest::addColumn<qreal>("arrowWidth");
    QTest::addColumn<qreal>("titleLeft");

    // The arrow area shrinks by 3 per size step, and a border adds 10 to it: 21, 18 and 15 with
    // one, 11, 8 and 5 without. The left edge of the title depends on the border alone.
    QTest::newRow("regular bordered") << ControlSize::Regular << true << 21.0 << 10.0;
    QTest::newRow("small bordered") << ControlSize::Small << true << 18.0 << 10.0;
    QTest::newRow("mini bordered") << ControlSize::Mini << true << 15.0 << 10.0;
    QTest::newRow("regular plain") << ControlSize::Regular << false << 11.0 << 5.0;
    QTest::newRow("small plain") << ControlSize::Small << false << 8.0 << 5.0;
    QTest::newRow("mini plain") << ControlSize::Mini << false << 5.0 << 5.0;
}

void ColeredTextPopUpButtonCellTest::arrowAreaFollowsSizeAndBorder()
{
    QFETCH(ControlSize, size);
    QFETCH(bool, bordered);
    QFETCH(qreal, arrowWidth);
    QFETCH(qreal, titleLeft);

    ColeredTextPopUpButtonCell button;
    button.resize(100, 22);
    button.setControlSize(size);
    button.setBordered(bordered);
    QCOMPARE(button.arrowAreaWidth(), arrowWidth);
    QCOMPARE(button.titleRect().left(), titleLeft);
}

QTEST_MAIN(ColeredTextPopUpButtonCellTest)
#include "ColeredTextPopUpButtonCellTest.moc"
