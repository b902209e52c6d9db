#include "extensions/calendar/ExtensionCalendar.h"

#include "extensions/ExtensionPublishEntry.h"
#include "extensions/calendar/CalendarTokenStore.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "model/ExtensionIdentifierMO.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/ErrorPresenter.h"
#include "platform/QuitRequest.h"
#include "platform/calendar/CalendarStore.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcCalendarExtension, "vorlo.extensions.calendar")

QString linkText(const CalendarEvent &event)
{
    return event.calendarItemIdentifier + u':' + event.calendarItemExternalIdentifier;
}

} // namespace

ExtensionCalendar::ExtensionCalendar(QObject *parent) : Extension(parent)
{
    checkAutentificationStatus();
}

std::unique_ptr<ExtensionCalendar> ExtensionCalendar::itemFromDictionary(const std::optional<QVariantMap> &dictionary)
{
    auto extension = std::make_unique<ExtensionCalendar>();
    if (dictionary) {
        extension->initializeExtensionWithDict(*dictionary);
        return extension;
    }
    const QVariantMap stored = templateDictionary(TemplateResource);
    if (stored.isEmpty())
        qCWarning(lcCalendarExtension) << "template missing or unreadable:" << TemplateResource;
    extension->initializeExtensionWithDict(stored);
    return extension;
}

QString ExtensionCalendar::defaultTitle() const
{
    return tr("Calendar Extension");
}

void ExtensionCalendar::checkAutentificationStatus()
{
    // Calendar folders need no permission: access is there while a store is.
    m_granted = calendarStore() != nullptr;
}

CalendarStore *ExtensionCalendar::calendarStore() const
{
    return m_ownStore ? m_store.data() : CalendarStore::shared();
}

void ExtensionCalendar::setCalendarStore(CalendarStore *store)
{
    m_store = store;
    m_ownStore = true;
    checkAutentificationStatus();
}

void ExtensionCalendar::setCalendarTokenArray(const TokenArray &tokens)
{
    setSetting(m_calendarTokenArray, tokens);
}

void ExtensionCalendar::setTitleTokenArray(const TokenArray &tokens)
{
    setSetting(m_titleTokenArray, tokens);
}

void ExtensionCalendar::setNotesTokenArray(const TokenArray &tokens)
{
    setSetting(m_notesTokenArray, tokens);
}

void ExtensionCalendar::setLocationTokenArray(const TokenArray &tokens)
{
    setSetting(m_locationTokenArray, tokens);
}

void ExtensionCalendar::setUrlTokenArray(const TokenArray &tokens)
{
    setSetting(m_urlTokenArray, tokens);
}

void ExtensionCalendar::setRecogniseEventChanges(bool on)
{
    setSetting(m_recogniseEventChanges, on);
}

QVariantList ExtensionCalendar::parameterArray() const
{
    auto row = [](const QString &label, const QString &binding, const QString &cell, int height) {
        QVariantMap entry{{u"fieldBinding"_qs, binding}, {u"cellID"_qs, cell}, {u"defaultHeight"_qs, height}};
        if (!label.isEmpty())
            entry.insert(u"label"_qs, label);
        return entry;
    };
    return {
        row(QString(), QString(), u"cellParameterHeader"_qs, 42),
        row(tr("Calendar:"), u"calendarTokenArray"_qs, u"cellParameterText"_qs, 38),
        row(tr("Title:"), u"titleTokenArray"_qs, u"cellParameterText"_qs, 76),
        row(tr("Notes:"), u"notesTokenArray"_qs, u"cellParameterText"_qs, 114),
        row(tr("Location:"), u"locationTokenArray"_qs, u"cellParameterText"_qs, 38),
        row(tr("URL:"), u"urlTokenArray"_qs, u"cellParameterText"_qs, 38),
    };
}

QVariantMap ExtensionCalendar::convertToDictionary() const
{
    QVariantMap dictionary = Extension::convertToDictionary();
    dictionary.insert(CalendarKey, m_calendarTokenArray);
    dictionary.insert(TitleKey, m_titleTokenArray);
    dictionary.insert(NotesKey, m_notesTokenArray);
    dictionary.insert(LocationKey, m_locationTokenArray);
    dictionary.insert(URLKey, m_urlTokenArray);
    dictionary.insert(RecogniseEventChangesKey, m_recogniseEventChanges);
    return keptAsStored(dictionary);
}

