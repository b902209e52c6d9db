/*
 * Renders the search field into an image and samples its pixels, then checks that the cancel
 * button follows the text. The field is never shown on screen.
 */
#include "widgets/BlackSearchFieldCell.h"
#include "RenderWidget.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

class BlackSearchFieldCellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsADarkRoundedFieldWithWhiteText();
    void cancelButtonShowsOnlyWithText();
};

void BlackSearchFieldCellTest::drawsADarkRoundedFieldWithWhiteText()
{
    BlackSearchFieldCell field;
    field.resize(200, 24);
    const QImage empty = renderWidget(&field);
    // About 36 of 255 in each channel, a very dark grey.
    const QColor fill = QColor::fromRgbF(0.14f, 0.14f, 0.14f);
    QVERIFY(sameColor(empty.pixelColor(100, 12), fill));
    QVERIFY(sameColor(empty.pixelColor(20, 12), fill)); // no magnifier at the left
    QCOMPARE(empty.pixelColor(0, 0).alpha(), 0); // rounded corner
    // Top edge at half the width, away from the rounded corners, so it has to be covered and
    // nearly black.
    const QColor outline = empty.pixelColor(100, 0);
    QVERIFY2(outline.alpha() > 100 && outline.red() < 20, qPrintable(outline.name(QColor::HexArgb)));

    // Wide letters give enough light pixels to count whatever font is used.
    field.setText(u"MMMMMMMM"_qs);
    const QImage typed = renderWidget(&field);
    int white = 0;
    // Rows 4 to 19 leave out the outline. A lightness above 220 is far from the fill of about 36,
    // so it comes from the text.
    for (int x = 0; x < 120; ++x) {
        for (int y = 4; y < 20; ++y)
            white += typed.pixelColor(x, y).lightness() > 220 ? 1 : 0;
    }
    QVERIFY2(white > 20, qPrintable(QString::number(white)));
    QCOMPARE(field.palette().color(QPalette::Text), QColor(Qt::white));
}

void BlackSearchFieldCellTest::cancelButtonShowsOnlyWithText()
{
    BlackSearchFieldCell field;
    QSignalSpy cancelled(&field, &BlackSearchFieldCell::searchCancelled);
    QVERIFY(!field.isCancelButtonVisible());
    field.setText(u"report"_qs);
    QVERIFY(field.isCancelButtonVisible());

    QAction *cancel = nullptr;
    // Keeps the last visible action, and stays null if there is none.
    for (QAction *action : field.actions())
        cancel = action->isVisible() ? action : cancel;
    QVERIFY(cancel);
    // One trigger has to clear the text, send the signal once and hide the button again.
    cancel->trigger();
    QCOMPARE(field.text(), QString());
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!field.isCancelButtonVisible());
}

QTEST_MAIN(BlackSearchFieldCellTest)
#include "BlackSearchFieldCellTest.moc"
