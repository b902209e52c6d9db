#pragma once

#include "mainwindow/MainListPage.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One timeline as the timeline pop-up shows it.
struct TimelineEntry {
    QVariant timeline;
    QString buid;
    QString title;
    QColor color;
};

// A place of a timeline the user is inside now.
struct TimelinePlaceEntry {
    QVariant place;
    double radius = 0;
};

// The records and engine operations the main window uses, supplied by the model and the
// counting engine. Every operation runs on the main thread.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    virtual std::optional<WorkTimeSummary> newestTimeRecord() const = 0;
    // Begins the idle-resolution sheet for `record` on the main window.
    virtual void beginIdleResolveSheet(const QVariant &record) = 0;

    virtual QList<TimelineEntry> timelines() const = 0;
    // `handler` runs after timelines changed (added, removed, renamed, recoloured, archived),
    // once per batch of changes; an empty handler ends that.
    virtual void setTimelinesChangedHandler(std::function<void()> handler) = 0;
    virtual QVariant currentTimeline() const = 0;
    virtual void setCurrentTimeline(const QVariant &timeline) = 0;
    virtual QList<TimelinePlaceEntry> placesInside(const QVariant &timeline) const = 0;
    // Records `buid` as the place's own choice of timeline.
    virtual void setPlaceCurrentTimeline(const QVariant &place, const QString &buid) = 0;
};
