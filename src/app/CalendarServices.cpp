/*
 * Turns the folder setting into a list of root folders, makes one store over them and publishes it
 * as the shared store, then registers an event and a reminder source with the search list. Until
 * install() has run there is no store, and a flush does nothing. On destruction the staged commit
 * is written first and the shared pointer is withdrawn after it. The addition methods look up the
 * calendar entry behind a record and answer with nothing when the record is null or the entry is
 * not found.
 */
#include "app/CalendarServices.h"

#include "additions/AdditionTypeEvent.h"
#include "additions/AdditionTypeReminder.h"
#include "additions/EventItem.h"
#include "additions/ReminderItem.h"
#include "app/AppLog.h"
#include "mainwindow/ListAdditionSource.h"
#include "model/AdditionEventMO.h"
#include "model/AdditionReminderMO.h"
#include "platform/UserDefaults.h"
#include "platform/calendar/ICalendarFolderStore.h"
#include "store/AppPaths.h"

#include <QDir>

namespace {

// One of the two calendar sources as the search list sees it.
template <typename Source> class CalendarListSource final : public ListAdditionSource {
public:
    explicit CalendarListSource(Source *source)
        : m_source(source)
    {
    }
    AdditionType *additionType() const override { return m_source; }
    QList<QObject *> searchItems(ManagedObjectContext *) override
    {
        QList<QObject *> items;
        // The branch not taken is discarded when the template is instantiated, so each source type
        // needs only its own one of eventSet() and reminderSet().
        if constexpr (std::is_same_v<Source, AdditionTypeEvent>) {
            for (EventItem *item : m_source->eventSet())
                items.append(item);
        } else {
            for (ReminderItem *item : m_source->reminderSet())
                items.append(item);
        }
        return items;
    }

private:
    Source *m_source;
};

} // namespace

CalendarServices::CalendarServices(QObject *parent)
    : QObject(parent)
{
}

CalendarServices::~CalendarServices()
{
    // The store is a child of this object and is deleted later, by the QObject destructor, so it
    // can still write here. The shared pointer is cleared only if it still names this store; one
    // installed by somebody else stays.
    flushCommits();
    if (CalendarStore::shared() == m_store)
        CalendarStore::setShared(nullptr);
}

QStringList CalendarServices::calendarFolders()
{
    QStringList folders;
    // Read as a raw QVariant, so that a key that was not set can be told from a stored empty list
    // further down.
    const QVariant stored
        = UserDefaults::standardUserDefaults()->objectForKey(ICalendarFolderStore::CalendarFoldersKey);
    for (const QVariant &entry : stored.toList()) {
        QString path = entry.toString().trimmed();
        // With the home folder /home/u, "~/Cal" becomes "/home/u" + "/Cal". A bare "~" is not
        // expanded and is then dropped as a path that is not absolute.
        if (path.startsWith(u"~/"))
            path = QDir::homePath() + path.mid(1);
        if (!path.isEmpty() && QDir::isAbsolutePath(path))
            folders.append(QDir::cleanPath(path));
    }
    // The default applies only while the setting is absent. A stored list that is empty, or whose
    // entries were all dropped above, gives an empty result.
    if (folders.isEmpty() && !stored.isValid())
        folders.append(ICalendarFolderStore::defaultRoot(AppPaths::applicationFilesDirectory()));
    return folders;
}

void CalendarServices::install()
{
    if (m_store)
        return;
    const QStringList folders = calendarFolders();
    const QString defaultRoot = ICalendarFolderStore::defaultRoot(AppPaths::applicationFilesDirectory());
    // Only the default folder is made here, and only when it is among the roots; a failure is
    // logged and the store is made all the same.
    if (folders.contains(defaultRoot)) {
        const Result<void> made = ICalendarFolderStore::ensureDefaultCalendar(defaultRoot);
        if (!made)
            qCWarning(lcApp) << "default calendar not made:" << made.error().displayText();
    }
    m_store
        = new ICalendarFolderStore(folders, QDir(AppPaths::applicationFilesDirectory()).filePath(u"Trash"_qs), this);
    CalendarStore::setShared(m_store);
    ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Reminders,
        std::make_shared<CalendarListSource<AdditionTypeReminder>>(AdditionTypeReminder::sharedAdditionType()));
    ListAdditionSources::shared()->registerSource(ListAdditionSource::Order::Events,
        std::make_shared<CalendarListSource<AdditionTypeEvent>>(AdditionTypeEvent::sharedAdditionType()));
}

void CalendarServices::flushCommits()
{
    if (m_store)
        m_store->flushScheduledCommit();
}

AdditionSourcesInterface::EventAdjustment CalendarServices::eventAdjustment() const
{
    // A setting other than 1 or 2 means that neither side gives way.
    switch (AdditionTypeEvent::sharedAdditionType()->adjustment()) {
    case 1:
        return EventAdjustment::EventTakesWorkTime;
    case 2:
        return EventAdjustment::WorkTimeTakesEvent;
    default:
        return EventAdjustment::None;
    }
}

std::optional<AdditionSourcesInterface::EventTimes> CalendarServices::eventTimesForAddition(AdditionEventMO *addition)
{
    if (!addition)
        return std::nullopt;
    const std::optional<CalendarEvent> event = addition->associatedEvent();
    if (!event)
        return std::nullopt;
    return EventTimes { event->startDate, event->endDate };
}

void CalendarServices::setEventTimesForAddition(AdditionEventMO *addition, const EventTimes &times)
{
    // Written at once: a move that waited for a commit nobody arms would be lost.
    if (addition)
        addition->setEventTimes(times.start, times.end);
}

QObject *CalendarServices::reminderItemForAddition(AdditionReminderMO *addition)
{
    if (!addition)
        return nullptr;
    const std::optional<CalendarReminder> reminder = addition->associatedReminder();
    if (!reminder)
        return nullptr;
    // Each call makes a new item, linked back to the addition it was asked for.
    auto *item = new ReminderItem(AdditionTypeReminder::sharedAdditionType());
    item->setAssociatedReminder(*reminder);
    item->setAddition(addition);
    return item;
}
