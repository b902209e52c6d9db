#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class ManagedObjectModel;
class PersistentStoreCoordinator;

// A record class with a computed key and counters for its hooks.
class RecordObject : public ManagedObject {
    Q_OBJECT

public:
    int insertAwakes = 0;
    int fetchAwakes = 0;
    int willSaves = 0;
    QString stampOnSave; // written into "note" by willSave when set

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override { ++fetchAwakes; }
    void willSave() override;
    std::optional<QVariant> computedValue(const QString &key) const override;
    bool setComputedValue(const QString &key, const QVariant &value) override;
};

// A small model shaped like the application's: Timeline 1-n Record, Record n-m Addition (an
// abstract parent of Event and Place, with Journey under Place), Record n Keyword without
// inverse, Timeline n-1 Client.
namespace StoreTestModel {
std::shared_ptr<ManagedObjectModel> make(int version = 1);
QDateTime date(int day, int hour = 9);

// A temporary folder with a store path in it.
struct Folder {
    QTemporaryDir dir;
    QString storePath() const { return dir.filePath(QStringLiteral("Test.storedata")); }
};

std::unique_ptr<PersistentStoreCoordinator> open(const QString &path, int version = 1);
} // namespace StoreTestModel
