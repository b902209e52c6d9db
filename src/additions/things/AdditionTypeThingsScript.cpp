// The handler calls of the to-do source: each one process of the bridge script, through the
// shared script runner.
#include "additions/things/AdditionTypeThings.h"

#include "platform/NotificationCenter.h"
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

QDateTime isoDate(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    return date;
}
} // namespace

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

void AdditionTypeThings::callBridge(const QString &handlerName, const QVariantList &arguments, double timeLimitSeconds,
    ThingsScriptCalls::AnswerHandler handler)
{
    if (!thingsScript()) {
        qCDebug(lcThings) << "no to-do bridge; not calling" << handlerName;
        return;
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
    call.standardInput = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    call.timeLimitSeconds = timeLimitSeconds;
    call.answerLimitBytes = AnswerLimitBytes;
    scriptCalls()->callHandler(ScriptFileName, call, std::move(handler));
}

void AdditionTypeThings::getProjectsWithcompletionHandler(RecordsHandler handler)
{
    callBridge(QStringLiteral("get_projects"), {}, CallTimeLimitSeconds,
        [handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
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
    callBridge(QStringLiteral("get_itemsForListsAndProjects"), { QVariant(identifiers) }, CallTimeLimitSeconds,
        [handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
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
    if (slot->waiting)
        slot->loop.exec();
    return slot->result;
}

void AdditionTypeThings::requestItemWithEntryId(const QString &itemIdent, ItemHandler handler)
{
    if (!thingsScript()) {
        handler(std::nullopt);
        return;
    }
    callBridge(QStringLiteral("get_itemForItemID"), { itemIdent }, ItemReadTimeLimitSeconds,
        [handler = std::move(handler)](const ThingsScriptCalls::Answer &answer) {
            std::optional<QVariantMap> record;
            if (!answer.errorDescription && answer.result) {
                const QList<QVariantMap> records = arrayForRecordResult(*answer.result);
                if (!records.isEmpty())
                    record = records.first();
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
    callBridge(QStringLiteral("setName_toDoWithID"), { itemIdent, name }, CallTimeLimitSeconds,
        [](const ThingsScriptCalls::Answer &) {});
}

void AdditionTypeThings::updateItemNotesForItemWithEntryId(const QString &notes, const QString &itemIdent)
{
    callBridge(QStringLiteral("setNotes_toDoWithID"), { itemIdent, notes.isNull() ? QStringLiteral("") : notes },
        CallTimeLimitSeconds, [](const ThingsScriptCalls::Answer &) {});
}

void AdditionTypeThings::showItem(const QVariantMap &record)
{
    showItemWithEntryId(record.value(ItemIdent).toString());
}

void AdditionTypeThings::completeItem(const QVariantMap &record)
{
    completeItemWithEntryId(record.value(ItemIdent).toString());
}

void AdditionTypeThings::updateTitleForItem(const QVariantMap &record)
{
    updateItemNameForItemWithEntryId(record.value(ItemName).toString(), record.value(ItemIdent).toString());
}

void AdditionTypeThings::updateNotesForItem(const QVariantMap &record)
{
    updateItemNotesForItemWithEntryId(record.value(ItemNotes).toString(), record.value(ItemIdent).toString());
}