void ExtensionCalendar::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    m_calendarTokenArray = tokenArrayFromValue(dictionary.value(CalendarKey));
    m_titleTokenArray = tokenArrayFromValue(dictionary.value(TitleKey));
    m_notesTokenArray = tokenArrayFromValue(dictionary.value(NotesKey));
    m_locationTokenArray = tokenArrayFromValue(dictionary.value(LocationKey));
    m_urlTokenArray = tokenArrayFromValue(dictionary.value(URLKey));
    m_recogniseEventChanges = dictionary.value(RecogniseEventChangesKey).toBool();
}

void ExtensionCalendar::fail(const QString &text, const CompletionHandler &completionHandler)
{
    setProblem(true);
    setProblemText(text);
    completionHandler(false);
}

bool ExtensionCalendar::needsPlaceholderLength(const TimeRecordMO *record)
{
    return record->counting() || record->cDuration() < -30;
}

std::optional<CalendarEvent> ExtensionCalendar::eventFor(const ExtensionIdentifierMO *link,
                                                         const CalendarStore *store) const
{
    if (!link || !store)
        return std::nullopt;
    const QString text = link->identifier();
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    // Local identifiers never hold ":"; a UID may.
    const QString local = text.left(colon);
    const QString external = text.mid(colon + 1);
    const TimeRecordMO *record = link->timeRecord();
    const QDateTime near = record ? record->cStartDate() : QDateTime();
    if (const auto event = store->eventWithIdentifier(local, near))
        return event;
    const QList<CalendarEvent> found = store->eventsWithExternalIdentifier(external, near);
    if (!found.isEmpty())
        return found.first();
    return std::nullopt;
}

void ExtensionCalendar::writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
                                         CompletionHandler completionHandler)
{
    writeEvent(record, entry, mode, std::move(completionHandler), NotedIdentity::Earlier);
}

void ExtensionCalendar::LinkChange::takeBack() const
{
    // A link pointed at another event since is another write's.
    if (!link || link->isDeleted() || link->identifier() != identifier)
        return;
    ManagedObjectContext *context = link->managedObjectContext();
    // The program's answer to a write that failed, not the user's edit: undo leaves it alone.
    const UndoManager::Scope aside(context, UndoManager::Scope::Kind::Aside);
    // A later write that reused a new link wrote its event's fields only, which did not reach
    // the file either.
    if (made) {
        if (context)
            context->deleteObject(link);
        return;
    }
    if (link->timestamp() != timestamp || link->current() != current)
        return;
    link->setIdentifier(formerIdentifier);
    link->setTimestamp(formerTimestamp);
    link->setCurrent(formerCurrent);
}

