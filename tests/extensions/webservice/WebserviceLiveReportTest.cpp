/*
 * Runs the counting engine against a fake HTTP server and checks when a web-service extension
 * sends its reports, holds them back or sends them again. Each test starts and stops work-times
 * and moves the fixture's clock; the reports pass through the engine's queue to the server, where
 * the tests read the requests. The clock is driven by hand, but the answers come in through the
 * event loop, so their effects are awaited with QTRY macros. init() gives each test a new engine,
 * server and extension.
 */
#include "engine/CountController.h"
#include "engine/ExtensionQueue.h"
#include "extensions/webservice/ExtensionWebservice.h"
#include "model/TimeRecordMO.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"
#include "support/EngineTestFixture.h"
#include "support/FakeHttpServer.h"

#include <QTest>

// The web-service kind behind the counting engine's queue of live reports.
class WebserviceLiveReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Extension::registerStandardKinds(); }
    void init()
    {
        f = std::make_unique<EngineTestFixture>();
        m_server = std::make_unique<FakeHttpServer>();
        f->timeline(QStringLiteral("A"));
        UserDefaults::standardUserDefaults()->setInteger(0, DefaultsKeys::DetectIdle);
        UserDefaults::standardUserDefaults()->setBool(false, DefaultsKeys::CounterNotification);
        QVERIFY(f->save());
        auto extension = ExtensionWebservice::itemFromDictionary(QVariantMap {});
        extension->setLifeReporting(true);
        extension->setUrlTokenArray({ QVariant(m_server->url().toString() + u"/hook"_qs) });
        // Taken before the move below, which hands ownership to the engine; the pointer is good
        // for as long as the engine keeps the extension.
        m_extension = extension.get();
        f->engine()->addExtension(std::move(extension));
    }
    void cleanup()
    {
        // The engine goes first, so that it and its requests are gone by the time the server
        // closes.
        f.reset();
        m_server.reset();
    }

    void startIsReportedWhenAsked_data()
    {
        QTest::addColumn<bool>("onStart");
        QTest::addColumn<int>("requests");
        QTest::newRow("stop only") << false << 1;
        QTest::newRow("start and stop") << true << 2;
    }
    void startIsReportedWhenAsked()
    {
        QFETCH(bool, onStart);
        QFETCH(int, requests);
        m_extension->setRequestOnStart(onStart);
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        f->env().advance(1);
        // The start's request is answered before the clock moves on past its time limit.
        QTRY_VERIFY(engine->extensionQueue()->isEmpty());
        // The stop has not happened yet, so one request of the total is still to come: 0 here for
        // the first row, 1 for the second.
        QCOMPARE(m_server->requests().size(), requests - 1);
        f->env().advance(60);
        engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        f->env().advance(2.5);
        QTRY_COMPARE(m_server->requests().size(), requests);
        // The queue lets go of an entry once its request has been answered.
        QTRY_VERIFY(engine->extensionQueue()->isEmpty());
    }

    void reportsWaitWhileTheProblemStands()
    {
        m_server->setResponse([] {
            FakeHttpServer::Response response;
            response.status = 503;
            return response;
        }());
        CountController *engine = f->engine();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        f->env().advance(60);
        engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        f->env().advance(2.5);
        QTRY_VERIFY(m_extension->problem());
        // Waits until the refused entry is no longer marked as processing; before that, the passes
        // below would show nothing about retries, as the first attempt would still be running.
        QTRY_VERIFY(
            !engine->extensionQueue()->entries().isEmpty() && !engine->extensionQueue()->entries().first()->processing);
        for (int pass = 0; pass < 3; ++pass)
            f->env().advance(2);
        QCOMPARE(m_server->requests().size(), 1);

        m_server->setResponse({});
        // Applying an edit clears the problem and sends the waiting entry without any move of the
        // clock. The good answer has to be set first, or the second attempt would meet the 503
        // again.
        m_extension->setEditing(true);
        m_extension->applyChanges();
        QTRY_COMPARE(m_server->requests().size(), 2);
        QTRY_VERIFY(engine->extensionQueue()->isEmpty());
        QVERIFY(!m_extension->problem());
    }

    // Reports held back by a problem go out in queue order once it is cleared, each after the
    // answer to the one before.
    void heldBackReportsGoOutInQueueOrder()
    {
        m_extension->setRequestMethode(ExtensionWebservice::Get);
        m_extension->setParameterTokenArray(
            { u"title="_qs, TokenDictionary { { TokenKeys::Placeholder, u"title"_qs } } });
        // Set before the first stop, so that the four reports gather in the queue instead of going
        // out one by one as they are made.
        m_extension->setProblem(true);
        CountController *engine = f->engine();
        for (const QString &title : { u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs }) {
            TimeRecordMO *record = engine->startWithItem(nullptr);
            record->setTitle(title);
            f->env().advance(60);
            engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        }
        f->env().advance(2.5);
        QCOMPARE(engine->extensionQueue()->entries().size(), 4);
        QList<int> inFlight;
        // Runs as each request arrives and counts the entries marked as processing at that moment.
        // Four times 1 means that no second report was under way while one waited for its answer.
        m_server->setResponder([&](const FakeHttpServer::Request &) {
            int writing = 0;
            for (const ExtensionQueue::EntryPointer &entry : engine->extensionQueue()->entries())
                writing += entry->processing ? 1 : 0;
            inFlight.append(writing);
            return FakeHttpServer::Response {};
        });
        m_extension->setEditing(true);
        m_extension->applyChanges();
        // The next report goes out once the answer to the one before has come.
        QTRY_VERIFY((f->env().advance(0), engine->extensionQueue()->isEmpty()));
        QStringList order;
        // Cuts the title out of the request target: the 6 skips "title=", so "/hook?title=one"
        // gives "one".
        for (const FakeHttpServer::Request &request : m_server->requests())
            order.append(QString::fromLatin1(request.target.mid(request.target.indexOf("title=") + 6)));
        QCOMPARE(order, (QStringList { u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs }));
        QCOMPARE(inFlight, (QList<int> { 1, 1, 1, 1 }));
    }

    // A report whose answer had not come when the program ended is sent again after the
    // relaunch: the receiver may get it twice, and tells it by the work-time's UUID.
    void reportInFlightAtACrashIsSentAgain()
    {
        m_extension->setRequestMethode(ExtensionWebservice::Get);
        m_extension->setParameterTokenArray({ u"id="_qs, TokenDictionary { { TokenKeys::Placeholder, u"buid"_qs } } });
        FakeHttpServer::Response silent;
        silent.hang = true;
        m_server->setResponse(silent);
        const QString extensionID = m_extension->internalUUID();
        CountController *engine = f->engine();
        // Stores the extension before the restart, so that the engine made afterwards can find it
        // again by its UUID.
        engine->archiveExtensions();
        TimeRecordMO *record = engine->startWithItem(nullptr);
        f->env().advance(60);
        engine->stopTimeRecord(record, TimeRecordMO::StopMode::User);
        const QString buid = record->buid();
        f->env().advance(2.5);
        QTRY_COMPARE(m_server->requests().size(), 1);
        QVERIFY(f->save());

        // Killed while the request waits for its answer.
        m_extension = nullptr;
        f->restart();
        m_server->setResponse({});
        engine = f->engine();
        QCOMPARE(engine->extensionQueue()->entries().size(), 1);
        QVERIFY(engine->extensionWithUUID(extensionID));
        f->env().advance(2.5);
        QTRY_COMPARE(m_server->requests().size(), 2);
        QTRY_VERIFY(engine->extensionQueue()->isEmpty());
        const QByteArray sent = "/hook?id=" + QUrl::toPercentEncoding(buid);
        QCOMPARE(m_server->requests().at(0).target, sent);
        QCOMPARE(m_server->requests().at(1).target, sent);
    }

private:
    std::unique_ptr<EngineTestFixture> f;
    std::unique_ptr<FakeHttpServer> m_server;
    ExtensionWebservice *m_extension = nullptr;
};

QTEST_GUILESS_MAIN(WebserviceLiveReportTest)
#include "WebserviceLiveReportTest.moc"
