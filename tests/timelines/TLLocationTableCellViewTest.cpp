/*
 * Checks that a location cell's image name and two text colours follow its background style, and
 * that their change signals come once for each change of style. The data function gives one row
 * for each case, and the test runs each on a cell of its own.
 */
#include "timelines/TLLocationTableCellView.h"

#include <QSignalSpy>
#include <QTest>

class TLLocationTableCellViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The image and both colours follow the background style, and are reported changed with it.
    void lookFollowsTheBackgroundStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QColor>("color");
        const QColor dark = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
        QTest::newRow("light") << int(TLLocationTableCellView::Light) << u"additionLocation"_qs << dark;
        QTest::newRow("dark") << int(TLLocationTableCellView::Dark) << u"additionLocationLight"_qs
                              << QColor(Qt::white);
        QTest::newRow("any other") << 3 << u"additionLocation"_qs << dark;
    }

    void lookFollowsTheBackgroundStyle()
    {
        QFETCH(int, style);
        QFETCH(QString, image);
        QFETCH(QColor, color);
        TLLocationTableCellView cell;
        // Starts from another style, so that setting the tested one is a real change: 0 starts
        // from 1, the rest from 0. The spies come later and do not count this step.
        cell.setBackgroundStyle(style == 0 ? 1 : 0);
        QSignalSpy images(&cell, &TLLocationTableCellView::imageChanged);
        QSignalSpy texts(&cell, &TLLocationTableCellView::textColorChanged);
        QSignalSpy subTexts(&cell, &TLLocationTableCellView::subTextColorChanged);
        cell.setBackgroundStyle(style);
        // Setting the same style again must signal nothing, or the counts below would be 2.
        cell.setBackgroundStyle(style);
        QCOMPARE(cell.image(), image);
        QCOMPARE(cell.textColor(), color);
        QCOMPARE(cell.subTextColor(), color);
        QCOMPARE(cell.property("image").toString(), image);
        QCOMPARE(images.size(), 1);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(subTexts.size(), 1);
    }
};

QTEST_MAIN(TLLocationTableCellViewTest)
#include "TLLocationTableCellViewTest.moc"
