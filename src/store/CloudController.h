#pragma once

#include <QObject>
#include <QUrl>

class ManagedObject;

// The record sync. It stays switched off on this system: there is no container, and handing a
// record over only saves the record's own context.
class CloudController : public QObject
{
    Q_OBJECT

public:
    static CloudController *sharedCloudController();
    // Takes the shared one down (at quit, while the application exists).
    static void releaseSharedCloudController();

    bool syncEnabeled() const { return false; }
    QUrl ubiquityContainer() const { return {}; }

    void applicationDidBecomeActive() {}
    void matchUpdatePagageForEntity(ManagedObject *object);

private:
    CloudController() = default;
};
