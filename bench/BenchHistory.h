#pragma once

#include <QDateTime>
#include <QStringList>

class ManagedObjectContext;

// Histories of work-times for the benchmarks.
namespace BenchHistory {

inline constexpr int TimelineCount = 30;
inline constexpr int Years = 5;

// Makes TimelineCount timelines in three currencies, saved; answers their buids.
QStringList makeTimelines(ManagedObjectContext *context);

// Adds the work-times numbered [first, last) of a history of `total` over the five years
// before `end`, newest first at an even density, so that a shorter history is the most recent
// part of the longer one. Saves in batches and drops the objects again so that memory stays flat.
void addHistory(ManagedObjectContext *context, const QStringList &timelineBuids, int first, int last, int total,
                const QDateTime &end);

// Fills a store in <base>/data with `count` work-times of the history above, ending now, and
// writes settings in <base>/config that skip the welcome: the folders a benchmark starts the
// program over (XDG_DATA_HOME and XDG_CONFIG_HOME).
bool prepareProgramFolders(const QString &base, int count);

// Takes the shared instances down in reverse order while the application object still exists,
// so that nothing of them runs at static destruction.
void tearDownShared();
struct SharedTearDown {
    SharedTearDown() = default;
    SharedTearDown(const SharedTearDown &) = delete;
    SharedTearDown &operator=(const SharedTearDown &) = delete;
    ~SharedTearDown() { tearDownShared(); }
};

} // namespace BenchHistory
