/*
 * Types text into a number field limited to 0 to 24 with one decimal and the suffix " h", then
 * checks the committed value, the number of valueChanged signals and the notice on show. Qt Test
 * runs init() before each test and data row, so the field starts at 6 every time and a 6
 * afterwards means the input was refused. A second line edit takes the focus when a row commits by
 * leaving the field.
 */
#include "widgets/BoundedSpinBox.h"
#include "widgets/FieldNotice.h"

#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The number field of the panes: what is typed is taken whole when committed, or refused
// with the range below the field.
class BoundedSpinBoxTest : public QObject {
    Q_OBJECT

    // Its typed and expected numbers are American English ones.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_box = new BoundedSpinBox(m_window.get());
        m_box->setRange(0, 24);
        m_box->setDecimals(1);
        m_box->setSuffix(u" h"_qs);
        m_box->setValue(6);
        layout->addWidget(m_box);
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_other);
        m_window->show();
        // Moving the focus, which commits the value in some rows, needs an active window, so
        // typing waits for that.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup()
    {
        // The notice is reached through static functions, not through the window, so it is hidden
        // here to keep it out of the next row.
        FieldNotice::hide();
        m_window.reset();
        m_env.reset();
    }

    void typedValuesAreTakenWholeOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("leave"); // commit by leaving the field instead of Return
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("notice");
        QTest::newRow("in range") << u"12.5"_qs << false << 12.5 << QString();
        QTest::newRow("in range, leaving the field") << u"8"_qs << true << 8.0 << QString();
        // The message quotes the text as typed, but gives both bounds with the field's decimals
        // and suffix.
        QTest::newRow("out of range") << u"30"_qs << false << 6.0 << u"30 is out of range: enter 0.0 h to 24.0 h."_qs;
        QTest::newRow("out of range, leaving the field")
            << u"99"_qs << true << 6.0 << u"99 is out of range: enter 0.0 h to 24.0 h."_qs;
        // 1.5e1 is 1.5 times 10, so 15.0 is taken; the letter e has to be let through while
        // typing.
        QTest::newRow("with an exponent") << u"1.5e1"_qs << false << 15.0 << QString();
        QTest::newRow("negative") << u"-2"_qs << false << 6.0 << u"-2 is out of range: enter 0.0 h to 24.0 h."_qs;
        QTest::newRow("nothing") << QString() << false << 6.0 << u"Enter a number from 0.0 h to 24.0 h."_qs;
        QTest::newRow("unfinished exponent")
            << u"2e"_qs << false << 6.0 << u"“2e” is no number: enter one from 0.0 h to 24.0 h."_qs;
    }
    void typedValuesAreTakenWholeOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leave);
        QFETCH(double, value);
        QFETCH(QString, notice);
        QSignalSpy changes(m_box, &QDoubleSpinBox::valueChanged);
        m_box->setFocus();
        m_box->selectAll();
        // Clearing first matters for the row that types nothing: without it the field would still
        // hold 6 on commit.
        QTest::keyClick(m_box, Qt::Key_Delete);
        QTest::keyClicks(m_box, typed);
        QVERIFY(changes.isEmpty()); // nothing is taken on the way
        if (leave)
            m_other->setFocus();
        else
            QTest::keyClick(m_box, Qt::Key_Return);
        QCOMPARE(m_box->value(), value);
        // No row commits a typed 6, so an expected 6.0 stands for a refusal without a signal, and
        // other values for exactly one signal.
        QCOMPARE(changes.size(), value == 6.0 ? 0 : 1);
        const FieldNotice *shown = FieldNotice::current();
        // Having no notice counts as an empty text, so rows with an empty notice also check that
        // none is shown.
        QCOMPARE(shown ? shown->text() : QString(), notice);
        QVERIFY(m_box->text().startsWith(m_box->textFromValue(value)));
    }

    // A keystroke that cannot lead to a value of the field is dropped, and says why.
    void refusedKeystrokesSayWhy()
    {
        m_box->setFocus();
        m_box->selectAll();
        QTest::keyClicks(m_box, u"7.55"_qs);
        // The second 5 would be a second decimal, so it is dropped and 7.5 stays, which Return
        // then commits.
        QCOMPARE(m_box->findChild<QLineEdit *>()->text(), u"7.5 h"_qs);
        const FieldNotice *shown = FieldNotice::current();
        QVERIFY(shown);
        QCOMPARE(shown->text(), u"A number from 0.0 h to 24.0 h, with at most 1 decimal place."_qs);
        QTest::keyClick(m_box, Qt::Key_Return);
        QCOMPARE(m_box->value(), 7.5);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QWidget> m_window;
    BoundedSpinBox *m_box = nullptr;
    QLineEdit *m_other = nullptr;
};

QTEST_MAIN(BoundedSpinBoxTest)
#include "BoundedSpinBoxTest.moc"
