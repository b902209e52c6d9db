#pragma once

#include "extensions/Extension.h"
#include "extensions/tokens/TimeRecordTokens.h"
#include "extensions/tokens/TokenKeys.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class ScriptRunner;
class TimeRecordMO;

// Passes work-times to a script of the user's: "record_start" when a work-time starts,
// "record_end" when it stops or is exported, with the argument text split at ";". The script
// confirms by printing "ok".
class ExtensionScript : public Extension {
    Q_OBJECT

public:
    static inline const QString ClassName = QStringLiteral("ExtensionScript");
    static inline const QString ScriptNameKey = QStringLiteral("ScriptName");
    static inline const QString ParameterKey = QStringLiteral("Parameter");
    static inline const QString RequestOnStartKey = QStringLiteral("RequestOnStart");

    static inline const QString RecordStartHandler = QStringLiteral("record_start");
    static inline const QString RecordEndHandler = QStringLiteral("record_end");

    // `runner` null: the shared one.
    explicit ExtensionScript(ScriptRunner *runner = nullptr, QObject *parent = nullptr);

    // A new extension filled from `dictionary`; without one every setting keeps its default.
    static std::unique_ptr<ExtensionScript> itemFromDictionary(const std::optional<QVariantMap> &dictionary);
    // The folder the scripts are taken from; empty when it cannot be had.
    static QString appScriptsDirectory();

    QString extensionClass() const override { return ClassName; }
    QString extensionIcon() const override { return QStringLiteral("extensionScript"); }
    bool writeOnStart() const override { return true; }
    bool writeUpdates() const override { return false; }
    // The calls of one script run one after another anyway: each report goes once the one
    // before has answered, so that none is sent to a script whose answer stopped the extension.
    bool writesOneAtATime() const override { return true; }
    bool supportsGrouping() const override { return false; }

    // A plain file name inside the scripts folder; empty for none.
    QString scriptName() const { return m_scriptName; }
    void setScriptName(const QString &name);
    TokenArray parameterTokenArray() const { return m_parameterTokenArray; }
    void setParameterTokenArray(const TokenArray &tokens);
    // Stored and read back only.
    bool requestOnStart() const { return m_requestOnStart; }
    void setRequestOnStart(bool on);

    QVariantList parameterArray() const override;

    // The arguments a rendered parameter array stands for: split at every ";" of the template's
    // own texts, nothing trimmed; a ";" in a value (a title, a note) stays inside its argument.
    static QStringList argumentsForSegments(const QList<TimeRecordTokens::Segment> &segments);

    // Calls the handler for `record`; answers when the script has answered or the call failed.
    void writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
        CompletionHandler completionHandler) override;
    // Calls "record_end" for each work-time row of the report, one after the other.
    void writeCounterItemsForReport(ReportMO *report, CompletionHandler completionHandler) override;
    // Writes the work-times one after the other, each after the answer to the one before; a
    // failure on the first stops the list. True when none failed.
    void exportManualWithItems(const QList<TimeRecordMO *> &items, CompletionHandler completionHandler);

    QVariantMap convertToDictionary() const override;

protected:
    QString defaultTitle() const override;
    void readDictionary(const QVariantMap &dictionary) override;

private:
    struct ExportRun;
    void exportNext(const std::shared_ptr<ExportRun> &run);
    void fail(const QString &text, const CompletionHandler &completionHandler);
    ScriptRunner *runner() const;

    QPointer<ScriptRunner> m_runner;
    QString m_scriptName;
    TokenArray m_parameterTokenArray;
    bool m_requestOnStart = false;
};
