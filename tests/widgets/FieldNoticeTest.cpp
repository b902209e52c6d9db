/*
 * Calls up notes for a line edit and a spin box and checks their place, what ends them and which
 * keystrokes bring them up. The notes are handled through static functions, and current() is null
 * when none is showing. init() builds a new window for each row, and time is moved on through the
 * test environment instead of being waited for.
 */
#include "widgets/FieldNotice.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"

#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// The note that says why a field refused or changed what was typed: where it shows, how long,
// and which keystrokes call it up.
class FieldNoticeTest : public QObject {
    Q_OBJECT

    // Its typed and expected numbers are American English ones.
    const PinnedLocale m_pinnedLocale;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_window = std::make_unique<QWidget>();
        auto layout = new QVBoxLayout(m_window.get());
        m_digits = new QLineEdit(m_window.get());
        // The validator is a child of the field and is deleted with it.
        m_digits->setValidator(new QIntValidator(0, 59, m_digits));
        m_hours = new QDoubleSpinBox(m_window.get());
        m_hours->setRange(0, 24);
        m_hours->setDecimals(1);
        layout->addWidget(m_digits);
        layout->addWidget(m_hours);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Hidden while its field still exists, so that no note carries over into the next row.
        FieldNotice::hide();
        m_window.reset();
        m_env.reset();
    }

    void showsBelowItsFieldUntilItGoes_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("a few seconds pass") << u"time"_qs;
        QTest::newRow("the field loses the focus") << u"focus"_qs;
        QTest::newRow("the window hides") << u"window"_qs;
        QTest::newRow("another field's note") << u"other"_qs;
        QTest::newRow("an empty text") << u"empty"_qs;
    }

    void showsBelowItsFieldUntilItGoes()
    {
        QFETCH(QString, ending);
        m_digits->setFocus();
        FieldNotice::show(m_digits, u"starts after “Design” ends at 11:30"_qs);
        FieldNotice *notice = FieldNotice::current();
        QVERIFY(notice);
        QCOMPARE(notice->field(), m_digits.data());
        QCOMPARE(notice->text(), u"starts after “Design” ends at 11:30"_qs);
        // The field's bottom left corner in screen coordinates, the ones the note's geometry is
        // compared in.
        const QPoint below = m_digits->mapToGlobal(QPoint(0, m_digits->height()));
        QVERIFY(notice->geometry().top() >= below.y());
        QCOMPARE(notice->geometry().left(), below.x());

        // One second before its time is up the note must still be there. The "time" row then adds
        // the last second, while in the other rows the note cannot have gone by timeout.
        m_env->advance(FieldNotice::ShowSeconds - 1);
        QVERIFY(FieldNotice::current());
        if (ending == u"time")
            m_env->advance(1);
        else if (ending == u"focus")
            m_hours->setFocus();
        else if (ending == u"window")
            m_window->hide();
        else if (ending == u"other")
            FieldNotice::show(m_hours, u"0 to 24"_qs);
        else
            FieldNotice::show(m_digits, QString());
        // Lets pending events run before checking that the note has gone or been replaced.
        QCoreApplication::processEvents();
        if (ending == u"other") {
            QCOMPARE(FieldNotice::current()->field(), m_hours.data());
            // Hiding the note of a field that has none leaves the other's note.
            FieldNotice::hide(m_digits);
            QVERIFY(FieldNotice::current());
        } else {
            QVERIFY(!FieldNotice::current());
        }
    }

    void droppedKeystrokesSayWhy_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("noted");
        QTest::newRow("a letter in a number") << u"digits"_qs << u"4x"_qs << true;
        QTest::newRow("digits in range") << u"digits"_qs << u"45"_qs << false;
        // 5 and 59 fit the range of 0 to 59; the third digit makes 590, which the validator
        // rejects, so that key is dropped.
        QTest::newRow("more digits than the range holds") << u"digits"_qs << u"590"_qs << true;
        // 3 is within 0 to 24, but the next key would make 30 and is dropped.
        QTest::newRow("a spin box's range") << u"hours"_qs << u"30"_qs << true;
        QTest::newRow("a spin box's decimals") << u"hours"_qs << u"2.5"_qs << false;
    }

    void droppedKeystrokesSayWhy()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, noted);
        QWidget *target = field == u"digits" ? static_cast<QWidget *>(m_digits) : m_hours.data();
        // The reason is passed as a function, and field is captured by copy so that it does not
        // depend on the local variable.
        FieldNotice::explainRefusedKeys(
            target, [field] { return field == u"digits" ? u"0 to 59"_qs : u"0 to 24 hours"_qs; });
        target->setFocus();
        // The spin box starts with a number in it, which the typed text has to replace; the line
        // edit starts empty.
        if (auto *box = qobject_cast<QAbstractSpinBox *>(target))
            box->selectAll();
        QTest::keyClicks(target, typed);
        FieldNotice *notice = FieldNotice::current();
        QCOMPARE(notice != nullptr, noted);
        if (noted) {
            QCOMPARE(notice->field(), target);
            QCOMPARE(notice->text(), field == u"digits" ? u"0 to 59"_qs : u"0 to 24 hours"_qs);
        }
    }

    // The note may lie over the next field; a click there reaches that field and the note goes.
    void aClickOnTheNoteReachesWhatLiesUnderIt()
    {
        m_digits->setFocus();
        FieldNotice::show(m_digits, u"0 to 59"_qs);
        FieldNotice *notice = FieldNotice::current();
        QVERIFY(notice);
        const QPoint onHours = m_hours->mapToGlobal(m_hours->rect().center());
        // Centres the note on the spin box, so that the click below hits the note at a point with
        // the spin box right under it.
        notice->move(onHours - QPoint(notice->width() / 2, notice->height() / 2));
        QTest::mouseClick(notice, Qt::LeftButton, {}, notice->mapFromGlobal(onHours));
        QVERIFY(!FieldNotice::current());
        // The focus was on the other field, so finding it here shows that the click got through.
        QVERIFY(m_hours->hasFocus());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QWidget> m_window;
    // These become null when cleanup() deletes the window and the fields with it.
    QPointer<QLineEdit> m_digits;
    QPointer<QDoubleSpinBox> m_hours;
};

QTEST_MAIN(FieldNoticeTest)
#include "FieldNoticeTest.moc"
