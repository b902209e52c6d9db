#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <memory>

// A modal alert: a message, an informative text and buttons, the first being the default.
struct Alert {
    QString messageText;
    QString informativeText;
    QStringList buttons;
};

// The one service through which errors and modal alerts reach the user. The application
// installs one that shows application-modal alerts; tests install one that records them.
class ErrorPresenter {
public:
    virtual ~ErrorPresenter() = default;

    static ErrorPresenter *shared();
    // nullptr releases it; the next use makes the logging presenter (used where no windows can be
    // shown).
    static void setShared(std::unique_ptr<ErrorPresenter> presenter);

    // Shows the error; answers true when the user chose an option that dealt with it.
    virtual bool presentError(const Error &error) = 0;
    // Runs the alert and answers the index of the chosen button (0 for the first), or -1 when
    // none was chosen because the program is asked to quit.
    virtual int runAlert(const Alert &alert) = 0;
    // Tells the user of an error without waiting for them: for errors found by timers and
    // background work, which must go on while the message is shown. Presents it by default.
    virtual void notifyError(const Error &error) { presentError(error); }
    // Whether an error or alert is shown and waits for the user, and closing those that are,
    // unanswered. Once the program is asked to quit by a signal, a presenter that shows them
    // leaves new ones unanswered at once, as no one may be there to answer.
    virtual bool waitsForUser() const { return false; }
    virtual void dismissAll() { }
};

// Writes errors to the log and answers every alert with its first button.
class LoggingErrorPresenter : public ErrorPresenter {
public:
    bool presentError(const Error &error) override;
    int runAlert(const Alert &alert) override;
};
