#pragma once

#include "platform/ErrorPresenter.h"

// Shows errors and alerts as application-modal message boxes.
class WidgetErrorPresenter : public ErrorPresenter
{
public:
    bool presentError(const Error &error) override;
    int runAlert(const Alert &alert) override;
};
