/*
 * Runs user scripts as child processes and gives each call one answer. callHandler checks the
 * script and the size of its arguments, then queues the call under the script's path; startNext
 * takes the oldest one and starts it. Output, process end and the time limit each lead to
 * answer(), which removes the running entry, stops the process group, starts the next waiting call
 * and only then calls the handler. The two hashes keyed by path are the shared state: at most one
 * running call for a path, with the rest in its waiting list, while different scripts can run side
 * by side.
 */
#include "extensions/script/ScriptRunner.h"

#include "extensions/script/ScriptLogging.h"

#include "platform/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

#include <cstring>

// The process environment, read in argumentsRefusal because it takes up the same space as the
// arguments.
extern char **environ;

Q_LOGGING_CATEGORY(lcScript, "vorlo.extensions.script")

namespace {

// Names the timer on the Scheduler; together with the call id it lets answer() cancel exactly the
// timer that startNext armed.
const QString TimeLimitOperation = QStringLiteral("scriptTimeLimit");

// Holds the one runner that shared() creates on first use and setShared() replaces; replacing it
// destroys the previous one.
std::unique_ptr<ScriptRunner> &sharedRunner()
{
    static std::unique_ptr<ScriptRunner> runner;
    return runner;
}

// Stops the script and whatever it started, also what it left running after it ended: each
// script runs as the leader of its own group, `group`.
void stopProcess(QProcess *process, qint64 group)
{
    // Done first, so that no late output or finish signal of this process reaches the runner,
    // which may already have the next call under the same path.
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    // A negative pid addresses the whole group. The test matters: with group 0 the call would
    // become kill(0), which signals the application's own group.
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // A process still running cannot be deleted yet, so it deletes itself once it has ended. The
    // kill() below also covers a process whose group is not known yet.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

} // namespace

ScriptRunner::ScriptRunner(const QString &scriptsFolder, QObject *parent)
    : QObject(parent)
    , m_scriptsFolder(scriptsFolder)
{
}

ScriptRunner::~ScriptRunner()
{
    for (Running &running : m_running) {
        QObject::disconnect(running.process, nullptr, this, nullptr);
        running.process->setParent(nullptr);
        stopProcess(running.process, running.group);
        // Waits up to a second for each killed process, so that it has normally ended before its
        // object is deleted; this blocks the calling thread.
        running.process->waitForFinished(1000);
        delete running.process;
    }
}

ScriptRunner *ScriptRunner::shared()
{
    std::unique_ptr<ScriptRunner> &runner = sharedRunner();
    if (!runner) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QString folder;
        // Without a data location the folder stays empty, and scriptPath() then refuses every
        // name.
        if (!base.isEmpty()) {
            folder = QDir(base).filePath(QStringLiteral("Scripts"));
            if (!QDir().mkpath(folder))
                qCWarning(lcScript) << "scripts folder could not be made";
            // The scripts see the user's work-times: nobody else may put or change one there.
            else if (!QFile::setPermissions(
                         folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                qCWarning(lcScript) << "scripts folder not made private";
        }
        runner = std::make_unique<ScriptRunner>(folder);
    }
    return runner.get();
}

void ScriptRunner::setShared(std::unique_ptr<ScriptRunner> runner)
{
    sharedRunner() = std::move(runner);
}

std::optional<QString> ScriptRunner::scriptPath(const QString &scriptName, QString *errorDescription) const
{
    auto refuse = [errorDescription](const QString &text) -> std::optional<QString> {
        if (errorDescription)
            *errorDescription = text;
        return std::nullopt;
    };
    // Having no slash and no leading dot keeps the path inside the folder: "..", "../x" and hidden
    // files are all refused here. A null character is refused because system calls would end the
    // path at it.
    if (scriptName.isEmpty() || scriptName.contains(u'/') || scriptName.contains(QChar(u'\0')) || scriptName == u"."
        || scriptName.startsWith(u'.'))
        return refuse(tr("The script name \"%1\" is not a plain file name.").arg(scriptName));
    if (m_scriptsFolder.isEmpty())
        return refuse(tr("The scripts folder is not available."));
    const QString path = QDir(m_scriptsFolder).filePath(scriptName);
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(tr("The script \"%1\" could not be found.").arg(scriptName));
    // A link may only lead to another file of the folder.
    const bool leavesFolder
        = info.isSymLink() && !info.canonicalFilePath().startsWith(QDir(m_scriptsFolder).canonicalPath() + u'/');
    // The link test compares canonical paths with a "/" at the end, so a neighbour such as
    // "ScriptsOld" does not pass as part of "Scripts".
    if (!info.isFile() || !info.isExecutable() || leavesFolder)
        return refuse(tr("The script \"%1\" is not an executable file.").arg(scriptName));
    return path;
}

QString ScriptRunner::printable(const QString &text, qsizetype limit)
{
    QString shown;
    shown.reserve(std::min(text.size(), limit) + 8);
    qsizetype count = 0;
    for (const QChar c : text) {
        // The limit counts characters of the input, not of the longer escaped text: with limit 2,
        // "a", newline, "b" becomes "a\n…". A text of exactly `limit` characters is not cut.
        if (count >= limit) {
            // Never half of a pair.
            if (!shown.isEmpty() && shown.back().isHighSurrogate())
                shown.chop(1);
            shown += u'…';
            break;
        }
        ++count;
        switch (c.unicode()) {
        case u'\n':
            shown += u"\\n"_qs;
            continue;
        case u'\r':
            shown += u"\\r"_qs;
            continue;
        case u'\t':
            shown += u"\\t"_qs;
            continue;
        // Doubled so that a backslash the script printed cannot be confused with an escape written
        // here.
        case u'\\':
            shown += u"\\\\"_qs;
            continue;
        default:
            break;
        }
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            shown += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QChar(u'0'));
            continue;
        }
        shown += c;
    }
    return shown;
}

