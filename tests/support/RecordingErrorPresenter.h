#pragma once

#include "platform/ErrorPresenter.h"

#include <QList>

// Records what would have been shown and answers alerts from a script (first button by default).
class RecordingErrorPresenter : public ErrorPresenter
{
public:
    bool presentError(const Error &error) override
    {
        errors.append(error);
        return presentAnswer;
    }
    int runAlert(const Alert &alert) override
    {
        alerts.append(alert);
        return alertAnswers.isEmpty() ? 0 : alertAnswers.takeFirst();
    }

    QList<Error> errors;
    QList<Alert> alerts;
    bool presentAnswer = false;
    QList<int> alertAnswers;
};
