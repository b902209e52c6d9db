#pragma once

#include "model/ExtensionInterface.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

class ExtensionIdentifierMO;
class ReportMO;
class TimeRecordMO;
struct ExtensionPublishEntry;

// The base of every extension: a target that work-times are passed on to (a file, a calendar,
// a web service, a script). Holds the settings and state flags every kind shares, and the
// round trip to and from the stored settings dictionary. The kinds register themselves by
// their class name, so the stored list can be rebuilt without knowing them here.
class Extension : public QObject, public ExtensionInterface {
    Q_OBJECT

public:
    // Keys of the stored settings dictionary.
    static inline const QString ExtensionClassKey = QStringLiteral("ExtensionClass");
    static inline const QString ExtensionTitleKey = QStringLiteral("ExtensionTitle");
    static inline const QString LifeReportingKey = QStringLiteral("LifeReporting");
    static inline const QString ShowInExportMenuKey = QStringLiteral("ShowInExportMenu");
    static inline const QString FlagAsBilledKey = QStringLiteral("FlagAsBilled");
    static inline const QString InternalUUIDKey = QStringLiteral("internalUUID");

    enum class WriteMode { Foreground, Background };
    Q_ENUM(WriteMode)

    // A queued report of this extension that failed on its own and waits to be tried again:
    // the queue's number for it, the work-time's title, why it failed, and how many waiting
    // reports are held for that same cause (it among them).
    struct EntryFailure {
        quint64 entry = 0;
        QString timeRecordTitle;
        QString error;
        int sameCause = 1;
        friend bool operator==(const EntryFailure &, const EntryFailure &) = default;
    };

    // Called exactly once with the outcome of a write.
    using CompletionHandler = std::function<void(bool success)>;

    // Live reports the queue hands over together: each item is answered once, by its own
    // handler, in any order.
    struct ReportBatch {
        struct Item {
            TimeRecordMO *record = nullptr;
            std::shared_ptr<const ExtensionPublishEntry> entry;
            CompletionHandler completionHandler;
        };
        QList<Item> items;
        // Stores the progress of several items (by their index in `items`) durably in one go,
        // and answers why it could not; a writer that cannot note its progress must not write.
        std::function<Result<void>(const QList<std::pair<qsizetype, QVariantMap>> &progress)> recordProgress;
    };
    using Factory = std::function<std::unique_ptr<Extension>()>;

    explicit Extension(QObject *parent = nullptr);
    ~Extension() override;

    // The name of the kind, stored as "ExtensionClass".
    virtual QString extensionClass() const = 0;

    bool lifeReporting() const { return m_lifeReporting; }
    void setLifeReporting(bool on);
    bool showInExportMenu() const { return m_showInExportMenu; }
    void setShowInExportMenu(bool on);
    bool flagAsBilled() const { return m_flagAsBilled; }
    void setFlagAsBilled(bool on);

    bool problem() const { return m_problem; }
    void setProblem(bool problem);
    QString problemText() const { return m_problemText; }
    void setProblemText(const QString &text);
    bool editing() const { return m_editing; }
    void setEditing(bool editing);

    // The queued reports that failed on their own, oldest first, and how many reports wait after
    // a try that did not write them (those that failed, and those held back with them); kept by
    // the queue. The count is at least the number of failures.
    QList<EntryFailure> entryFailures() const { return m_entryFailures; }
    int waitingReports() const { return m_waitingReports; }
    void setEntryFailures(const QList<EntryFailure> &failures, int waitingReports = 0);
    // Whether the user is shown a problem: the extension's own, or reports that failed.
    bool showsProblem() const { return m_problem || !m_entryFailures.isEmpty(); }
    // The problem as one text (a tool tip): the extension's own, else the oldest failed
    // report's with how many more wait; empty without a problem.
    QString problemSummary() const;
    // How many reports wait after a try, as one text; empty when none does.
    QString waitingSummary() const;

    // The stored title, or the kind's default title when none is stored.
    QString extensionTitle() const;
    void setExtensionTitle(const QString &title);

    // Made on first read and stored with the settings.
    QString internalUUID() const;
    // An empty identity makes a new one on the next read.
    void setInternalUUID(const QString &uuid);

    // The image name the editor's list shows: editing over a shown problem over live reporting;
    // empty for none.
    QString statusIcon() const;
    virtual QString extensionIcon() const;

    // The dictionary last read or written; what revertChanges returns to.
    QVariantMap revertExtensionDict() const { return m_revertExtensionDict; }
    void setRevertExtensionDict(const QVariantMap &dictionary) { m_revertExtensionDict = dictionary; }

    // Whether a live extension also reports the start of a work-time.
    virtual bool writeOnStart() const { return false; }
    // Asked by the engine; drives nothing yet.
    virtual bool writeUpdates() const { return false; }
    // Whether the queue sends this extension one report at a time, each after the answer to the
    // one before, in queue order.
    virtual bool writesOneAtATime() const { return false; }
    // Whether the extension can write the grouped rows of a report.
    virtual bool supportsGrouping() const { return false; }
    // The rows the editor's settings table shows: {"label", "fieldBinding", "cellID",
    // "defaultHeight", "buttonTitle"}; none in the base.
    virtual QVariantList parameterArray() const { return {}; }