std::optional<QString> ScriptRunner::argumentsRefusal(const QString &program, const QStringList &arguments)
{
    // What execve counts: every argument and environment string with its end and its pointer.
    qint64 total = QFile::encodeName(program).size() + 1 + qint64(sizeof(char *));
    for (const QString &argument : arguments) {
        // Counted in UTF-8 bytes, not characters: "é" is 2 bytes and adds 2 + 1 + 8 = 11 to the
        // total where pointers have 8 bytes.
        const qint64 size = argument.toUtf8().size();
        // The limit leaves room for the terminating zero: 32 * 4096 - 1 = 131071 bytes still pass,
        // 131072 are refused.
        if (size > ArgumentLimitBytes)
            return tr("An argument for the script is longer than the system allows (%1 bytes).").arg(size);
        total += size + 1 + qint64(sizeof(char *));
    }
    // startNext sets no environment of its own, so the script inherits this one in full.
    for (char **variable = environ; variable && *variable; ++variable)
        total += qint64(std::strlen(*variable)) + 1 + qint64(sizeof(char *));
    // Gives -1 when the system states no limit; the total is then not checked.
    const long limit = ::sysconf(_SC_ARG_MAX);
    // A margin for what the loader adds (the program's path, the auxiliary vector).
    if (limit > 0 && total > qint64(limit) - 4096)
        return tr("The arguments for the script are longer than the system allows (%1 bytes).").arg(total);
    return std::nullopt;
}

QStringList ScriptRunner::availableScripts() const
{
    // An empty path would make QDir list the current directory.
    if (m_scriptsFolder.isEmpty())
        return {};
    QStringList names;
    const QStringList entries = QDir(m_scriptsFolder).entryList(QDir::Files | QDir::Executable, QDir::Name);
    for (const QString &name : entries) {
        // Drops what the listing accepts but a call would refuse, such as a link that leads out of
        // the folder.
        if (scriptPath(name))
            names.append(name);
    }
    return names;
}

void ScriptRunner::callHandler(
    const QString &scriptName, const QString &handlerName, const QStringList &arguments, AnswerHandler handler)
{
    callHandler(scriptName, handlerName, arguments, CallOptions {}, std::move(handler));
}

