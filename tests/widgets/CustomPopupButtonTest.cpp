/*
 * Checks that a pop-up button fits its own width to the selected title, and does so again when
 * items, selection or text change. The width is that of the title, counted up to 200, plus 46;
 * with nothing selected it is 106.
 */
#include "widgets/CustomPopupButton.h"

#include <QTest>

class CustomPopupButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void widthFollowsTheSelectedTitle_data();
    void widthFollowsTheSelectedTitle();
    void widthFollowsChanges();
};

void CustomPopupButtonTest::widthFollowsTheSelectedTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << u"Work"_qs;
    QTest::newRow("longer") << u"Client meetings and travel"_qs;
    QTest::newRow("very long, measured up to 200 points") << QString(80, u'W');
}

void CustomPopupButtonTest::widthFollowsTheSelectedTitle()
{
    QFETCH(QString, title);
    CustomPopupButton button;
    button.resize(button.width(), 30);
    // Position and height are set before the item is added, to show that refitting the width
    // leaves them alone.
    button.move(7, 9);
    button.addItem(title);
    const int titleWidth = std::min(button.fontMetrics().horizontalAdvance(title), 200);
    QVERIFY(qAbs(button.width() - (titleWidth + 46)) <= 1);
    QCOMPARE(button.sizeHint().width(), button.width());
    QCOMPARE(button.pos(), QPoint(7, 9));
    QCOMPARE(button.height(), 30);
}

void CustomPopupButtonTest::widthFollowsChanges()
{
    CustomPopupButton button;
    QCOMPARE(button.width(), 106); // nothing to select
    // Adding items to an empty combo box selects the first, so this width belongs to "A".
    button.addItems({ u"A"_qs, u"A much longer title"_qs });
    const int shortWidth = button.width();
    button.setCurrentIndex(1);
    QVERIFY(button.width() > shortWidth);
    // Renaming the selected item has to refit the width without any change of index.
    button.setItemText(1, u"B"_qs);
    QVERIFY(qAbs(button.width() - shortWidth) <= 1);
    button.setCurrentIndex(-1);
    QCOMPARE(button.width(), 106);
}

QTEST_MAIN(CustomPopupButtonTest)
#include "CustomPopupButtonTest.moc"