void ExtensionCalendar::writeEvent(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
    CompletionHandler completionHandler, NotedIdentity noted, LinkChange *changed)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    // Not live: the report is dropped like the other kinds' and changes nothing.
    if (mode == WriteMode::Background && !lifeReporting()) {
        completionHandler(true);
        return;
    }
    if (editing() || problem() || !record) {
        completionHandler(false);
        return;
    }
    CalendarStore *store = calendarStore();
    if (!m_granted || !store) {
        fail(tr("No Permission to access your calendars."), completionHandler);
        return;
    }
    if (!store->isLoaded()) {
        // The store is still reading its folders: the event written before is found once it has.
        QPointer<TimeRecordMO> waiting(record);
        store->whenLoaded(this, [this, waiting, entry, mode, completionHandler, noted] {
            if (!waiting) {
                completionHandler(false);
                return;
            }
            writeEvent(waiting, entry, mode, completionHandler, noted);
        });
        return;
    }
    // A manual export passes an empty entry, whose mode is a stop.
    const ExtensionPublishMode publishMode = entry.mode;

    // The link to reuse: the newest of this extension's links; at a start only its current
    // placeholder, so that a repeated start report makes no second event.
    ExtensionIdentifierMO *link = nullptr;
    for (ExtensionIdentifierMO *candidate : record->extensionIdentifier()) {
        if (candidate->extensionID() != internalUUID())
            continue;
        if (publishMode == ExtensionPublishMode::Start && !candidate->current())
            continue;
        if (!link || candidate->timestamp() > link->timestamp())
            link = candidate;
    }
    std::optional<CalendarEvent> event = link ? eventFor(link, store) : std::nullopt;
    // Made by an earlier try of this report, whose answer a crash or a failed save lost; an
    // identity noted just now has no event yet.
    const QString notedUid = entry.progress.value(ProgressEventKey).toString();
    if (!event && !notedUid.isEmpty() && noted == NotedIdentity::Earlier) {
        const QList<CalendarEvent> found = store->eventsWithExternalIdentifier(notedUid, record->cStartDate());
        if (!found.isEmpty())
            event = found.first();
    }

    CalendarTokenStore tokenStore(store);
    const auto tokenCalendar = TimeRecordTokens::calendarWithTokenArray(record, m_calendarTokenArray, tokenStore);
    const std::optional<CalendarInfo> calendar =
        tokenCalendar ? store->calendarWithIdentifier(tokenCalendar->identifier) : std::nullopt;
    if (!calendar) {
        fail(tr("Calendar not available."), completionHandler);
        return;
    }
    if (!calendar->allowsContentModifications) {
        fail(tr("Calendar %1 does not allow modifications.").arg(calendar->title), completionHandler);
        return;
    }
    // An event made anew for a link whose event is gone (removed, or deleted in another
    // program): the link is pointed at the new one.
    const bool newEvent = !event;
    if (!event) {
        event = store->newEvent(calendar->identifier);
        // The UID is noted before anything is saved, so that the report sent again after a
        // crash finds this event rather than making a second one.
        QString uid = notedUid;
        if (uid.isEmpty())
            uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (entry.recordProgress && notedUid.isEmpty()) {
            const Result<void> noted = entry.recordProgress({{ProgressEventKey, uid}});
            if (!noted) {
                failProgress(noted.error(), completionHandler);
                return;
            }
        }
        event->calendarItemExternalIdentifier = uid;
    }

    event->calendarIdentifier = calendar->identifier;
    const QDateTime start = record->cStartDate();
    QDateTime end = start.addMSecs(qint64(double(record->cDuration()) * 1000.0));
    if (publishMode == ExtensionPublishMode::Stop) {
        event->title = TimeRecordTokens::stringWithTokenArray(record, m_titleTokenArray);
    } else {
        if (needsPlaceholderLength(record))
            end = start.addSecs(PlaceholderSeconds);
        event->title = tr("%1 - Working...").arg(record->title());
    }
    const QString notes = TimeRecordTokens::stringWithTokenArray(record, m_notesTokenArray);
    if (!notes.isEmpty())
        event->notes = notes;
    const QString location = TimeRecordTokens::stringWithTokenArray(record, m_locationTokenArray);
    if (!location.isEmpty())
        event->location = location;
    const QString address = TimeRecordTokens::stringWithTokenArray(record, m_urlTokenArray);
    if (!address.isEmpty()) {
        const QUrl url = QUrl::fromUserInput(address);
        if (url.isValid())
            event->url = url;
    }
    event->allDay = false;
    event->startDate = start;
    event->endDate = end < start ? start : end;

    // A live report is answered once its event is on disk; an export saves each event at once.
    const bool live = mode == WriteMode::Background;
    const Result<CalendarEvent> saved = store->saveEvent(
        *event, CalendarStore::Span::ThisEvent, live ? CalendarStore::Commit::Later : CalendarStore::Commit::Now);
    if (!saved) {
        fail(saved.error().description, completionHandler);
        return;
    }
    // The link is made now, so that a later report of the work-time in the same pass finds the
    // event; a failed commit takes it back.
    LinkChange change;
    if (link) {
        change.formerIdentifier = link->identifier();
        change.formerTimestamp = link->timestamp();
        change.formerCurrent = link->current();
        if (newEvent && link->identifier() != linkText(saved.value()))
            link->setIdentifier(linkText(saved.value()));
    }
    if (!link) {
        if (ManagedObjectContext *context = record->managedObjectContext()) {
            link = context->insertNewObject<ExtensionIdentifierMO>(ExtensionIdentifierMO::EntityName);
            link->setTimeRecord(record);
            link->setExtensionID(internalUUID());
            link->setIdentifier(linkText(saved.value()));
            change.made = true;
        }
    }
    if (link) {
        link->setTimestamp(Clock::now());
        link->setCurrent(publishMode == ExtensionPublishMode::Start);
        change.link = link;
        change.identifier = link->identifier();
        change.timestamp = link->timestamp();
        change.current = link->current();
    }
    if (!live) {
        if (changed)
            *changed = change;
        completionHandler(true);
        return;
    }
    QPointer<ExtensionCalendar> guard(this);
    store->scheduleCommit([guard, entry, change, completionHandler](const Result<void> &outcome) {
        if (!guard)
            return;
        if (outcome) {
            completionHandler(true);
            return;
        }
        change.takeBack();
        guard->failEntry(entry, outcome.error().displayText(), completionHandler);
    });
}

