#pragma once

#include "platform/ErrorPresenter.h"

#include <QPointer>

class QMessageBox;

// Shows errors and alerts as application-modal message boxes; notices of background errors as
// one message box that does not block (a newer notice replaces the text of one still shown).
class WidgetErrorPresenter : public ErrorPresenter {
public:
    bool presentError(const Error &error) override;
    int runAlert(const Alert &alert) override;
    void notifyError(const Error &error) override;

private:
    QPointer<QMessageBox> m_notice;
};
