#pragma once

// What the program and its position module share: the module (vorlo-position, loaded by
// QtPositionSource when positions are first needed) reads fixes through Qt Positioning behind
// these classes, so that Qt's positioning library and its plug-ins (GeoClue's client among them)
// are not loaded at each start. Everything here is inline: the module uses none of the program's
// own symbols.

#include <QString>

// Told of fixes and failures, on the thread that made the feed.
class PositionFeedListener {
public:
    virtual void feedPositionUpdated(double latitude, double longitude) = 0;
    // `error` is Qt Positioning's error code, for the log.
    virtual void feedFailed(int error) = 0;

protected:
    ~PositionFeedListener() = default;
};

// A running or stopped source of fixes. Destroying it stops it and tells its listener nothing more.
class PositionFeed {
public:
    virtual ~PositionFeed() = default;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
};

// The module's one entry: a feed of the NMEA sentences in the file `nmeaFile` when it names a
// readable one, else of the system's default source, owned by the caller; nullptr when the system
// has none. `nmeaUnreadable` is set when a file was named but could not be opened.
#define VORLO_POSITION_FEED_ENTRY "vorlo_make_position_feed"
using PositionFeedFactory
    = PositionFeed *(*)(const QString &nmeaFile, PositionFeedListener *listener, bool *nmeaUnreadable);
