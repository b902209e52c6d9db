/*
 * Adapts the to-do source's script calls to the script runner: the input and limits of a call are
 * copied into the runner's options, and its answer is cut down to the result and the error text.
 */
#include "app/ScriptRunnerThingsCalls.h"

#include "extensions/script/ScriptRunner.h"

ScriptRunnerThingsCalls::ScriptRunnerThingsCalls(ScriptRunner *runner)
    : m_runner(runner)
{
}

ScriptRunner *ScriptRunnerThingsCalls::runner() const
{
    return m_runner ? m_runner : ScriptRunner::shared();
}

QString ScriptRunnerThingsCalls::scriptsFolder() const
{
    return runner()->scriptsFolder();
}

std::optional<QString> ScriptRunnerThingsCalls::scriptPath(const QString &scriptName) const
{
    return runner()->scriptPath(scriptName);
}

void ScriptRunnerThingsCalls::callHandler(const QString &scriptName, const Call &call, AnswerHandler handler)
{
    ScriptRunner::CallOptions options;
    options.standardInput = call.standardInput;
    options.timeLimitSeconds = call.timeLimitSeconds;
    options.answerLimitBytes = call.answerLimitBytes;
    runner()->callHandler(scriptName, call.handlerName, call.arguments, options,
        [handler = std::move(handler)](const ScriptAnswer &answer) {
            handler({ answer.result, answer.errorDescription });
        });
}
