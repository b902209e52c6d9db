#pragma once

#include "engine/CountController.h"
#include "support/FakeExtension.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSessionMonitor.h"
#include "support/FakeUserNotifications.h"
#include "support/ModelStoreFixture.h"

#include <memory>

class TimelineMO;
class TimeRecordMO;

// A store, the desktop fakes and the settings of the application, behind the shared counting
// engine made on first use of engine(). restart() plays a quit without the quit sequence (a
// crash) or, after applicationWillTerminate(), a clean quit; either way the next engine()
// launches on the same store and application folder.
class EngineTestFixture {
    // First: the fakes below read the manual clock it installs.
    ModelStoreFixture m_store;

public:
    EngineTestFixture();
    ~EngineTestFixture();
    EngineTestFixture(const EngineTestFixture &) = delete;
    EngineTestFixture &operator=(const EngineTestFixture &) = delete;

    ModelStoreFixture &store() { return m_store; }
    TestEnvironment &env() { return m_store.env(); }
    ManagedObjectContext *context() const { return m_store.context(); }
    CountController *engine();
    // Drops the engine and every object of the store's contexts, then opens the store again.
    void restart();

    // A live timeline with reminders on; the first made becomes the stored current one.
    TimelineMO *timeline(const QString &title, int displayPosition = 1);
    // A finished work-time on `timeline` from `start` for `seconds`, saved.
    TimeRecordMO *finished(TimelineMO *timeline, const QDateTime &start, double seconds);
    // Finds a work-time again by identity after a restart.
    TimeRecordMO *recordWithBuid(const QString &buid) const;
    QString applicationFolder() const;
    bool save() { return m_store.save(); }

    FakeIdleTimeSource idle;
    FakeSessionMonitor session;
    FakeUserNotifications notifications;

private:
    FakeExtension::Registration m_registration;
    bool m_hasEngine = false;
};
