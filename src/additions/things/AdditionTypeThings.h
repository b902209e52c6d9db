#pragma once

#include "additions/AdditionType.h"
#include "additions/things/ThingsScriptCalls.h"
#include "model/ThingsSourceInterface.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class ThingsItem;

// The to-do source: the open to-dos of the lists and projects the user chose in the to-do
// manager, reached only through the bridge script "AdditionScriptThings.scpt" of the scripts
// folder. It is functional while the bridge is there (copied from the application when
// missing) and the to-do manager's command is on PATH; otherwise it switches itself off.
// Every handler call runs through the program's script runner (ThingsScriptCalls): one call
// at a time, in order, each with a time limit, each answered once.
class AdditionTypeThings final : public AdditionType, public ThingsSourceInterface {
    Q_OBJECT

public:
    static inline const QString ScriptFileName = QStringLiteral("AdditionScriptThings.scpt");
    static inline const QString ScriptResource = QStringLiteral(":/scripts/AdditionScriptThings.scpt");
    static inline const QString ToDoCommand = QStringLiteral("task");
    static constexpr double RefreshIntervalSeconds = 2.0;
    static constexpr double StartRefreshDelaySeconds = 1.0;
    static constexpr double ItemReadTimeLimitSeconds = 10.0;
    static constexpr double CallTimeLimitSeconds = 30.0;
    static constexpr qint64 AnswerLimitBytes = 8 * 1024 * 1024;
    // A rename or notes typed in an inspector reach the to-do manager once the typing has paused
    // this long, as the text then stands: one change there per edit, not one per key.
    static constexpr double EditDelaySeconds = 0.5;
    // How long the quit waits for the edits it sends.
    static constexpr double QuitEditWaitSeconds = 2.0;

    // A list or project of the to-do manager as the settings show it.
    struct ListEntry {
        QString entryName;
        QString entryIdent;
        bool listed = false;
        friend bool operator==(const ListEntry &, const ListEntry &) = default;
    };
    struct ListGroup {
        QString groupName;
        QList<ListEntry> entries;
        friend bool operator==(const ListGroup &, const ListGroup &) = default;
    };
    using RecordsHandler = std::function<void(const QList<QVariantMap> &records)>;
    enum class Refresh { No, Yes };

    // Null `calls` takes the installed ThingsScriptCalls. Reads the settings.
    explicit AdditionTypeThings(std::shared_ptr<ThingsScriptCalls> calls = nullptr);
    ~AdditionTypeThings() override;

    // Made on first use, and installed as the to-do records' source.
    static AdditionTypeThings *sharedAdditionType();
    static void setSharedAdditionType(std::shared_ptr<AdditionTypeThings> source);

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionThingsIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionThingsViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeThingsSettings"); }
    // True while the bridge script and the to-do command are there; switches the source off
    // (and stores that) when they are not.
    bool functional() const override;
    // A change stores the settings and starts a refresh.
    void setActivated(bool activated) override;

    bool listAllToDo() const { return m_listAllToDo; }
    void setListAllToDo(bool listAll) { m_listAllToDo = listAll; }
    std::optional<QStringList> activeThingsListsSources() const { return m_activeThingsListsSources; }
    void setActiveThingsListsSources(const std::optional<QStringList> &groups) { m_activeThingsListsSources = groups; }
    std::optional<QStringList> activeThingsLists() const { return m_activeThingsLists; }
    void setActiveThingsLists(const std::optional<QStringList> &idents) { m_activeThingsLists = idents; }

    QVariantMap convertToDictionary() const override;
    // Stores the settings, writes the defaults file, and on Refresh::Yes starts a refresh.
    void archiveAdditionTypeWithRefresh(Refresh refresh);

    // The current to-dos, owned by the source. Every read first sends requestToDos().
    QList<ThingsItem *> toDoSet();
    // Takes the item out of toDoSet (it is deleted later).
    void removeToDoItem(ThingsItem *item);
    void requestToDos() override;
    void refreshAll() { requestToDos(); }
    QDateTime lastRequest() const { return m_lastRequest; }

