#pragma once

#include <QtGlobal>

// What an extension asks of the queue that feeds it: store the extension list, and publish the
// queued reports now or after a delay. The counting engine installs itself; with none installed
// the calls do nothing.
class ExtensionQueueHost {
public:
    virtual ~ExtensionQueueHost() = default;

    static ExtensionQueueHost *shared() { return s_host; }
    static void setShared(ExtensionQueueHost *host) { s_host = host; }

    virtual void archiveExtensions() = 0;
    virtual void publish() = 0;
    virtual void armPublish(double delaySeconds) = 0;
    // Cancels a pending run armed by armPublish or by a new report.
    virtual void cancelPublish() = 0;
    // Takes a failed report out of the queue for good (Extension::EntryFailure::entry); one that
    // is being written stays. The queue is worked again at once.
    virtual void dropReport(quint64 entry) = 0;
    // The same for every waiting report of the extension that failed, or was held back, for
    // `cause` (an EntryFailure's error).
    virtual void dropReports(const QString &extensionID, const QString &cause) = 0;

private:
    static inline ExtensionQueueHost *s_host = nullptr;
};
