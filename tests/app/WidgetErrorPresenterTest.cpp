/*
 * Checks when message boxes come on screen by searching the application's top-level widgets for
 * their text. A question holds its caller in runAlert() until a button is clicked, so the test
 * that asks one schedules its steps beforehand; a notice returns at once and stays open until
 * cleanup() closes it.
 */
#include "app/WidgetErrorPresenter.h"
#include "platform/Result.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class WidgetErrorPresenterTest : public QObject {
    Q_OBJECT

    static QMessageBox *shownBox(const QString &text)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            // Visibility is part of the match, so a notice that exists but is held back does not
            // count as shown.
            if (box && box->isVisible() && box->text() == text)
                return box;
        }
        return nullptr;
    }

    static Error failedSave()
    {
        return Error::make(u"test"_qs, 1, u"The changes could not be saved."_qs, u"database or disk is full"_qs);
    }

private Q_SLOTS:
    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(widget))
                widget->close();
        }
        // Carries out pending deletions now, so that a closed box does not linger into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A notice that comes while a question waits would stand above it and take no clicks: it
    // shows once the question is answered.
    void aNoticeDuringAQuestionShowsOnceItIsAnswered()
    {
        WidgetErrorPresenter presenter;
        // Both flags start at the failing value: if the callback never runs, the test fails.
        bool noticeShownWhileAsked = true;
        bool questionShown = false;
        // A zero timer fires only once an event loop runs, here the one inside runAlert(), so the
        // callback finds the question open. Its click is what lets runAlert() return.
        QTimer::singleShot(0, this, [&] {
            presenter.notifyError(failedSave());
            noticeShownWhileAsked = shownBox(failedSave().description) != nullptr;
            QMessageBox *question = shownBox(u"Quit anyway?"_qs);
            questionShown = question != nullptr;
            if (question)
                question->buttons().first()->click();
        });
        presenter.runAlert({ u"Quit anyway?"_qs, QString(), { u"Quit"_qs, u"Cancel"_qs } });
        QVERIFY(questionShown);
        QVERIFY(!noticeShownWhileAsked);
        QMessageBox *notice = shownBox(failedSave().description);
        QVERIFY(notice);
        QCOMPARE(notice->informativeText(), failedSave().failureReason);
    }

    void aNoticeWithNoQuestionShowsAtOnce()
    {
        WidgetErrorPresenter presenter;
        presenter.notifyError(failedSave());
        QVERIFY(shownBox(failedSave().description));
    }
};

QTEST_MAIN(WidgetErrorPresenterTest)
#include "WidgetErrorPresenterTest.moc"