bool ScriptRunner::hasCallsForScript(const QString &scriptName) const
{
    // Built the same way as in scriptPath(), so it matches the keys of both hashes.
    const QString path = QDir(m_scriptsFolder).filePath(scriptName);
    return m_running.contains(path) || !m_waiting.value(path).isEmpty();
}

qint64 ScriptRunner::answerLimit(const Call &call) const
{
    return call.options.answerLimitBytes > 0 ? call.options.answerLimitBytes : m_answerLimitBytes;
}

void ScriptRunner::callHandler(const QString &scriptName, const QString &handlerName, const QStringList &arguments,
    const CallOptions &options, AnswerHandler handler)
{
    QString errorDescription;
    const std::optional<QString> path = scriptPath(scriptName, &errorDescription);
    ScriptAnswer::Scope scope = ScriptAnswer::Scope::Script;
    std::optional<QString> refusal;
    // The handler name counts too, since startNext passes it as the first argument. A refusal here
    // concerns this call only, while a bad path lies with the script.
    if (path && (refusal = argumentsRefusal(*path, QStringList { handlerName } + arguments))) {
        errorDescription = *refusal;
        scope = ScriptAnswer::Scope::Call;
    }
    if (!path || refusal) {
        qCWarning(lcScript).noquote() << "script" << scriptName << "not called:" << errorDescription;
        // Queued so that the handler does not run inside callHandler, even for a call refused at
        // once.
        QMetaObject::invokeMethod(
            this,
            [handler = std::move(handler), errorDescription, scope] {
                handler({ std::nullopt, errorDescription, scope });
            },
            Qt::QueuedConnection);
        return;
    }
    Call call { m_nextId++, *path, scriptName, handlerName, arguments, options, std::move(handler) };
    m_waiting[*path].append(std::move(call));
    // If the script is running already, answer() will start this call when its turn comes.
    if (!m_running.contains(*path))
        startNext(*path);
}

void ScriptRunner::startNext(const QString &scriptPath)
{
    QList<Call> &waiting = m_waiting[scriptPath];
    if (waiting.isEmpty()) {
        // Removes the empty list, so the hash keeps no entry for an idle script; the reference
        // above is invalid from here on.
        m_waiting.remove(scriptPath);
        return;
    }
    Running running { waiting.takeFirst(), new QProcess(this), {} };
    QProcess *process = running.process;
    const quint64 id = running.call.id;
    process->setProgram(scriptPath);
    process->setArguments(QStringList { running.call.handlerName } + running.call.arguments);
    process->setWorkingDirectory(m_scriptsFolder);
    const bool writesInput = !running.call.options.standardInput.isEmpty();
    // A script that reads its input sees the end at once instead of waiting until the time limit.
    if (!writesInput)
        process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child before the script is loaded. setsid() makes it the leader of a new group
    // whose id is its pid, which is what lets stopProcess reach its children through the group.
    process->setChildProcessModifier([] { ::setsid(); });
    connect(process, &QProcess::started, this, [this, scriptPath, process] {
        auto found = m_running.find(scriptPath);
        // The entry under this path may be gone or belong to a later call, so the process itself
        // is compared.
        if (found != m_running.end() && found->process == process)
            found->group = process->processId();
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, scriptPath] { handleOutput(scriptPath); });
    connect(process, &QProcess::finished, this, [this, scriptPath] { handleFinished(scriptPath); });
    // A process that could not start sends no finished signal, so this is its only way to an
    // answer. Other errors are left alone, as a crash is followed by finished.
    connect(process, &QProcess::errorOccurred, this, [this, scriptPath](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleFinished(scriptPath);
    });
    const double limit
        = running.call.options.timeLimitSeconds > 0 ? running.call.options.timeLimitSeconds : m_timeLimitSeconds;
    running.timeLimitSeconds = limit;
    // Must come before start(), so that signals sent from there on find the entry.
    m_running.insert(scriptPath, std::move(running));
    Scheduler::shared()->arm(
        this, TimeLimitOperation, id, limit, [this, scriptPath, id] { handleTimeout(scriptPath, id); });
    qCDebug(lcScript) << "calling" << m_running[scriptPath].call.handlerName << "of"
                      << m_running[scriptPath].call.scriptName;
    process->start();
    if (writesInput) {
        process->write(m_running[scriptPath].call.options.standardInput);
        process->closeWriteChannel();
    }
}

