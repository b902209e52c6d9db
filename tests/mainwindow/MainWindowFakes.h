#pragma once

#include "mainwindow/MainListPage.h"
#include "mainwindow/MainWindowServices.h"

#include <QStringList>

#include <functional>

// A list page that records what the window asks of it.
class FakeListPage : public MainListPage {
public:
    QWidget *view() override { return nullptr; }
    void setDisplayMode(ListDisplayMode mode) override
    {
        // The mode is stored before the callback runs, so a callback that reads the list back
        // already sees the new mode.
        listMode = mode;
        log << QStringLiteral("mode %1").arg(int(mode));
        if (modeChanged)
            modeChanged(mode);
    }
    void setSearchString(const QString &text) override { searchString = text; }
    bool selectNextRow(RowDirection direction) override
    {
        log << (direction == RowDirection::Up ? u"up"_qs : u"down"_qs);
        // False is the answer only for a step up from the first row; a step down succeeds even
        // with atFirstRow set.
        return !atFirstRow || direction == RowDirection::Down;
    }
    void selectListItem(const QVariant &record) override { log << u"select " + record.toString(); }
    ListSelection tableSelectedItem() const override { return selection; }
    void showInfo() override { log << u"info"_qs; }
    void display() override { log << u"display"_qs; }

    QStringList log;
    ListDisplayMode listMode = ListDisplayMode::Tracking;
    // A start value that differs from an empty search, so a test can tell "cleared by the window"
    // from "never set".
    QString searchString = u"unset"_qs;
    ListSelection selection;
    bool atFirstRow = false;
    // Runs when the window sets the list's mode (a list that resizes the window at once).
    std::function<void(ListDisplayMode)> modeChanged;
};

class FakeServices : public MainWindowServices {
public:
    std::optional<WorkTimeSummary> newestTimeRecord() const override { return newest; }
    void beginIdleResolveSheet(const QVariant &record) override { log << u"idle sheet " + record.toString(); }
    QList<TimelineEntry> timelines() const override { return entries; }
    // Kept so that a test can call it after changing entries; setting entries alone notifies
    // nobody.
    void setTimelinesChangedHandler(std::function<void()> handler) override { timelinesChanged = std::move(handler); }
    QVariant currentTimeline() const override { return current; }
    void setCurrentTimeline(const QVariant &timeline) override { current = timeline; }
    QList<TimelinePlaceEntry> placesInside(const QVariant &) const override { return places; }
    void setPlaceCurrentTimeline(const QVariant &place, const QString &buid) override
    {
        log << u"place " + place.toString() + u" " + buid;
    }

    std::optional<WorkTimeSummary> newest;
    QList<TimelineEntry> entries;
    std::function<void()> timelinesChanged;
    QList<TimelinePlaceEntry> places;
    QVariant current;
    QStringList log;
};
