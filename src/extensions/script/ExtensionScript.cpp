/*
 * Turns work-times into calls of a user script and judges the answers. A single write goes through
 * writeCounterItem, which renders the token array into arguments, checks the script and hands the
 * call to the runner; the answer comes back later through a callback that ends in the completion
 * handler or in a problem of the extension. Report and manual exports gather their work-times in
 * one shared run, and exportNext walks it by letting each answer trigger the next write. Because
 * of that waiting, the extension and the work-times are held by QPointer and tested again after
 * each answer.
 */
#include "extensions/script/ExtensionScript.h"

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/script/ScriptLogging.h"
#include "extensions/script/ScriptRunner.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ReportMO.h"
#include "model/ReportResultRow.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"

namespace {

constexpr int ReportFetchLimit = 999999;

} // namespace

// State of one manual export, kept alive by the shared pointer that each pending callback holds.
// The work-times are QPointers because they can be deleted between two answers; index is the one
// being written and moves only after its answer.
struct ExtensionScript::ExportRun {
    QList<QPointer<TimeRecordMO>> items;
    qsizetype index = 0;
    int failures = 0;
    CompletionHandler completionHandler;
};

ExtensionScript::ExtensionScript(ScriptRunner *runner, QObject *parent)
    : Extension(parent)
    , m_runner(runner)
{
}

std::unique_ptr<ExtensionScript> ExtensionScript::itemFromDictionary(const std::optional<QVariantMap> &dictionary)
{
    auto extension = std::make_unique<ExtensionScript>();
    if (dictionary)
        extension->initializeExtensionWithDict(*dictionary);
    return extension;
}

QString ExtensionScript::appScriptsDirectory()
{
    return ScriptRunner::shared()->scriptsFolder();
}

ScriptRunner *ExtensionScript::runner() const
{
    // The QPointer is also null once a runner passed to the constructor has been destroyed, so the
    // shared one takes over then too.
    return m_runner ? m_runner.data() : ScriptRunner::shared();
}

QString ExtensionScript::defaultTitle() const
{
    return tr("Script Extension");
}

void ExtensionScript::setScriptName(const QString &name)
{
    setSetting(m_scriptName, name);
}

void ExtensionScript::setParameterTokenArray(const TokenArray &tokens)
{
    setSetting(m_parameterTokenArray, tokens);
}

void ExtensionScript::setRequestOnStart(bool on)
{
    setSetting(m_requestOnStart, on);
}

QVariantList ExtensionScript::parameterArray() const
{
    auto row = [](const QString &label, const QString &binding, const QString &cell, int height) {
        return QVariantMap { { u"label"_qs, label }, { u"fieldBinding"_qs, binding }, { u"cellID"_qs, cell },
            { u"defaultHeight"_qs, height } };
    };
    return {
        row(QString(), QString(), u"cellParameterHeader"_qs, 42),
        row(tr("Script Handler:"), u"scriptName"_qs, u"cellScriptName"_qs, 50),
        row(tr("Parameter:"), u"parameterTokenArray"_qs, u"cellParameterText"_qs, 152),
    };
}

QStringList ExtensionScript::argumentsForSegments(const QList<TimeRecordTokens::Segment> &segments)
{
    // Starts with one empty argument, so last() is valid from the first segment on, and an empty
    // segment list gives one empty argument rather than none.
    QStringList arguments { QString() };
    for (const TimeRecordTokens::Segment &segment : segments) {
        if (segment.kind != TimeRecordTokens::Segment::Kind::Literal) {
            arguments.last() += segment.text;
            continue;
        }
        // Only literal text is split, and the pieces at its edges join their neighbours: literal
        // "a;b", value "x;y", literal ";c" gives "a", "bx;y", "c". KeepEmptyParts keeps positions
        // stable, so "a;;c" still has three arguments.
        const QStringList parts = segment.text.split(u';', Qt::KeepEmptyParts);
        arguments.last() += parts.first();
        for (qsizetype i = 1; i < parts.size(); ++i)
            arguments.append(parts.at(i));
    }
    return arguments;
}

QVariantMap ExtensionScript::convertToDictionary() const
{
    QVariantMap dictionary = Extension::convertToDictionary();
    dictionary.insert(ScriptNameKey, m_scriptName);
    dictionary.insert(ParameterKey, m_parameterTokenArray);
    dictionary.insert(RequestOnStartKey, m_requestOnStart);
    return keptAsStored(dictionary);
}

void ExtensionScript::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    m_scriptName = dictionary.value(ScriptNameKey).toString();
    m_parameterTokenArray = tokenArrayFromValue(dictionary.value(ParameterKey));
    m_requestOnStart = dictionary.value(RequestOnStartKey).toBool();
}

void ExtensionScript::fail(const QString &text, const CompletionHandler &completionHandler)
{
    failExtension(text, completionHandler);
}