    // Reports one work-time; `entry` says whether it started or stopped. The base writes nothing:
    // true while not live, false while edited, true otherwise. A failure also sets the problem
    // flag and text.
    virtual void writeCounterItem(
        TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler);
    // Reports the queue's items in the background. The base writes them one by one through
    // writeCounterItem, and answers those left false once the program is asked to quit; a kind
    // that writes many reports at less than their single cost (one file for many lines, one
    // note of progress for all) writes them together.
    virtual void writeCounterItemBatch(const ReportBatch &batch);
    // Writes the report's result rows; false without writing while edited or with a problem.
    // The base writes nothing and answers false, with a problem text that says so.
    virtual void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler);

    void updateItemWithIdentifier(ExtensionIdentifierMO *link) override;
    void removeItemWithIdentifier(ExtensionIdentifierMO *link) override;
    void restoreItemWithIdentifier(ExtensionIdentifierMO *link) override;

    // The settings as a property-list dictionary naming the kind and the title.
    virtual QVariantMap convertToDictionary() const;
    // Fills the settings from `dictionary` (the title is left alone) and keeps it for revert.
    void initializeExtensionWithDict(const QVariantMap &dictionary);

    // A copy with the same settings, a new identity and a "(copy) n" title counted against
    // `existingTitles` (the list the copy is going to join).
    std::unique_ptr<Extension> duplicate(const QStringList &existingTitles) const;
    static QString duplicateTitle(const QString &title, const QStringList &existingTitles);

    // The user ended editing: the list is stored and the queue worked, again 2 s later when a
    // problem was pending.
    void applyChanges();

    // An extension of the kind the dictionary names, with its settings; null for an unknown kind.
    static std::unique_ptr<Extension> itemFromDictionary(const QVariantMap &dictionary);
    static void registerKind(const QString &extensionClass, Factory factory);
    static void unregisterKind(const QString &extensionClass);
    // The extension a fresh installation starts with; null while no kind offers one.
    static std::unique_ptr<Extension> defaultExtension();
    static void setDefaultExtensionFactory(Factory factory);
    // Registers the kinds this program ships and makes the CSV kind's template the extension of
    // a fresh installation. Called once at start-up.
    static void registerStandardKinds();

    static constexpr double ProblemRetryDelaySeconds = 2.0;

Q_SIGNALS:
    void settingsChanged();
    void statusIconChanged();
    // The problem flag or its text changed.
    void problemChanged(bool problem);
    void editingChanged(bool editing);
    void entryFailuresChanged();

protected:
    // Stores one setting of the kind and tells the editor and the list.
    template <typename T, typename V> void setSetting(T &member, V &&value)
    {
        member = std::forward<V>(value);
        Q_EMIT settingsChanged();
    }

    // A failure of the extension as a whole (no folder, a server that fails, a missing script):
    // sets `problem`, which holds every write back until the user applies an edit.
    void failExtension(const QString &text, const CompletionHandler &completionHandler);
    // A failure of this one work-time (a refused name, an unencodable character, a write that
    // failed): the entry keeps the error and stays queued, and the extension goes on writing
    // the others.
    void failEntry(const ExtensionPublishEntry &entry, const QString &text, const CompletionHandler &completionHandler);

    // The queue could not note the progress of a write that cannot be taken back: nothing is
    // written, and the extension stops until the user applies an edit.
    void failProgress(const Error &error, const CompletionHandler &completionHandler);

    // Tells the user that a report export the user asked for failed, and why (`text`: which
    // file or item, and the cause), without waiting for an answer.
    void tellExportFailure(const QString &text) const;

    // The target cannot take writes now (a full disk, say): the rest of the queue's pass that is
    // writing `entry` waits for the next pass without being tried.
    void holdBackPass(const ExtensionPublishEntry &entry);
    bool isPassHeldBack(const ExtensionPublishEntry &entry) const;

    // The settings dictionary `written` (what convertToDictionary() made of the settings), with
    // what this program could not read put back as it was stored: keys it does not know, and
    // values of another type whose setting is unchanged since it was read.
    QVariantMap keptAsStored(QVariantMap written) const;
    // A stored token array; anything but a list (a damaged or hand-made entry) reads as none.
    static QVariantList tokenArrayFromValue(const QVariant &value);

    // The kind's title when none is stored.
    virtual QString defaultTitle() const;
    // Reads the kind's own settings; the base reads the shared ones.
    virtual void readDictionary(const QVariantMap &dictionary);

    // The settings dictionary of a template shipped in the program's resources; empty when the
    // template is missing or unreadable.
    static QVariantMap templateDictionary(const QString &resource);
    // The work-times among the report's result rows, in the report's order.
    static QList<TimeRecordMO *> timeRecordsOfReport(ReportMO *report);

private:
    bool m_lifeReporting = false;
    bool m_showInExportMenu = true;
    bool m_flagAsBilled = false;
    bool m_problem = false;
    bool m_editing = false;
    QString m_problemText;
    QList<EntryFailure> m_entryFailures;
    int m_waitingReports = 0;
    quint64 m_heldBackPass = 0;
    QString m_extensionTitle;
    mutable QString m_internalUUID;
    QVariantMap m_revertExtensionDict;
    // The dictionary the settings were last read from, and what they were written as right
    // after, to tell what the user changed since from what the program could not read.
    QVariantMap m_readDictionary;
    QVariantMap m_readProjection;
};
