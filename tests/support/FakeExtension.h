#pragma once

#include "extensions/Extension.h"

#include <QList>
#include <QPointer>

class TimeRecordMO;
enum class ExtensionPublishMode;

// An extension whose writes the test scripts: each write is recorded and answered at once with
// success or failure, or held until the test answers it. Registered under its class name.
class FakeExtension final : public Extension {
    Q_OBJECT

public:
    static inline const QString ClassName = QStringLiteral("FakeExtension");
    // Fail: the extension fails as a whole; FailEntry: only the report at hand fails.
    enum class Answer { Succeed, Fail, FailEntry, Hold };

    struct Write {
        QPointer<TimeRecordMO> record;
        ExtensionPublishMode mode;
        WriteMode writeMode;
    };

    explicit FakeExtension(QObject *parent = nullptr)
        : Extension(parent)
    {
    }

    // Makes the kind known to Extension::itemFromDictionary while the guard lives.
    struct Registration {
        Registration();
        ~Registration();
    };

    QString extensionClass() const override { return ClassName; }
    bool writeOnStart() const override { return m_writeOnStart; }
    void setWriteOnStart(bool on) { m_writeOnStart = on; }
    bool writesOneAtATime() const override { return m_oneAtATime; }
    void setWritesOneAtATime(bool on) { m_oneAtATime = on; }
    void setAnswer(Answer answer) { m_answer = answer; }
    // Progress noted through the entry before each write, as a writer that cannot take a write
    // back does.
    void setProgressToRecord(const QVariantMap &progress) { m_progressToRecord = progress; }
    // Reports of work-times with this title fail alone, whatever the answer.
    void setFailingTitle(const QString &title) { m_failingTitle = title; }

    void writeCounterItem(TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode,
        CompletionHandler completionHandler) override;
    QVariantMap convertToDictionary() const override;

    QList<Write> writes;
    // Called at the start of every write, before it answers.
    std::function<void(TimeRecordMO *record)> onWrite;
    // Completion handlers of held writes, oldest first.
    QList<CompletionHandler> held;
    // Answers the oldest held write; false when none is held.
    bool answerHeld(bool success);

protected:
    QString defaultTitle() const override { return QStringLiteral("Fake"); }
    void readDictionary(const QVariantMap &dictionary) override;

private:
    bool m_writeOnStart = false;
    bool m_oneAtATime = false;
    Answer m_answer = Answer::Succeed;
    QVariantMap m_progressToRecord;
    QString m_failingTitle;
};
