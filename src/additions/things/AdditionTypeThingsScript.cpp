// The handler calls of the to-do source: each one process of the bridge script, through the
// shared script runner.
#include "additions/things/AdditionTypeThings.h"

#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "store/ModelNotifications.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcThings)

namespace {
const QString ItemIdent = QStringLiteral("itemIdent");
const QString ItemName = QStringLiteral("itemName");
const QString ItemNotes = QStringLiteral("itemNotes");
const QString EditOperation = QStringLiteral("thingsSendEdits");
const QString EditWaitOperation = QStringLiteral("thingsWaitForEdits");

// Fractions of a second are tried first, then the plain form. The result is invalid when neither
// fits.
QDateTime isoDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    return date;
}
} // namespace

// An answer that is not valid JSON gives no records, just like an empty array. In an array,
// elements that are not objects are skipped: [{"itemName":"Call","dueDate":"x","count":3}, 5]
// gives one record with "itemName" as "Call" and "count" as "3". The date is left out because it
// cannot be read.
QList<QVariantMap> AdditionTypeThings::arrayForRecordResult(const QString &answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<QVariantMap> records;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            continue;
        QVariantMap record;
        const QJsonObject object = element.toObject();
        for (auto field = object.begin(); field != object.end(); ++field) {
            const QString &label = field.key();
            const QJsonValue value = field.value();
            if (label.endsWith(QLatin1String("Date"))) {
                const QDateTime date = value.isString() ? isoDate(value.toString()) : QDateTime();
                if (date.isValid())
                    record.insert(label, date);
            } else if (value.isString()) {
                record.insert(label, value.toString());
            } else if (value.isDouble()) {
                record.insert(label, QString::number(value.toDouble()));
            } else if (value.isBool()) {
                record.insert(label, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            }
        }
        records.append(record);
    }
    return records;
}

// True means only that the call was handed to the runner; whether it worked is known when the
// handler gets its answer. A caller that keeps count of its calls has to deal with false itself,
// since no answer follows.
bool AdditionTypeThings::callBridge(const QString &handlerName, const QVariantList &arguments, double timeLimitSeconds,
    ThingsScriptCalls::AnswerHandler handler)
{
    if (!thingsScript()) {
        qCDebug(lcThings) << "no to-do bridge; not calling" << handlerName;
        return false;
    }
    // Text arguments also go on the command line; the whole list, lists included, comes on
    // standard input as JSON.
    QStringList textArguments;
    for (const QVariant &argument : arguments) {
        if (argument.typeId() == QMetaType::QString)
            textArguments.append(argument.toString());
    }
    ThingsScriptCalls::Call call;
    call.handlerName = handlerName;
    call.arguments = textArguments;
    // The arguments form the outer array, so two texts arrive as ["a","b"] and a single list
    // argument as [["a","b"]].
    call.standardInput = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    call.timeLimitSeconds = timeLimitSeconds;
    call.answerLimitBytes = AnswerLimitBytes;
    scriptCalls()->callHandler(ScriptFileName, call, std::move(handler));
    return true;
}

void AdditionTypeThings::getProjectsWithcompletionHandler(RecordsHandler handler)
{
    callBridge(QStringLiteral("get_projects"), {}, CallTimeLimitSeconds,
        [handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
            // On failure the handler is left out instead of being given an empty list, which would
            // look like a to-do manager without projects.
            if (answer.errorDescription || !answer.result) {
                qCDebug(lcThings) << "get_projects failed";
                return;
            }
            handler(arrayForRecordResult(*answer.result));
        });
}

void AdditionTypeThings::getToDoItemsForGroupArrayCompletionHandler(
    const QStringList &identifiers, RecordsHandler handler)
{
    // Wrapping the identifiers makes the whole list one argument. As it is not a text, it travels
    // on standard input only.
    callBridge(QStringLiteral("get_itemsForListsAndProjects"), { QVariant(identifiers) }, CallTimeLimitSeconds,
        [handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
            // A failed read ends here, so the to-dos held stay as they are. An empty answer, by
            // contrast, is passed on and empties them.
            if (answer.errorDescription || !answer.result) {
                qCDebug(lcThings) << "get_itemsForListsAndProjects failed";
                return;
            }
            handler(arrayForRecordResult(*answer.result));
        });
}

