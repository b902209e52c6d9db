/*
 * Drives script extensions through the counting engine's queue and checks what becomes of queued
 * reports when the program restarts or the script fails. Starting and stopping a work-time queues
 * reports, advancing the fixture's clock sends them, and the script then runs in real time and
 * logs to "calls". The extensions made here are given no runner, so init() has to put a shared one
 * on the temporary folder first. A report leaves the queue once the script has answered it with
 * ok.
 */
#include "engine/CountController.h"
#include "engine/ExtensionQueue.h"
#include "extensions/script/ExtensionScript.h"
#include "extensions/script/ScriptRunner.h"
#include "model/TimeRecordMO.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "support/EngineTestFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The script kind behind the counting engine's queue of live reports.
class ScriptLiveReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Once is enough for the whole run; after a relaunch the engine needs the registered kinds to
    // rebuild its saved extensions.
    void initTestCase() { Extension::registerStandardKinds(); }
    void init()
    {
        f = std::make_unique<EngineTestFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        ScriptRunner::setShared(std::make_unique<ScriptRunner>(m_folder->path()));
        // Notes each call, then answers once the file "hold" is gone.
        QFile script(m_folder->filePath(u"log.sh"_qs));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The call is logged before the wait, so a test can see that it has begun while its answer
        // is still held back.
        script.write("#!/bin/sh\necho \"$1 $2\" >> calls\nwhile [ -e hold ]; do sleep 0.05; done\necho ok\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f->timeline(QStringLiteral("A"));
        UserDefaults::standardUserDefaults()->setInteger(0, DefaultsKeys::DetectIdle);
        UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::CounterNotification);
        QVERIFY(f->save());
    }
    void cleanup()
    {
        // The fixture goes first, since its engine holds extensions that use the shared runner.
        // The folder goes last, when nothing can run in it any more.
        f.reset();
        ScriptRunner::setShared(nullptr);
        m_folder.reset();
    }

    // A call whose answer had not come when the program ended is made again after the relaunch:
    // the script may get the report twice, and tells it by the work-time's UUID.
    void callInFlightAtACrashIsMadeAgain()
    {
        auto extension = ExtensionScript::itemFromDictionary(QVariantMap {});
        extension->setLifeReporting(true);
        extension->setScriptName(u"log.sh"_qs);
        extension->setParameterTokenArray({ TokenDictionary { { TokenKeys::Placeholder, u"buid"_qs } } });
        // Kept now, because the extension moves into the engine and has to be found again by this
        // ID after the restart.
        const QString extensionID = extension->internalUUID();
        CountController *engine = f->engine();
        engine->addExtension(std::move(extension));
        // Writes the extensions out, so that the relaunched engine finds this one again.
        engine->archiveExtensions();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        const QString buid = record->buid();
        const QByteArray start = "record_start " + buid.toUtf8() + '\n';
        const QByteArray end = "record_end " + buid.toUtf8() + '\n';
        f->env().advance(0.5);
        // Waits for two clocks: the script ends in real time, and advance(0) on every try lets the
        // queue go on without moving the fixture's time.
        QTRY_VERIFY((f->env().advance(0), engine->extensionQueue()->isEmpty()));
        QCOMPARE(calls(), start);
        // Created after the start report has been answered, so that just the end report gets
        // stuck.
        QFile hold(m_folder->filePath(u"hold"_qs));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        QVERIFY(f->save());
        f->env().advance(2.5);
        // The second line proves that the script was called, while "hold" keeps it from answering.
        QTRY_COMPARE(calls(), start + end);

        // Killed while the script is still at work: it goes with the program.
        f->restart();
        // The new runner is in place before "hold" is removed. The other way round, the old call
        // might still answer ok and there would be nothing to repeat.
        ScriptRunner::setShared(std::make_unique<ScriptRunner>(m_folder->path()));
        QVERIFY(hold.remove());
        // The old pointer belongs to the engine from before the restart.
        engine = f->engine();
        // The answered start report is gone from the queue, and the end report without an answer
        // was kept.
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        QVERIFY(engine->extensionWithUUID(extensionID));
        f->env().advance(2.5);
        QTRY_VERIFY((f->env().advance(0), engine->extensionQueue()->isEmpty()));
        QCOMPARE(calls(), start + end + end);
    }

    // An answer that stops the extension (the script is broken) leaves the reports queued
    // behind it unsent: the script is not run once more for each of them.
    void reportsBehindAnAnswerThatStopsTheExtensionAreNotSent()
    {
        QFile script(m_folder->filePath(u"broken.sh"_qs));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1 $2\" >> calls\necho nope\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto made = ExtensionScript::itemFromDictionary(QVariantMap {});
        made->setLifeReporting(true);
        made->setScriptName(u"broken.sh"_qs);
        made->setParameterTokenArray({ TokenDictionary { { TokenKeys::Placeholder, u"title"_qs } } });
        // A plain pointer for the checks below; the engine owns the extension from the next call
        // on.
        Extension *extension = made.get();
        CountController *engine = f->engine();
        engine->addExtension(std::move(made));
        // The clock stands still in this loop, so nothing is sent yet: three records with a start
        // and a stop each make 6 entries.
        for (const QString &title : { u"A"_qs, u"B"_qs, u"C"_qs }) {
            TimeRecordMO *record = engine->startWithItem(nullptr);
            // Set after the start was queued, yet the log reads "record_start A": the text is made
            // when the report is sent, not when it is queued.
            record->setTitle(title);
            engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        }
        const qsizetype queued = engine->extensionQueue()->entries().size();
        QCOMPARE(queued, 6);
        f->env().advance(2.5);
        QTRY_VERIFY(extension->problem());
        // Besides the log, the runner itself must have no further call waiting.
        QVERIFY(!ScriptRunner::shared()->hasCallsForScript(u"broken.sh"_qs));
        QCOMPARE(calls(), QByteArray("record_start A\n"));
        // The failed report stays as well, so all 6 are still there to be sent later.
        QCOMPARE(engine->extensionQueue()->entries().size(), queued);
    }

private:
    QByteArray calls() const
    {
        QFile file(m_folder->filePath(u"calls"_qs));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<EngineTestFixture> f;
    std::unique_ptr<QTemporaryDir> m_folder;
};

QTEST_GUILESS_MAIN(ScriptLiveReportTest)
#include "ScriptLiveReportTest.moc"
