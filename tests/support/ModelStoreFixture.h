#pragma once

#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <memory>

class CoreDataController;
class ManagedObjectContext;

// One store in a temporary folder behind the shared store controller, with the manual clock
// and scheduler, in-memory user defaults and a recording error presenter. Make one in init().
class ModelStoreFixture
{
public:
    ModelStoreFixture();
    ~ModelStoreFixture();
    ModelStoreFixture(const ModelStoreFixture &) = delete;
    ModelStoreFixture &operator=(const ModelStoreFixture &) = delete;

    TestEnvironment &env() { return m_env; }
    RecordingErrorPresenter &presenter() { return *m_presenter; }
    QString folder() const { return m_dir.filePath(QStringLiteral("Vorlo")); }
    QString storePath() const;

    CoreDataController *controller() const { return m_controller; }
    ManagedObjectContext *context() const;
    // Saves the main context; fails the test through the returned flag.
    bool save();
    // Drops the controller (and every object of its contexts) and opens the same folder again,
    // as a restart of the program does.
    void restart();

private:
    TestEnvironment m_env;
    QTemporaryDir m_dir;
    RecordingErrorPresenter *m_presenter = nullptr;
    CoreDataController *m_controller = nullptr;
};
