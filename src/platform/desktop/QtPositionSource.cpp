#include "platform/desktop/QtPositionSource.h"

#include "platform/desktop/DesktopLog.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

namespace {

QGeoPositionInfoSource *configuredSource()
{
    const QString path = UserDefaults::standardUserDefaults()->stringForKey(QtPositionSource::NMEAFileKey);
    if (!path.isEmpty()) {
        // Played back at the pace of its time stamps, as a receiver would report them.
        auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
        auto *file = new QFile(path, nmea);
        if (file->open(QIODevice::ReadOnly)) {
            nmea->setDevice(file);
            return nmea;
        }
        qCWarning(lcDesktop) << "the NMEA position file cannot be read; using the system's source";
        delete nmea;
    }
    return QGeoPositionInfoSource::createDefaultSource(nullptr);
}

} // namespace

QtPositionSource::QtPositionSource(QObject *parent)
    : QtPositionSource(configuredSource(), parent)
{
}

QtPositionSource::QtPositionSource(QGeoPositionInfoSource *source, QObject *parent)
    : PositionSource(parent)
    , m_source(source)
{
    if (m_source)
        m_source->setParent(this);
    else
        qCDebug(lcDesktop) << "no position source: location services off";
    attach();
}

void QtPositionSource::attach()
{
    if (!m_source)
        return;
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!info.isValid() || !info.coordinate().isValid())
            return;
        Q_EMIT positionUpdated(GeoPoint { info.coordinate().latitude(), info.coordinate().longitude() });
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        qCDebug(lcDesktop) << "position source error" << error;
        Q_EMIT updateFailed(tr("The current location is not available."));
    });
}

void QtPositionSource::startUpdates()
{
    if (m_source)
        m_source->startUpdates();
}

void QtPositionSource::stopUpdates()
{
    if (m_source)
        m_source->stopUpdates();
}
