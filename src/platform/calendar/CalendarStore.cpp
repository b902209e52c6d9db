#include "platform/calendar/CalendarStore.h"

#include "platform/PlatformLog.h"
#include "platform/Scheduler.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
const QString CommitOperation = QStringLiteral("commitToEventStore");
} // namespace

CalendarStore *CalendarStore::s_shared = nullptr;

CalendarStore::CalendarStore(QObject *parent)
    : QObject(parent)
{
}

CalendarStore::~CalendarStore()
{
    if (s_shared == this)
        s_shared = nullptr;
}

CalendarStore *CalendarStore::shared()
{
    return s_shared;
}

void CalendarStore::setShared(CalendarStore *store)
{
    s_shared = store;
}

void CalendarStore::scheduleCommit()
{
    Scheduler::shared()->rearm(this, CommitOperation, {}, CommitDelaySeconds, [this] {
        const Result<void> committed = commit();
        if (!committed)
            qCWarning(lcPlatform) << "calendar commit failed:" << committed.error().displayText();
    });
}

void CalendarStore::flushScheduledCommit()
{
    const bool armed = Scheduler::shared()->isArmed(this, CommitOperation);
    Scheduler::shared()->cancel(this, CommitOperation);
    if (armed || hasPendingChanges()) {
        const Result<void> committed = commit();
        if (!committed)
            qCWarning(lcPlatform) << "calendar commit failed:" << committed.error().displayText();
    }
}

bool CalendarStore::showItem(const QString &identifier) const
{
    const QString path = filePathOfItem(identifier);
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
