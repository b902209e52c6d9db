/*
 * Races the wrapped service against a timer for each location request. Both callbacks share one
 * heap-held handler; the first to run takes it out and calls it, and a later answer is dropped.
 * With the service off, neither is started and the error comes before the call returns.
 */
#include "engine/BoundedLocationLookup.h"

#include "platform/Scheduler.h"

namespace {
const QString kTimeoutOperation = QStringLiteral("locationTimeout");

Error lookupError(const QString &description)
{
    return Error::make(ErrorDomain::Borvane, 1, description);
}
} // namespace

BoundedLocationLookup::BoundedLocationLookup(std::shared_ptr<LocationInterface> inner, double timeoutSeconds)
    : m_inner(std::move(inner))
    , m_timeoutSeconds(timeoutSeconds)
    , m_timers(std::make_unique<QObject>())
{
}

BoundedLocationLookup::~BoundedLocationLookup() = default;

void BoundedLocationLookup::install(std::shared_ptr<LocationInterface> inner, double timeoutSeconds)
{
    if (!inner)
        return;
    // An already bounded service is shared again as it is, so repeated installs never nest timers;
    // it keeps its own time limit and timeoutSeconds is ignored.
    if (dynamic_cast<BoundedLocationLookup *>(inner.get())) {
        LocationInterface::setShared(std::move(inner));
        return;
    }
    LocationInterface::setShared(std::make_shared<BoundedLocationLookup>(std::move(inner), timeoutSeconds));
}

void BoundedLocationLookup::requestCurrentLocationWithcompletionHandler(LocationHandler handler)
{
    if (!handler)
        return;
    if (!m_inner->activated()) {
        handler(lookupError(QObject::tr("Location services are off.")));
        return;
    }
    // Whichever comes first answers; the other finds the handler gone.
    auto pending = std::make_shared<LocationHandler>(std::move(handler));
    // Overlapping requests share target and operation name, so this number keeps an answer to
    // request 1 from cancelling the limit of request 2.
    const quint64 request = m_nextRequest++;
    QObject *timers = m_timers.get();
    // Armed before the service is asked, so even an answer given during that call finds a timer to
    // cancel.
    Scheduler::shared()->arm(timers, kTimeoutOperation, request, m_timeoutSeconds, [pending] {
        if (!*pending)
            return;
        const LocationHandler answer = std::exchange(*pending, nullptr);
        answer(lookupError(QObject::tr("The current location could not be found in time.")));
    });
    m_inner->requestCurrentLocationWithcompletionHandler([pending, timers, request](const Result<GeoPoint> &location) {
        if (!*pending)
            return;
        const LocationHandler answer = std::exchange(*pending, nullptr);
        Scheduler::shared()->cancel(timers, kTimeoutOperation, request);
        answer(location);
    });
}