    // The five built-in lists, then the projects of the last refresh, by group.
    QList<ListGroup> listAndProjectSourceDictionary() const { return m_groups; }
    void refreshListsAndProjectsWithcompletionHandler(std::function<void()> handler);
    void updateToDoArrayForArray(const QList<QVariantMap> &records);

    // Rows of the settings pane ("cellIdent", "sectionTitle", "listed", "entryIdent",
    // "headerTitle", "entryName"); the single "noThingsCell" row when not functional.
    QList<QVariantMap> settingsDisplayArray();
    // The check box of a settings row changed: 0 all lists, 1 a group, 2 one list or project.
    // Stores the settings and starts a refresh.
    void setRowListed(int cellKind, const QString &entryIdent, bool listed);

    // Handler calls of the bridge.
    void getProjectsWithcompletionHandler(RecordsHandler handler);
    void getToDoItemsForGroupArrayCompletionHandler(const QStringList &identifiers, RecordsHandler handler);
    std::optional<QVariantMap> getItemWithEntryId(const QString &itemIdent) override;
    void requestItemWithEntryId(const QString &itemIdent, ItemHandler handler) override;
    void showItemWithEntryId(const QString &itemIdent);
    void completeItemWithEntryId(const QString &itemIdent);
    void updateItemNameForItemWithEntryId(const QString &name, const QString &itemIdent);
    void updateItemNotesForItemWithEntryId(const QString &notes, const QString &itemIdent);
    void showItem(const QVariantMap &record) override;
    void completeItem(const QVariantMap &record) override;
    // Stage the record's title or notes for EditDelaySeconds after the last such call.
    void updateTitleForItem(const QVariantMap &record) override;
    void updateNotesForItem(const QVariantMap &record) override;
    // Sends the staged edits now (before a completion, at the quit).
    void flushEdits();
    // Runs the event loop until the edits sent have been answered or `seconds` have passed.
    void waitForEdits(double seconds);

    // The records of a bridge answer: a JSON array of objects. Texts stay texts, numbers
    // become texts, ISO 8601 texts under keys ending in "Date" become dates (an unparsable
    // date leaves its key out), anything else is left out. Empty for anything but an array.
    static QList<QVariantMap> arrayForRecordResult(const QString &answer);
    // The bridge's path, copied from the application when missing; nothing when it cannot be
    // had or is not a regular executable of the scripts folder.
    std::optional<QString> thingsScript() const;

    ThingsScriptCalls *scriptCalls() const;

protected:
    void loadSettings() override;
    void initFromDictionary(const QVariantMap &dictionary) override;

private:
    // False when there is no bridge to call: the handler is then never called.
    bool callBridge(const QString &handlerName, const QVariantList &arguments, double timeLimitSeconds,
        ThingsScriptCalls::AnswerHandler handler);
    QStringList identifiersToRequest() const;
    // A to-do's title and notes as typed, staged or on their way to the to-do manager.
    struct Edit {
        std::optional<QString> name;
        std::optional<QString> notes;
    };
    void stageEdit(const QString &itemIdent, const Edit &edit);
    void sendEdit(const QString &handlerName, const QString &itemIdent, const QString &text);
    void editAnswered(const QString &itemIdent);
    // The record with the edits not yet answered put over what the to-do manager said.
    QVariantMap withEdits(QVariantMap record) const;

    std::shared_ptr<ThingsScriptCalls> m_calls;
    bool m_listAllToDo = true;
    std::optional<QStringList> m_activeThingsListsSources;
    std::optional<QStringList> m_activeThingsLists;
    QList<ListGroup> m_groups;
    QList<ThingsItem *> m_toDoSet;
    QDateTime m_lastRequest;
    // Staged edits, in the order of their first key.
    QList<std::pair<QString, Edit>> m_stagedEdits;
    // Edits sent and not yet answered, with the number of their calls out.
    struct SentEdit {
        Edit edit;
        int calls = 0;
    };
    QHash<QString, SentEdit> m_sentEdits;
    QEventLoop *m_editsWait = nullptr;
};