void ExtensionCalendar::writeCounterItemBatch(const ReportBatch &batch)
{
    CalendarStore *store = calendarStore();
    const bool writes = lifeReporting() && !editing() && !problem() && m_granted && store && store->isLoaded();
    QSet<qsizetype> noted;
    if (writes && batch.recordProgress) {
        // Every report that may make an event gets the identity of that event noted first, all in
        // one note: one that reuses an event leaves its identity unused.
        QList<std::pair<qsizetype, QVariantMap>> identities;
        for (qsizetype index = 0; index < batch.items.size(); ++index) {
            const ReportBatch::Item &item = batch.items.at(index);
            if (item.entry->progress.value(ProgressEventKey).toString().isEmpty())
                identities.append(
                    { index, { { ProgressEventKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() } } });
        }
        if (!identities.isEmpty()) {
            const Result<void> recorded = batch.recordProgress(identities);
            if (!recorded) {
                failProgress(recorded.error(), batch.items.first().completionHandler);
                for (qsizetype index = 1; index < batch.items.size(); ++index)
                    batch.items.at(index).completionHandler(false);
                return;
            }
            for (const auto &[index, identity] : std::as_const(identities))
                noted.insert(index);
        }
    }
    for (qsizetype index = 0; index < batch.items.size(); ++index) {
        const ReportBatch::Item &item = batch.items.at(index);
        // Asked to quit during the batch: the rest waits for the next launch.
        if (index > 0 && QuitRequest::isSet()) {
            item.completionHandler(false);
            continue;
        }
        writeEvent(item.record, *item.entry, WriteMode::Background, item.completionHandler,
            noted.contains(index) ? NotedIdentity::Now : NotedIdentity::Earlier);
    }
    // Committed now rather than after the usual delay: the queue's next slice waits for nothing
    // (a large file is written on a worker, and its reports answered then).
    if (writes)
        store->startCommit();
}

