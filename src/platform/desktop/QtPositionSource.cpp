#include "platform/desktop/QtPositionSource.h"

#include "platform/desktop/DesktopLog.h"

#include <QGeoPositionInfoSource>

QtPositionSource::QtPositionSource(QObject *parent)
    : QtPositionSource(QGeoPositionInfoSource::createDefaultSource(nullptr), parent)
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
