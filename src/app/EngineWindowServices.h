#pragma once

#include "mainwindow/MainWindowServices.h"

#include <QMetaObject>

// The main window's records and engine operations in the running program: the main context's
// work-times and timelines, the counting engine's current timeline and the idle sheet on the shared main window.
class EngineWindowServices final : public MainWindowServices {
public:
    ~EngineWindowServices() override;

    std::optional<WorkTimeSummary> newestTimeRecord() const override;
    void beginIdleResolveSheet(const QVariant &record) override;
    QList<TimelineEntry> timelines() const override;
    void setTimelinesChangedHandler(std::function<void()> handler) override;
    QVariant currentTimeline() const override;
    void setCurrentTimeline(const QVariant &timeline) override;
    QList<TimelinePlaceEntry> placesInside(const QVariant &timeline) const override;
    void setPlaceCurrentTimeline(const QVariant &place, const QString &buid) override;

private:
    QMetaObject::Connection m_timelinesChanged;
};
