/*
 * Plays an extension whose writes end as the test has set. writeCounterItem() logs the write, runs
 * the hook, then tries the progress note, the failing title and the general answer in that order;
 * the first that applies settles the completion handler or puts it in the held list for
 * answerHeld().
 */
#include "support/FakeExtension.h"

#include "extensions/ExtensionPublishEntry.h"
#include "model/TimeRecordMO.h"

namespace {
const QString kWriteOnStartKey = QStringLiteral("WriteOnStart");
}

FakeExtension::Registration::Registration()
{
    Extension::registerKind(ClassName, [] { return std::make_unique<FakeExtension>(); });
}

FakeExtension::Registration::~Registration()
{
    Extension::unregisterKind(ClassName);
    // Also clears the default factory, so one set during a test does not reach the next.
    Extension::setDefaultExtensionFactory(nullptr);
}

void FakeExtension::writeCounterItem(
    TimeRecordMO *record, const ExtensionPublishEntry &entry, WriteMode mode, CompletionHandler completionHandler)
{
    writes.append({ record, entry.mode, mode });
    // Runs before the settings are read, so the hook can still change how this very write is
    // answered.
    if (onWrite)
        onWrite(record);
    if (!m_progressToRecord.isEmpty() && entry.recordProgress && !entry.recordProgress(m_progressToRecord)) {
        failExtension(QStringLiteral("progress not noted"), completionHandler);
        return;
    }
    // Checked ahead of m_answer, so a matching title fails even when other writes are held.
    if (!m_failingTitle.isEmpty() && record && record->title() == m_failingTitle) {
        failEntry(entry, QStringLiteral("this one failed"), completionHandler);
        return;
    }
    switch (m_answer) {
    case Answer::Succeed:
        completionHandler(true);
        break;
    case Answer::Fail:
        setProblem(true);
        setProblemText(QStringLiteral("failed"));
        completionHandler(false);
        break;
    case Answer::FailEntry:
        failEntry(entry, QStringLiteral("this one failed"), completionHandler);
        break;
    case Answer::Hold:
        held.append(std::move(completionHandler));
        break;
    }
}

bool FakeExtension::answerHeld(bool success)
{
    if (held.isEmpty())
        return false;
    // Taken off the list before it runs, because completing one write may start another that
    // appends to the list.
    const CompletionHandler handler = held.takeFirst();
    handler(success);
    return true;
}

QVariantMap FakeExtension::convertToDictionary() const
{
    QVariantMap dictionary = Extension::convertToDictionary();
    dictionary.insert(kWriteOnStartKey, m_writeOnStart);
    return dictionary;
}

void FakeExtension::readDictionary(const QVariantMap &dictionary)
{
    Extension::readDictionary(dictionary);
    // A missing key reads as false. The other scripted settings are not stored, so an extension
    // rebuilt from a dictionary starts with Answer::Succeed.
    m_writeOnStart = dictionary.value(kWriteOnStartKey).toBool();
}
