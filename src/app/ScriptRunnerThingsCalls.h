#pragma once

#include "additions/things/ThingsScriptCalls.h"

class ScriptRunner;

// The to-do source's script calls, made by the program's script runner.
class ScriptRunnerThingsCalls : public ThingsScriptCalls {
public:
    // `runner` is not owned; null takes the shared runner on every call.
    explicit ScriptRunnerThingsCalls(ScriptRunner *runner = nullptr);

    QString scriptsFolder() const override;
    std::optional<QString> scriptPath(const QString &scriptName) const override;
    void callHandler(const QString &scriptName, const Call &call, AnswerHandler handler) override;

private:
    ScriptRunner *runner() const;

    ScriptRunner *m_runner;
};