std::optional<QVariantMap> AdditionTypeThings::getItemWithEntryId(const QString &itemIdent)
{
    if (!thingsScript())
        return std::nullopt;
    // The event loop runs while the bridge answers, so timers and other answers go on; the
    // call's time limit ends the wait.
    struct Slot {
        bool waiting = true;
        std::optional<QVariantMap> result;
        QEventLoop loop;
    };
    // Shared with the answer's handler, so that the loop and the result still exist if the answer
    // comes after this function has returned.
    auto slot = std::make_shared<Slot>();
    callBridge(QStringLiteral("get_itemForItemID"), { itemIdent }, ItemReadTimeLimitSeconds,
        [slot](const ThingsScriptCalls::Answer &answer) {
            if (!answer.errorDescription && answer.result) {
                const QList<QVariantMap> records = arrayForRecordResult(*answer.result);
                if (!records.isEmpty())
                    slot->result = records.first();
            }
            slot->waiting = false;
            slot->loop.quit();
        });
    // The answer may already have come during the call. Quitting a loop that is not yet running
    // has no effect, so starting it then would wait for an answer that is already in.
    if (slot->waiting)
        slot->loop.exec();
    if (slot->result)
        return withEdits(*slot->result);
    return slot->result;
}

// Unlike the calls that read lists, this one also reports failure, as an empty result. Without a
// bridge the handler runs before this function returns, so callers must be ready for that.
void AdditionTypeThings::requestItemWithEntryId(const QString &itemIdent, ItemHandler handler)
{
    if (!thingsScript()) {
        handler(std::nullopt);
        return;
    }
    QPointer<AdditionTypeThings> self(this);
    callBridge(QStringLiteral("get_itemForItemID"), { itemIdent }, ItemReadTimeLimitSeconds,
        [self, handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
            std::optional<QVariantMap> record;
            if (!answer.errorDescription && answer.result) {
                const QList<QVariantMap> records = arrayForRecordResult(*answer.result);
                // The handler is still answered when the source is gone by then, but with the
                // record as the to-do manager gave it, since the typed edits went with the source.
                if (!records.isEmpty())
                    record = self ? self->withEdits(records.first()) : records.first();
            }
            handler(record);
        });
}

void AdditionTypeThings::showItemWithEntryId(const QString &itemIdent)
{
    callBridge(QStringLiteral("show_toDoWithID"), { itemIdent }, CallTimeLimitSeconds,
        [](const ThingsScriptCalls::Answer &) {});
}

void AdditionTypeThings::completeItemWithEntryId(const QString &itemIdent)
{
    QPointer<AdditionTypeThings> self(this);
    callBridge(QStringLiteral("setToDoStatus"), { itemIdent, QStringLiteral("Completed") }, CallTimeLimitSeconds,
        [self](const ThingsScriptCalls::Answer &) {
            // Posted whatever the answer, so that the lists show the to-do's real state.
            if (self)
                NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, self);
        });
}

void AdditionTypeThings::updateItemNameForItemWithEntryId(const QString &name, const QString &itemIdent)
{
    sendEdit(QStringLiteral("setName_toDoWithID"), itemIdent, name);
}

void AdditionTypeThings::updateItemNotesForItemWithEntryId(const QString &notes, const QString &itemIdent)
{
    // Clearing the notes is an edit like any other, so a null text is sent as an empty one.
    sendEdit(QStringLiteral("setNotes_toDoWithID"), itemIdent, notes.isNull() ? QStringLiteral("") : notes);
}

void AdditionTypeThings::sendEdit(const QString &handlerName, const QString &itemIdent, const QString &text)
{
    // The edit is noted and counted before the call, so that an answer arriving during the call
    // finds its entry. That answer may erase the entry, so the reference must not be used after
    // the call.
    SentEdit &sent = m_sentEdits[itemIdent];
    if (handlerName == u"setName_toDoWithID")
        sent.edit.name = text;
    else
        sent.edit.notes = text;
    ++sent.calls;
    QPointer<AdditionTypeThings> self(this);
    const bool called = callBridge(
        handlerName, { itemIdent, text }, CallTimeLimitSeconds, [self, itemIdent](const ThingsScriptCalls::Answer &) {
            if (self)
                self->editAnswered(itemIdent);
        });
    // No answer will come without a bridge, so the count is taken back here. Otherwise the typed
    // text would go on covering the real one, and waiting for edits would last its full time.
    if (!called)
        editAnswered(itemIdent);
}

