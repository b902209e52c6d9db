/*
 * Holds the parts common to calendar stores: the installed instance, waiting for loading, and the
 * timing of commits. A staged save arms a deferred commit; when it falls due, or is started or
 * flushed early, the subclass's commit() writes and finishCommit() tells the waiting handlers.
 * Stores may override startScheduledCommit() to write elsewhere, while commitNow() stays on the
 * calling thread.
 */
#include "platform/calendar/CalendarStore.h"

#include "platform/Clock.h"
#include "platform/PlatformLog.h"
#include "platform/Scheduler.h"

#include <algorithm>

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
    // A store installed since then must stay installed.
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

void CalendarStore::whenLoaded(QObject *context, std::function<void()> run)
{
    if (isLoaded()) {
        run();
        return;
    }
    // The handle is shared because the lambda is built before connect() returns the connection it
    // must later drop.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &CalendarStore::changed, context, [this, connection, run = std::move(run)] {
        if (!isLoaded())
            return;
        disconnect(*connection);
        run();
    });
}

void CalendarStore::scheduleCommit()
{
    Scheduler *scheduler = Scheduler::shared();
    const qint64 now = Clock::shared()->monotonicMilliseconds();
    // The first arming starts the two-second limit, and later calls leave it alone. With saves
    // every 0.3 seconds from 0, the one at 1.8 has 200 ms left, so its delay is 0.2 instead of 0.5
    // and the commit runs at 2.0.
    if (!scheduler->isArmed(this, CommitOperation))
        m_commitArmedAtMs = now;
    // A steady stream of saves must not keep its changes off the disk.
    const qint64 left = m_commitArmedAtMs + qint64(MaximumCommitDelaySeconds * 1000) - now;
    const double delay = std::clamp(double(left) / 1000.0, 0.0, CommitDelaySeconds);
    scheduler->rearm(this, CommitOperation, {}, delay, [this] { startScheduledCommit(); });
}

void CalendarStore::scheduleCommit(CommitHandler handler)
{
    if (handler)
        m_commitHandlers.append(std::move(handler));
    scheduleCommit();
}

void CalendarStore::startScheduledCommit()
{
    commitNow();
}

void CalendarStore::commitNow()
{
    const Result<void> committed = commit();
    if (!committed)
        qCWarning(lcPlatform) << "calendar commit failed:" << committed.error().displayText();
    // Those still waiting had nothing staged that this commit did not write.
    finishCommit(committed);
}

void CalendarStore::finishCommit(const Result<void> &outcome)
{
    // A handler may stage and wait again; it waits for the next commit.
    const QList<CommitHandler> handlers = std::exchange(m_commitHandlers, {});
    for (const CommitHandler &handler : handlers)
        handler(outcome);
}

void CalendarStore::startCommit()
{
    // Read before cancel(), which would make the answer false.
    const bool armed = Scheduler::shared()->isArmed(this, CommitOperation);
    Scheduler::shared()->cancel(this, CommitOperation);
    if (armed || hasPendingChanges())
        startScheduledCommit();
}

void CalendarStore::whenWritten(CommitHandler handler)
{
    if (!hasPendingChanges()) {
        handler({});
        return;
    }
    scheduleCommit(std::move(handler));
}

void CalendarStore::flushScheduledCommit()
{
    const bool armed = Scheduler::shared()->isArmed(this, CommitOperation);
    Scheduler::shared()->cancel(this, CommitOperation);
    if (armed || hasPendingChanges())
        commitNow();
}

bool CalendarStore::eventsInPieces(const QDateTime &start, const QDateTime &end, const QStringList &calendarIdentifiers,
    qsizetype *cursor, qsizetype, QList<CalendarEvent> *out) const
{
    // The default hands out everything as one piece and ignores the limit; a call with the cursor
    // already moved adds nothing and again answers that it was the last.
    if (*cursor == 0)
        *out = events(start, end, calendarIdentifiers);
    *cursor = 1;
    return true;
}

bool CalendarStore::sharedEventsInPieces(const QDateTime &start, const QDateTime &end,
    const QStringList &calendarIdentifiers, qsizetype *cursor, qsizetype limit, QList<SharedCalendarEvent> *out) const
{
    // A fresh list for each piece, since eventsInPieces() may replace what its list holds while
    // `out` gathers the pieces.
    QList<CalendarEvent> piece;
    const bool last = eventsInPieces(start, end, calendarIdentifiers, cursor, limit, &piece);
    out->reserve(out->size() + piece.size());
    for (CalendarEvent &event : piece)
        out->append(std::make_shared<const CalendarEvent>(std::move(event)));
    return last;
}

bool CalendarStore::showItem(const QString &identifier) const
{
    const QString path = filePathOfItem(identifier);
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
