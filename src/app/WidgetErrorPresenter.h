#pragma once

#include "platform/ErrorPresenter.h"

#include <QList>
#include <QPointer>

class QMessageBox;

// Shows errors and alerts as application-modal message boxes; notices of background errors as
// one message box that does not block (a newer notice replaces the text of one still shown), shown
// once no question waits.
class WidgetErrorPresenter : public ErrorPresenter {
public:
    bool presentError(const Error &error) override;
    int runAlert(const Alert &alert) override;
    void notifyError(const Error &error) override;
    bool waitsForUser() const override { return !m_waiting.isEmpty(); }
    void dismissAll() override;

private:
    // Runs the box until it is answered: false when it was not, as a quit was requested.
    bool run(QMessageBox &box);
    void showNotice();

    QPointer<QMessageBox> m_notice;
    // A notice came while a question waited: shown once it is answered.
    bool m_noticeHeld = false;
    QList<QPointer<QMessageBox>> m_waiting;
};
