#pragma once

#include "platform/ErrorPresenter.h"

#include <QList>

#include <functional>

// Records what would have been shown and answers alerts from a script (first button by default).
class RecordingErrorPresenter : public ErrorPresenter {
public:
    bool presentError(const Error &error) override
    {
        errors.append(error);
        if (whileShown)
            whileShown();
        return presentAnswer;
    }
    // Told without waiting: recorded in errors as well, and in notified.
    void notifyError(const Error &error) override
    {
        errors.append(error);
        notified.append(error);
        if (whileShown)
            whileShown();
    }
    int runAlert(const Alert &alert) override
    {
        alerts.append(alert);
        return alertAnswers.isEmpty() ? 0 : alertAnswers.takeFirst();
    }

    QList<Error> errors;
    QList<Error> notified;
    // Runs while an error is being shown, as the user's event loop would.
    std::function<void()> whileShown;
    QList<Alert> alerts;
    bool presentAnswer = false;
    QList<int> alertAnswers;
};
