/*
 * Puts two plain widgets into a stack view and checks their order, their side by side placement,
 * what removal leaves behind and the colour of the fill.
 */
#include "widgets/CStackView.h"
#include "RenderWidget.h"

#include <QLayout>
#include <QTest>

class CStackViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arrangesViewsOverANearWhiteFill();
};

void CStackViewTest::arrangesViewsOverANearWhiteFill()
{
    CStackView stack;
    auto *list = new QWidget;
    auto *panel = new QWidget;
    stack.addView(list);
    stack.insertView(panel, 0);
    QCOMPARE(stack.views(), (QList<QWidget *> { panel, list }));

    stack.resize(100, 100);
    stack.setOrientation(Qt::Horizontal);
    // The stack is not shown, so the layout is run by hand before the geometry is read.
    stack.layout()->activate();
    QVERIFY(panel->geometry().right() < list->geometry().left());
    QCOMPARE(panel->height(), 100);

    stack.removeView(panel);
    QCOMPARE(stack.views(), QList<QWidget *> { list });
    QVERIFY(panel->isHidden());
    // The removed view is hidden but keeps its parent, so the stack still deletes it.
    QCOMPARE(panel->parentWidget(), &stack);

    const QImage image = renderWidget(&stack);
    QVERIFY(sameColor(image.pixelColor(50, 50), QColor::fromRgbF(0.99f, 0.99f, 0.99f), 1));
}

QTEST_MAIN(CStackViewTest)
#include "CStackViewTest.moc"
