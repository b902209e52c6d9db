#pragma once

#include "services/CurrencyMenu.h"

#include <QList>
#include <QString>

class AdditionType;

// One entry of the feedback menu: a way of reaching the makers.
struct FeedbackService {
    QString title;
    QString identifier; // "email"
};

// What the windows ask of the application shell: opening the other windows, quitting, feedback,
// and the lists the shell keeps. The shell installs itself at construction; with none installed
// every call does nothing and the lists are empty.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    static ShellServices *shared() { return s_shell; }
    static void setShared(ShellServices *shell) { s_shell = shell; }

    virtual void openPreferences() = 0;
    virtual void openPreferencesShowView(int paneIndex) = 0;
    virtual void openAboutPanel() = 0;
    virtual void openExtensionEditior() = 0;
    virtual void sendFeedback() = 0;
    virtual void sendFeedbackFromService(const FeedbackService &service) = 0;
    // Answers false when the quit was cancelled.
    virtual bool terminate() = 0;
    virtual QList<FeedbackService> feedbackMenuServices() const = 0;
    virtual QList<CurrencyMenuEntry> allCurrencyArray() = 0;
    virtual const QList<AdditionType *> &additionArray() const = 0;

private:
    static inline ShellServices *s_shell = nullptr;
};
