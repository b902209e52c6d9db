// The position module: fixes through Qt Positioning (see platform/desktop/PositionFeed.h).

#include "platform/desktop/PositionFeed.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <memory>

namespace {

// Passes fixes and errors from a Qt position source to the listener. It owns the source but only
// borrows the listener, which must live at least as long as the feed. The source must not be null,
// as the constructor uses it at once.
class GeoPositionFeed final : public PositionFeed {
public:
    GeoPositionFeed(std::unique_ptr<QGeoPositionInfoSource> source, PositionFeedListener *listener)
        : m_source(std::move(source))
    {
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, m_source.get(),
            [listener](const QGeoPositionInfo &info) {
                if (info.isValid() && info.coordinate().isValid())
                    listener->feedPositionUpdated(info.coordinate().latitude(), info.coordinate().longitude());
            });
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, m_source.get(),
            [listener](QGeoPositionInfoSource::Error error) { listener->feedFailed(int(error)); });
    }

    // The source and its connections go with the feed, so the listener hears nothing after.
    ~GeoPositionFeed() override = default;

    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
};

std::unique_ptr<QGeoPositionInfoSource> nmeaSource(const QString &path)
{
    // Played back at the pace of its time stamps, as a receiver would report them.
    auto nmea = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    // The source is the file's parent: the file stays open as long as the source reads it, and is
    // deleted with it on the early return.
    auto *file = new QFile(path, nmea.get());
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    nmea->setDevice(file);
    return nmea;
}

} // namespace

// C linkage keeps the symbol's name unmangled and the visibility exports it, so it can be looked
// up by name. The caller owns the feed returned.
extern "C" __attribute__((visibility("default"))) PositionFeed *vorlo_make_position_feed(
    const QString &nmeaFile, PositionFeedListener *listener, bool *nmeaUnreadable)
{
    std::unique_ptr<QGeoPositionInfoSource> source;
    if (!nmeaFile.isEmpty()) {
        source = nmeaSource(nmeaFile);
        // Only ever set to true, so the caller must start it at false. An unreadable file then
        // falls back to the default source below.
        if (!source && nmeaUnreadable)
            *nmeaUnreadable = true;
    }
    if (!source)
        source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    // createDefaultSource() returns null where the platform offers no source, and so does this
    // function.
    return source ? new GeoPositionFeed(std::move(source), listener) : nullptr;
}