// The typed texts stay until the last call for the to-do is answered. With a name and notes sent
// together the count is 2; the first answer leaves both texts in place, the second removes them. A
// wait ends once no to-do has calls left.
void AdditionTypeThings::editAnswered(const QString &itemIdent)
{
    auto sent = m_sentEdits.find(itemIdent);
    if (sent != m_sentEdits.end() && --sent->calls <= 0)
        m_sentEdits.erase(sent);
    if (m_sentEdits.isEmpty() && m_editsWait)
        m_editsWait->quit();
}

void AdditionTypeThings::showItem(const QVariantMap &record)
{
    showItemWithEntryId(record.value(ItemIdent).toString());
}

void AdditionTypeThings::completeItem(const QVariantMap &record)
{
    // The bridge takes its calls in order: what was typed reaches the to-do before it is done.
    flushEdits();
    completeItemWithEntryId(record.value(ItemIdent).toString());
}

void AdditionTypeThings::updateTitleForItem(const QVariantMap &record)
{
    stageEdit(record.value(ItemIdent).toString(), { record.value(ItemName).toString(), std::nullopt });
}

void AdditionTypeThings::updateNotesForItem(const QVariantMap &record)
{
    stageEdit(record.value(ItemIdent).toString(), { std::nullopt, record.value(ItemNotes).toString() });
}

// Each to-do has one entry, in which a new name leaves staged notes alone and the other way round.
// Every edit starts the delay anew: keys at 0.0, 0.3 and 0.6 s lead to one change at 1.1 s with
// the last text. The delay is shared, so typing in another to-do also puts off those already
// staged.
void AdditionTypeThings::stageEdit(const QString &itemIdent, const Edit &edit)
{
    auto staged = std::find_if(m_stagedEdits.begin(), m_stagedEdits.end(),
        [&itemIdent](const std::pair<QString, Edit> &entry) { return entry.first == itemIdent; });
    if (staged == m_stagedEdits.end()) {
        m_stagedEdits.append({ itemIdent, {} });
        staged = m_stagedEdits.end() - 1;
    }
    if (edit.name)
        staged->second.name = edit.name;
    if (edit.notes)
        staged->second.notes = edit.notes;
    Scheduler::shared()->rearm(this, EditOperation, {}, EditDelaySeconds, [this] { flushEdits(); });
}

void AdditionTypeThings::flushEdits()
{
    // A direct flush makes the pending timed one needless.
    Scheduler::shared()->cancel(this, EditOperation);
    // Taken out before sending, so that an edit staged meanwhile starts a new list and does not
    // alter the one being walked.
    const QList<std::pair<QString, Edit>> staged = std::exchange(m_stagedEdits, {});
    for (const auto &[itemIdent, edit] : staged) {
        if (edit.name)
            updateItemNameForItemWithEntryId(*edit.name, itemIdent);
        if (edit.notes)
            updateItemNotesForItemWithEntryId(*edit.notes, itemIdent);
    }
}

// Waits only for edits already sent, so staged ones need flushEdits first. A second wait inside a
// running one returns at once, because there is room for one loop only.
void AdditionTypeThings::waitForEdits(double seconds)
{
    if (m_sentEdits.isEmpty() || m_editsWait)
        return;
    QEventLoop loop;
    m_editsWait = &loop;
    Scheduler::shared()->arm(this, EditWaitOperation, {}, seconds, [&loop] { loop.quit(); });
    loop.exec();
    // The timer refers to the local loop, so it must be cancelled before the loop goes out of
    // scope. The pointer is cleared for the same reason, as a late answer would use it.
    Scheduler::shared()->cancel(this, EditWaitOperation);
    m_editsWait = nullptr;
}

QVariantMap AdditionTypeThings::withEdits(QVariantMap record) const
{
    if (m_sentEdits.isEmpty() && m_stagedEdits.isEmpty())
        return record;
    const QString itemIdent = record.value(ItemIdent).toString();
    auto apply = [&record](const Edit &edit) {
        if (edit.name)
            record.insert(ItemName, *edit.name);
        if (edit.notes)
            record.insert(ItemNotes, *edit.notes);
    };
    // Sent edits go on first and staged ones over them, because the staged text is the newer. If
    // the to-do manager says "Call", "Call A" is on its way and "Call Ann" is staged, the record
    // shows "Call Ann". A field without an edit keeps the manager's text.
    if (const auto sent = m_sentEdits.constFind(itemIdent); sent != m_sentEdits.cend())
        apply(sent->edit);
    for (const auto &[stagedIdent, edit] : m_stagedEdits) {
        if (stagedIdent == itemIdent)
            apply(edit);
    }
    return record;
}