void ExtensionCalendar::updateItemWithIdentifier(ExtensionIdentifierMO *link)
{
    CalendarStore *store = calendarStore();
    if (store && !store->isLoaded()) {
        QPointer<ExtensionIdentifierMO> waiting(link);
        store->whenLoaded(this, [this, waiting] {
            if (waiting)
                updateItemWithIdentifier(waiting);
        });
        return;
    }
    TimeRecordMO *record = link ? link->timeRecord() : nullptr;
    std::optional<CalendarEvent> event = eventFor(link, store);
    if (!event || !record)
        return;
    const QDateTime start = record->cStartDate();
    QDateTime end = start.addMSecs(qint64(double(record->cDuration()) * 1000.0));
    if (link->current() && needsPlaceholderLength(record))
        end = start.addSecs(PlaceholderSeconds);
    event->startDate = start;
    event->endDate = end < start ? start : end;
    const Result<CalendarEvent> saved =
        store->saveEvent(*event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
    if (!saved)
        qCInfo(lcCalendarExtension) << "event not moved:" << saved.error().displayText();
}

void ExtensionCalendar::removeItemWithIdentifier(ExtensionIdentifierMO *link)
{
    CalendarStore *store = calendarStore();
    if (store && !store->isLoaded()) {
        QPointer<ExtensionIdentifierMO> waiting(link);
        store->whenLoaded(this, [this, waiting] {
            if (waiting)
                removeItemWithIdentifier(waiting);
        });
        return;
    }
    const std::optional<CalendarEvent> event = eventFor(link, store);
    if (!event)
        return;
    const Result<void> removed = store->removeEvent(*event, CalendarStore::Span::ThisEvent, CalendarStore::Commit::Now);
    if (!removed)
        qCInfo(lcCalendarExtension) << "event not removed:" << removed.error().displayText();
}

void ExtensionCalendar::restoreItemWithIdentifier(ExtensionIdentifierMO *link)
{
    CalendarStore *store = calendarStore();
    if (store && !store->isLoaded()) {
        QPointer<ExtensionIdentifierMO> waiting(link);
        store->whenLoaded(this, [this, waiting] {
            if (waiting)
                restoreItemWithIdentifier(waiting);
        });
        return;
    }
    TimeRecordMO *record = link ? link->timeRecord() : nullptr;
    if (!record || !store)
        return;
    if (eventFor(link, store)) {
        updateItemWithIdentifier(link);
        return;
    }
    // Written as the report that made it wrote it, and linked again.
    ExtensionPublishEntry entry;
    entry.mode = link->current() ? ExtensionPublishMode::Start : ExtensionPublishMode::Stop;
    writeCounterItem(record, entry, WriteMode::Foreground, [](bool written) {
        if (!written)
            qCInfo(lcCalendarExtension) << "event not written again after an undo";
    });
}

void ExtensionCalendar::writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    if (editing() || problem() || !report) {
        completionHandler(false);
        return;
    }
    if (!m_granted || !calendarStore()) {
        ErrorPresenter::shared()->runAlert({tr("No Permission to access your calendars."),
                                            tr("Check that the calendar folders can be read and written."),
                                            {tr("OK")}});
        completionHandler(false);
        return;
    }
    exportManualWithItems(timeRecordsOfReport(report), std::move(completionHandler));
}

void ExtensionCalendar::exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler)
{
    if (!completionHandler)
        completionHandler = [](bool) {};
    CalendarStore *store = calendarStore();
    if (store && !store->isLoaded()) {
        // The store is still reading its folders: the list is written once it has, as a whole, so
        // that each write answers before the next, and the events written before are found.
        QList<QPointer<TimeRecordMO>> waiting(items.cbegin(), items.cend());
        store->whenLoaded(this, [this, waiting, completionHandler] {
            QList<TimeRecordMO *> left;
            for (const QPointer<TimeRecordMO> &record : waiting)
                if (record)
                    left.append(record);
            exportManualWithItems(left, completionHandler);
        });
        return;
    }
    QPointer<const ExtensionCalendar> guard(this);
    // The user hears of a failed export once, however many of its writes fail.
    const auto told = std::make_shared<bool>(false);
    int failures = 0;
    for (qsizetype index = 0; index < items.size(); ++index) {
        QPointer<TimeRecordMO> record = items[index];
        bool answer = false;
        LinkChange link;
        // This kind answers before the call returns, so no pass of the event loop is needed.
        writeEvent(
            record, ExtensionPublishEntry {}, WriteMode::Foreground, [&answer](bool success) { answer = success; },
            NotedIdentity::Earlier, &link);
        if (!answer) {
            ++failures;
            if (index == 0)
                break;
            continue;
        }
        QDateTime billed;
        if (flagAsBilled() && record && !record->billed().isValid()) {
            record->setBilled(Clock::now());
            billed = record->billed();
        }
        if (!store)
            continue;
        // A large calendar file is written on a worker after the answer. A failure then is told
        // too, and takes back what the export set for the work-time, unless it was changed since:
        // else the work-time would look exported, and a next export would leave it out.
        store->whenWritten([guard, record, billed, link, told](const Result<void> &outcome) {
            if (outcome)
                return;
            if (record && billed.isValid() && record->billed().isValid()
                && std::abs(record->billed().msecsTo(billed)) <= 1) {
                const UndoManager::Scope aside(record->managedObjectContext(), UndoManager::Scope::Kind::Aside);
                record->setBilled(QDateTime());
            }
            link.takeBack();
            if (guard && !std::exchange(*told, true))
                guard->tellExportFailure(outcome.error().displayText());
        });
    }
    if (failures > 0 && !std::exchange(*told, true))
        tellExportFailure(problemText());
    completionHandler(failures == 0);
}