void ExtensionScript::writeCounterItem(
    TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler)
{
    // Replaced by an empty function so that every path below can call it without a test.
    if (!completionHandler)
        completionHandler = [](bool) {};
    // With life reporting off, a background write counts as done without the script being run.
    if (mode == WriteMode::Background && !lifeReporting()) {
        completionHandler(true);
        return;
    }
    // Answers false without setting a new problem text, so an existing problem keeps its own.
    if (editing() || problem()) {
        completionHandler(false);
        return;
    }
    // Without a record the handler still gets one empty argument, the same count that an empty
    // parameter gives.
    const QStringList arguments = record
        ? argumentsForSegments(TimeRecordTokens::segmentsWithTokenArray(record, m_parameterTokenArray))
        : QStringList { QString() };
    if (m_scriptName.isEmpty()) {
        fail(tr("Script handler is missing"), completionHandler);
        return;
    }
    QString errorDescription;
    // The runner checks the path again when called, but its refusal has no result and would be
    // told below as a missing script result. Checking here first gives the user the real reason.
    if (!runner()->scriptPath(m_scriptName, &errorDescription)) {
        fail(errorDescription, completionHandler);
        return;
    }
    // A manual export has no start: its entry is a stop.
    const QString handler = entry.mode == ExtensionPublishMode::Start ? RecordStartHandler : RecordEndHandler;
    qCDebug(lcScript) << "extension" << internalUUID() << "calls" << handler;
    // The answer can arrive up to the time limit later, when the extension may be gone; the
    // callback then answers false instead of using it.
    QPointer<ExtensionScript> self(this);
    runner()->callHandler(
        m_scriptName, handler, arguments, [self, entry, completionHandler](const ScriptAnswer &answer) {
            if (!self) {
                completionHandler(false);
                return;
            }
            // Arguments over the system's limit or an answer over the cap concern this
            // work-time alone.
            if (answer.errorDescription && answer.scope == ScriptAnswer::Scope::Call) {
                self->failEntry(entry, *answer.errorDescription, completionHandler);
                return;
            }
            // A script stopped at its time limit is told as that, not as one that was silent.
            if (!answer.result) {
                self->fail(answer.timedOut && answer.errorDescription ? *answer.errorDescription
                                                                      : tr("No Script result returned"),
                    completionHandler);
                return;
            }
            // Reached when the script printed something but also failed: "ok" followed by exit
            // status 1 is a failure.
            if (answer.errorDescription) {
                self->fail(*answer.errorDescription, completionHandler);
                return;
            }
            // Case does not matter, but the rest must match exactly: the runner removes one line
            // end, so "OK" with a newline passes, while "ok " with a trailing space does not.
            const QString lowered = answer.result->toLower();
            if (lowered == u"ok")
                completionHandler(true);
            else
                self->fail(tr("Invalide result :%1").arg(ScriptRunner::printable(lowered)), completionHandler);
        });
}

void ExtensionScript::writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    if (editing() || problem() || !report) {
        completionHandler(false);
        return;
    }
    QList<TimeRecordMO *> items;
    for (const ReportResultRow &row : report->reportResultArrayInContext(nullptr, 0, ReportFetchLimit)) {
        // Rows that stand for no single work-time are left out.
        if (TimeRecordMO *record = row.timeRecord())
            items.append(record);
    }
    exportManualWithItems(items, completionHandler);
}

void ExtensionScript::exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler)
{
    // An empty list finishes at once with success, as exportNext finds nothing left and no
    // failures.
    auto run = std::make_shared<ExportRun>();
    for (TimeRecordMO *record : items)
        run->items.append(record);
    run->completionHandler = completionHandler ? std::move(completionHandler) : [](bool) {};
    exportNext(run);
}

void ExtensionScript::exportNext(const std::shared_ptr<ExportRun> &run)
{
    while (run->index < run->items.size() && !run->items.at(run->index))
        ++run->index; // deleted while the export ran
    // Failures after the first item do not end the run, so they are told once here, and the run as
    // a whole answers false.
    if (run->index >= run->items.size()) {
        if (run->failures > 0)
            tellExportFailure(problemText());
        run->completionHandler(run->failures == 0);
        return;
    }
    TimeRecordMO *record = run->items.at(run->index);
    QPointer<ExtensionScript> self(this);
    writeCounterItem(record, ExtensionPublishEntry {}, WriteMode::Foreground, [self, run](bool success) {
        // Looked up again through the QPointer, since the raw record pointer may dangle by the
        // time the answer comes.
        QPointer<TimeRecordMO> current = run->items.at(run->index);
        if (!success) {
            ++run->failures;
            if (run->index == 0) {
                if (self)
                    self->tellExportFailure(self->problemText());
                run->completionHandler(false);
                return;
            }
        } else if (self && self->flagAsBilled() && current && !current->billed().isValid()) {
            // Only a work-time without a billing date gets one, so exporting it again keeps the
            // earlier date.
            current->setBilled(Clock::now());
        }
        // Must move on before exportNext is called, or the same work-time would be written again.
        ++run->index;
        if (!self) {
            run->completionHandler(false);
            return;
        }
        self->exportNext(run);
    });
}
