/*
 * Sets a text colour on a push button, a check box and a combo box, then resets it, comparing the
 * palette with the application's standard one for that kind of control. Each row names a kind,
 * from which the test builds the control and a function that reads its title.
 */
#include "widgets/ControlTextColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <memory>

class ControlTextColorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colourIsSetAndReset_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("button") << u"button"_qs << u"Fetch"_qs;
        QTest::newRow("button without title") << u"button"_qs << QString();
        QTest::newRow("check box") << u"checkbox"_qs << u"Round"_qs;
        QTest::newRow("pop-up button") << u"popup"_qs << u"EUR"_qs;
    }
    void colourIsSetAndReset()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        std::unique_ptr<QWidget> control;
        std::function<QString()> text;
        if (kind == u"popup") {
            auto *popup = new QComboBox;
            popup->addItem(title);
            control.reset(popup);
            text = [popup] { return popup->currentText(); };
        } else {
            // The casts give both branches one type, as pointers to QCheckBox and QPushButton do
            // not convert to each other.
            auto *button = kind == u"checkbox" ? static_cast<QAbstractButton *>(new QCheckBox(title))
                                               : static_cast<QAbstractButton *>(new QPushButton(title));
            control.reset(button);
            // The lambda holds a plain pointer, so it may be called only while control owns the
            // widget.
            text = [button] { return button->text(); };
        }
        const QPalette standard = QApplication::palette(control.get());
        QCOMPARE(ControlTextColor::textColor(control.get()), standard.color(QPalette::ButtonText));

        ControlTextColor::setTextColor(control.get(), Qt::red);
        QCOMPARE(ControlTextColor::textColor(control.get()), QColor(Qt::red));
        // Red also reaches the inactive group and the WindowText role, while the disabled group
        // keeps its standard colour.
        QCOMPARE(control->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(control->palette().color(QPalette::Disabled, QPalette::ButtonText),
            standard.color(QPalette::Disabled, QPalette::ButtonText));
        // Colouring must leave the title as it was, an empty one included.
        QCOMPARE(text(), title);

        // An invalid colour means reset: the standard colour is back.
        ControlTextColor::setTextColor(control.get(), QColor());
        QCOMPARE(ControlTextColor::textColor(control.get()), standard.color(QPalette::ButtonText));
    }
};

QTEST_MAIN(ControlTextColorTest)
#include "ControlTextColorTest.moc"
