#pragma once

#include <QString>

#include <functional>

class QWidget;

// The sheets of the timeline views: a message with "OK", and a question before a removal.
// Both are window-modal and never block the caller; tests install a presenter that answers
// at once.
namespace TimelineAlerts {

struct Presenter {
    std::function<void(QWidget *window, const QString &message)> message;
    std::function<void(
        QWidget *window, const QString &question, const QString &detail, std::function<void(bool confirmed)> answer)>
        question;
};

// Empty members restore the sheets.
void setPresenter(Presenter presenter);

void showMessage(QWidget *window, const QString &message);
void ask(QWidget *window, const QString &question, const QString &detail, std::function<void(bool confirmed)> answer);

} // namespace TimelineAlerts
