#include "widgets/RoundImageView.h"
#include "RenderWidget.h"

#include <QTest>

class RoundImageViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsTheImageInsideARingedWhiteDisc();
};

void RoundImageViewTest::drawsTheImageInsideARingedWhiteDisc()
{
    RoundImageView view;
    view.resize(200, 200);
    QPixmap image(400, 400);
    image.fill(Qt::red);
    view.setImage(image);

    const QImage out = renderWidget(&view);
    QVERIFY(sameColor(out.pixelColor(100, 100), Qt::red)); // the image, fitted 12 points in
    QVERIFY(sameColor(out.pixelColor(13, 100), Qt::red));
    QVERIFY(sameColor(out.pixelColor(8, 100), Qt::white)); // the disc around it
    QVERIFY(sameColor(out.pixelColor(0, 100), QColor::fromRgbF(0.8f, 0.8f, 0.8f), 6)); // the ring
    QCOMPARE(out.pixelColor(14, 14).alpha(), 0); // the image's corner, clipped by the circle
    QCOMPARE(out.pixelColor(2, 2).alpha(), 0);
}

QTEST_MAIN(RoundImageViewTest)
#include "RoundImageViewTest.moc"
