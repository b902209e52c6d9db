#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

// What a script call gave back: the text it printed (none when it printed nothing or was
// stopped), and an error description when it failed, timed out or printed too much.
struct ScriptAnswer {
    // Whether a failure lies with the script (missing, failing, silent) or with this one call
    // (arguments the system refuses, an answer over the cap).
    enum class Scope { Script, Call };

    std::optional<QString> result;
    std::optional<QString> errorDescription;
    Scope scope = Scope::Script;
    // The script was stopped at its time limit; errorDescription says after how long.
    bool timedOut = false;
};

// Calls handlers of the user's scripts: executables in one folder, each run as its own process
// with the handler name and the text arguments as separate arguments (no shell). Calls to the
// same script run one after another; every call has a time limit (on the shared Scheduler) and
// answers exactly once, on the main thread, never before callHandler returns. Each script runs
// as the leader of a process group of its own, which is ended when its call ends: nothing it
// started outlives the call.
class ScriptRunner : public QObject {
    Q_OBJECT

public:
    using AnswerHandler = std::function<void(const ScriptAnswer &answer)>;

    // What one call may differ in from the runner's defaults.
    struct CallOptions {
        // Written to the script's standard input, which is then closed; none by default.
        QByteArray standardInput;
        // Seconds; 0 takes the runner's limit.
        double timeLimitSeconds = 0;
        // Bytes; 0 takes the runner's limit.
        qint64 answerLimitBytes = 0;
    };

    static constexpr double DefaultTimeLimitSeconds = 30.0;
    static constexpr qint64 DefaultAnswerLimitBytes = 64 * 1024;
    // The longest single argument the kernel passes to a new program (MAX_ARG_STRLEN).
    static constexpr qint64 ArgumentLimitBytes = 32 * 4096 - 1;

    // A script's text as the log and a problem text show it: control and format characters (a
    // terminal's escapes among them) written as escapes, and cut after `limit` characters.
    static QString printable(const QString &text, qsizetype limit = PrintableLimit);
    static constexpr qsizetype PrintableLimit = 300;

    // An error text when the arguments, with the environment, are more than the system
    // passes to a new program; none when they fit.
    static std::optional<QString> argumentsRefusal(const QString &program, const QStringList &arguments);

    explicit ScriptRunner(const QString &scriptsFolder, QObject *parent = nullptr);
    ~ScriptRunner() override;

    // The runner of the extensions, on the user's scripts folder unless one was installed.
    static ScriptRunner *shared();
    static void setShared(std::unique_ptr<ScriptRunner> runner);

    QString scriptsFolder() const { return m_scriptsFolder; }
    double timeLimitSeconds() const { return m_timeLimitSeconds; }
    void setTimeLimitSeconds(double seconds) { m_timeLimitSeconds = seconds; }
    qint64 answerLimitBytes() const { return m_answerLimitBytes; }
    void setAnswerLimitBytes(qint64 bytes) { m_answerLimitBytes = bytes; }

    // The script's path inside the folder, or an error text for a name that is not a plain
    // file name (no folder part, not hidden) or a file that is not a regular executable there.
    std::optional<QString> scriptPath(const QString &scriptName, QString *errorDescription = nullptr) const;

    // The names of the scripts that can be called: the regular executables of the folder that
    // scriptPath() accepts, sorted.
    QStringList availableScripts() const;

    // Queues one call; `handler` gets the answer.
    virtual void callHandler(
        const QString &scriptName, const QString &handlerName, const QStringList &arguments, AnswerHandler handler);
    void callHandler(const QString &scriptName, const QString &handlerName, const QStringList &arguments,
        const CallOptions &options, AnswerHandler handler);
    // Whether a call of that script runs or waits.
    bool hasCallsForScript(const QString &scriptName) const;

private:
    struct Call {
        quint64 id = 0;
        QString scriptPath;
        QString scriptName;
        QString handlerName;
        QStringList arguments;
        CallOptions options;
        AnswerHandler handler;
    };
    struct Running {
        Call call;
        QProcess *process = nullptr;
        QByteArray output;
        // The script's process group; 0 until it started.
        qint64 group = 0;
        double timeLimitSeconds = 0;
    };

    void startNext(const QString &scriptPath);
    qint64 answerLimit(const Call &call) const;
    void handleOutput(const QString &scriptPath);
    void handleFinished(const QString &scriptPath);
    void handleTimeout(const QString &scriptPath, quint64 id);
    void answer(const QString &scriptPath, const ScriptAnswer &scriptAnswer);

    QString m_scriptsFolder;
    double m_timeLimitSeconds = DefaultTimeLimitSeconds;
    qint64 m_answerLimitBytes = DefaultAnswerLimitBytes;
    quint64 m_nextId = 1;
    QHash<QString, QList<Call>> m_waiting;
    QHash<QString, Running> m_running;
};