void ScriptRunner::handleOutput(const QString &scriptPath)
{
    auto found = m_running.find(scriptPath);
    if (found == m_running.end())
        return;
    found->output += found->process->readAllStandardOutput();
    const qint64 limit = answerLimit(found->call);
    // Output of exactly the limit is still accepted. One byte more ends the call at once with the
    // cut text, without waiting for the script to end.
    if (found->output.size() > limit) {
        const QString result = QString::fromUtf8(found->output.left(limit));
        answer(scriptPath,
            { result,
                tr("The script \"%1\" answered more than %2 bytes.").arg(found->call.scriptName).arg(limit),
                ScriptAnswer::Scope::Call });
    }
}

void ScriptRunner::handleFinished(const QString &scriptPath)
{
    auto found = m_running.find(scriptPath);
    if (found == m_running.end())
        return;
    QProcess *process = found->process;
    found->output += process->readAllStandardOutput();
    // The last read can push the output over the cap; handleOutput then gives the answer for that
    // case.
    if (found->output.size() > answerLimit(found->call)) {
        handleOutput(scriptPath);
        return;
    }
    ScriptAnswer scriptAnswer;
    QString text = QString::fromUtf8(found->output);
    // The answer is a line of text; the line end of the last line is not part of it.
    if (text.endsWith(u'\n'))
        text.chop(1);
    // Strips one line end only: "ok\r\n" becomes "ok", while "ok\n\n" keeps one newline.
    if (text.endsWith(u'\r'))
        text.chop(1);
    // Tests the raw bytes, so a script that printed just a newline has an empty result, not a
    // missing one.
    if (!found->output.isEmpty())
        scriptAnswer.result = text;
    // Tested first, because exit status and exit code mean nothing for a process that never ran.
    if (process->error() == QProcess::FailedToStart)
        scriptAnswer.errorDescription = tr("The script \"%1\" could not be started.").arg(found->call.scriptName);
    else if (process->exitStatus() == QProcess::CrashExit)
        scriptAnswer.errorDescription = tr("The script \"%1\" crashed.").arg(found->call.scriptName);
    else if (process->exitCode() != 0)
        scriptAnswer.errorDescription
            = tr("The script \"%1\" ended with status %2.").arg(found->call.scriptName).arg(process->exitCode());
    answer(scriptPath, scriptAnswer);
}

void ScriptRunner::handleTimeout(const QString &scriptPath, quint64 id)
{
    auto found = m_running.find(scriptPath);
    // The id keeps a timer of an earlier call from stopping the next call of the same script.
    if (found == m_running.end() || found->call.id != id)
        return;
    qCWarning(lcScript) << "script" << found->call.scriptName << "timed out";
    // The result stays unset even if the script had printed something before the limit.
    ScriptAnswer timedOut;
    timedOut.errorDescription = tr("The script \"%1\" did not answer within %2 s.")
                                    .arg(found->call.scriptName, QLocale().toString(found->timeLimitSeconds));
    timedOut.timedOut = true;
    answer(scriptPath, timedOut);
}

void ScriptRunner::answer(const QString &scriptPath, const ScriptAnswer &scriptAnswer)
{
    auto found = m_running.find(scriptPath);
    if (found == m_running.end())
        return;
    // Taken out before anything else happens: a later signal or timer finds no entry, or one with
    // another id, so a call cannot be answered twice.
    Running running = std::move(*found);
    m_running.erase(found);
    Scheduler::shared()->cancel(this, TimeLimitOperation, running.call.id);
    // Also needed when the script ended by itself, as processes it left behind still belong to the
    // group.
    stopProcess(running.process, running.group);
    // The next call starts before this answer is handled, so a handler that calls again queues
    // behind the calls already waiting.
    startNext(scriptPath);
    if (running.call.handler)
        running.call.handler(scriptAnswer);
}
