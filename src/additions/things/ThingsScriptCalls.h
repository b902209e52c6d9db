#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// How the to-do source calls handlers of its bridge script: the shell installs the program's
// one script runner behind it. Calls to one script run one after another; each has its time
// limit and answers exactly once, on the main thread, never before callHandler returns.
class ThingsScriptCalls {
public:
    struct Call {
        QString handlerName;
        // Separate command-line arguments after the handler name (no shell).
        QStringList arguments;
        QByteArray standardInput;
        double timeLimitSeconds = 30;
        qint64 answerLimitBytes = 0; // 0: the runner's limit
    };
    // The printed text (none when nothing was printed or the script was stopped), and an error
    // description when the call failed, timed out or printed too much.
    struct Answer {
        std::optional<QString> result;
        std::optional<QString> errorDescription;
    };
    using AnswerHandler = std::function<void(const Answer &answer)>;

    virtual ~ThingsScriptCalls() = default;

    static std::shared_ptr<ThingsScriptCalls> shared() { return s_shared; }
    static void setShared(std::shared_ptr<ThingsScriptCalls> calls) { s_shared = std::move(calls); }

    // Empty when there is no scripts folder.
    virtual QString scriptsFolder() const = 0;
    // The script's path when the name is a plain file name of a regular executable there.
    virtual std::optional<QString> scriptPath(const QString &scriptName) const = 0;
    virtual void callHandler(const QString &scriptName, const Call &call, AnswerHandler handler) = 0;

private:
    static inline std::shared_ptr<ThingsScriptCalls> s_shared;
};
