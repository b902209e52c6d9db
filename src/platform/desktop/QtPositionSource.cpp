/*
 * Makes a PositionFeed on first need and passes its fixes and failures on as signals. feed() tries
 * once and remembers a failure too. servicesEnabled() forces that try at once, whereas
 * startUpdates() before it arms a delayed start, which stopUpdates() cancels.
 */
#include "platform/desktop/QtPositionSource.h"

#include "platform/desktop/DesktopLog.h"

#include "platform/ProgramModule.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

namespace {
const QString FirstStartOperation = QStringLiteral("startFirstUpdates");
} // namespace

QtPositionSource::QtPositionSource(QObject *parent)
    : PositionSource(parent)
{
}

QtPositionSource::~QtPositionSource()
{
    // The armed start captures `this`, so it must not outlive the object.
    Scheduler::shared()->cancelAll(this);
}

PositionFeed *QtPositionSource::feed() const
{
    if (m_feedTried)
        return m_feed.get();
    // Set before the attempt, so a missing module or source is not looked for again: later calls
    // return nullptr.
    m_feedTried = true;
    const auto make = reinterpret_cast<PositionFeedFactory>(
        ProgramModule::entry(QStringLiteral("vorlo-position.so"), VORLO_POSITION_FEED_ENTRY));
    if (!make) {
        qCWarning(lcDesktop) << "no position module: location services off";
        return nullptr;
    }
    const QString path = UserDefaults::standardUserDefaults()->stringForKey(NMEAFileKey);
    bool unreadable = false;
    auto *self = const_cast<QtPositionSource *>(this);
    m_feed.reset(make(path, static_cast<PositionFeedListener *>(self), &unreadable));
    if (unreadable)
        qCWarning(lcDesktop) << "the NMEA position file cannot be read; using the system's source";
    if (!m_feed)
        qCDebug(lcDesktop) << "no position source: location services off";
    return m_feed.get();
}

bool QtPositionSource::servicesEnabled() const
{
    return feed() != nullptr;
}

void QtPositionSource::startUpdates()
{
    // Once tried, updates start at once, or not at all without a feed; no updateFailed() is sent
    // then.
    if (m_feedTried) {
        if (m_feed)
            m_feed->startUpdates();
        return;
    }
    Scheduler::shared()->arm(this, FirstStartOperation, {}, FirstStartDelaySeconds, [this] {
        if (PositionFeed *positions = feed())
            positions->startUpdates();
    });
}

void QtPositionSource::stopUpdates()
{
    // Needed even without a feed: a stop within the first second would otherwise be followed by
    // the delayed start.
    Scheduler::shared()->cancel(this, FirstStartOperation);
    // A feed never made has nothing to stop.
    if (m_feed)
        m_feed->stopUpdates();
}

void QtPositionSource::feedPositionUpdated(double latitude, double longitude)
{
    Q_EMIT positionUpdated(GeoPoint { latitude, longitude });
}

void QtPositionSource::feedFailed(int error)
{
    qCDebug(lcDesktop) << "position source error" << error;
    Q_EMIT updateFailed(tr("The current location is not available."));
}
