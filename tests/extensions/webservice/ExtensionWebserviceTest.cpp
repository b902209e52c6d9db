/*
 * Runs the webservice extension against a local HTTP server and checks what it sends, how it
 * judges the answer and when it refuses to send. A test makes a record with record() and hands it
 * to write(), the extension fills its URL and parameter templates from it, and the callback
 * appends the outcome to a list called answers. Requests finish later through the event loop, so
 * most tests wait with QTRY_COMPARE and then look at problem(), problemText() and the requests the
 * server has seen. Where a plain QCOMPARE follows the call, the outcome must be there before the
 * call returns. init() builds a new store, server and extension for each test row, so a problem
 * left by one row can't hold back the next.
 */
#include "extensions/webservice/ExtensionWebservice.h"
#include "extensions/ExtensionPublishEntry.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/FakeHttpServer.h"
#include "support/ModelStoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {

TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder } };
}

// With hang set, the request arrives but gets no response, which silentServerTimesOut needs.
FakeHttpServer::Response answer(int status, bool hang = false)
{
    FakeHttpServer::Response response;
    response.status = status;
    response.hang = hang;
    return response;
}

} // namespace

class ExtensionWebserviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Extension::registerStandardKinds(); }
    // Runs before each data row, not just once per test function. The server has to exist before
    // its address goes into the URL template. Life reporting is switched on because write() would
    // otherwise report success without sending anything, as stateGatesWrites shows.
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_server = std::make_unique<FakeHttpServer>();
        m_extension = ExtensionWebservice::itemFromDictionary(QVariantMap {});
        m_extension->setLifeReporting(true);
        m_extension->setUrlTokenArray({ QVariant(m_server->url().toString() + u"/hook"_qs) });
        // The last piece is template text that is escaped already, with "%2F" and a "+" meant as
        // form syntax. It must go out unchanged while the title in the middle is escaped.
        m_extension->setParameterTokenArray({ u"title="_qs, token(u"title"_qs), u"&x=%2F+1"_qs });
    }
    // The extension goes first, so that it never outlives the server and the store it works with.
    void cleanup()
    {
        m_extension.reset();
        m_server.reset();
        m_store.reset();
    }

    // A percent sign is kept only when two hex digits follow it; any other becomes %25. In "5% and
    // %zz%" none of the three starts a valid escape, so all are escaped, while "a%20b%2F" passes
    // through unchanged. Characters that structure a URL or form, such as "&", "=", "+" and "?",
    // are left alone, so this function by itself can't protect a value that contains them.
    void textIsEscapedOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("blank") << u"a b"_qs << u"a%20b"_qs;
        QTest::newRow("escaped already") << u"a%20b%2F"_qs << u"a%20b%2F"_qs;
        QTest::newRow("a percent sign of its own") << u"5% and %zz%"_qs << u"5%25%20and%20%25zz%25"_qs;
        QTest::newRow("plus and syntax") << u"http://h/p?a=1+2&b=c;d@e"_qs << u"http://h/p?a=1+2&b=c;d@e"_qs;
        QTest::newRow("non-ascii as utf-8") << u"\u00e4\u20ac"_qs << u"%C3%A4%E2%82%AC"_qs;
        // "#" has to be escaped although it is URL syntax, since everything after it would count
        // as a fragment and never reach the server.
        QTest::newRow("fragment, quotes, brackets")
            << u"#\"<>[]{}|\\^`"_qs << u"%23%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"_qs;
        QTest::newRow("line break") << u"a\nb"_qs << u"a%0Ab"_qs;
    }
    void textIsEscapedOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(ExtensionWebservice::escapedURLText(text), escaped);
    }

    void requestIsSentAsConfigured_data()
    {
        QTest::addColumn<int>("methode");
        QTest::addColumn<QVariantList>("parameter");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QVariantList fields { u"title="_qs, token(u"title"_qs), u"&x=%2F+1"_qs };
        QTest::newRow("get") << int(ExtensionWebservice::Get) << fields << QByteArray("GET")
                             << QByteArray("/hook?title=A%20b%C3%A4&x=%2F+1") << QByteArray() << QByteArray();
        // The question mark is added for GET even when there are no parameters.
        QTest::newRow("get without parameters") << int(ExtensionWebservice::Get) << QVariantList {} << QByteArray("GET")
                                                << QByteArray("/hook?") << QByteArray() << QByteArray();
        // For POST the target stays bare, and the same text that GET puts after the question mark
        // travels in the body.
        QTest::newRow("post") << int(ExtensionWebservice::Post) << fields << QByteArray("POST") << QByteArray("/hook")
                              << QByteArray("application/x-www-form-urlencoded")
                              << QByteArray("title=A%20b%C3%A4&x=%2F+1");
    }
    void requestIsSentAsConfigured()
    {
        QFETCH(int, methode);
        QFETCH(QVariantList, parameter);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        m_extension->setRequestMethode(methode);
        m_extension->setParameterTokenArray(parameter);
        QList<bool> answers;
        write(record(u"A b\u00e4"_qs), answers);
        QTRY_COMPARE(answers, QList<bool> { true });
        QVERIFY(!m_extension->problem());

        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request &request = m_server->requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.headers.value("user-agent"), QByteArray("NetOperation"));
        QCOMPARE(request.headers.value("content-type"), contentType);
        // The default of "0" lets a GET request without this header pass. For the POST row the
        // expected length is 25, counted after escaping: "ä" alone takes six bytes as %C3%A4.
        QCOMPARE(request.headers.value("content-length", "0"), QByteArray::number(body.size()));
        // The fake server does not keep bodies; the prepared request shows what was sent.
        const auto prepared = ExtensionWebservice::prepareRequest(
            m_server->url().toString() + u"/hook"_qs, u"title=A b\u00e4&x=%2F+1"_qs, methode);
        QVERIFY(prepared);
        if (methode == ExtensionWebservice::Post)
            QCOMPARE(prepared->body, body);
    }

    // Status 200 is what the extension accepts; 201 and 204 are problems too, although HTTP counts
    // them as success. The problem text is the standard phrase for the status in lower case.
    void failureSetsProblemAndHoldsLaterWrites_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("problemText");
        QTest::newRow("created") << 201 << u"created"_qs;
        QTest::newRow("no content") << 204 << u"no content"_qs;
        QTest::newRow("server error") << 500 << u"internal server error"_qs;
    }
    void failureSetsProblemAndHoldsLaterWrites()
    {
        QFETCH(int, status);
        QFETCH(QString, problemText);
        m_server->setResponse(answer(status));
        QList<bool> answers;
        TimeRecordMO *r = record(u"A"_qs);
        write(r, answers);
        QTRY_COMPARE(answers, QList<bool> { false });
        QVERIFY(m_extension->problem());
        QCOMPARE(m_extension->problemText(), problemText);

        // While the problem stands nothing more goes out, and the answer is immediate.
        m_server->setResponse({});
        // A default response has replaced the failing one, so the second false can only come from
        // the standing problem. The request count staying at one confirms that.
        write(r, answers);
        QCOMPARE(answers, (QList<bool> { false, false }));
        QCOMPARE(m_server->requests().size(), 1);
    }

    // A refused connection and an address that can't be used at all end in the same problem text.
    // The second and third rows fail before there is any host to connect to.
    void noResponseIsAProblem_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("reachesServer");
        QTest::newRow("closed port") << u"http://127.0.0.1:%1/"_qs.arg(closedPort()) << false;
        QTest::newRow("not a web address") << u"file:///etc/passwd"_qs << false;
        QTest::newRow("no host") << u"http://"_qs << false;
    }
    void noResponseIsAProblem()
    {
        QFETCH(QString, server);
        QFETCH(bool, reachesServer);
        m_extension->setUrlTokenArray({ QVariant(server) });
        QList<bool> answers;
        write(record(u"A"_qs), answers);
        QTRY_COMPARE(answers, QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"No response from server"_qs);
        QCOMPARE(m_server->requests().isEmpty(), !reachesServer);
    }

    // Time comes from the fixture and moves only through advance(), so the test checks the exact
    // limit without waiting for it: one second before the timeout there must be no answer, and one
    // second later there must be one.
    void silentServerTimesOut()
    {
        m_server->setResponse(answer(200, true));
        QList<bool> answers;
        // The spy has to exist before the write, or the signal could be missed.
        QSignalSpy received(m_server.get(), &FakeHttpServer::requestReceived);
        write(record(u"A"_qs), answers);
        // The clock may move only once the request is under way; otherwise the advance could
        // happen before the timeout has started to count.
        QVERIFY(received.wait());
        m_store->env().advance(ExtensionWebservice::RequestTimeoutSeconds - 1);
        QCoreApplication::processEvents();
        QVERIFY(answers.isEmpty());
        m_store->env().advance(1);
        QTRY_COMPARE(answers, QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"No response from server"_qs);
    }

    void secretsStayOutOfTheLog()
    {
        // A message handler is a plain function pointer, so its lambda can't capture anything. A
        // static list is the way to reach the messages, and it has to be cleared because it
        // outlives the call.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
        // One secret sits in the URL and the other in the parameters, and the 403 answer forces a
        // failure that gets logged. Neither part of the request may appear in a message.
        m_extension->setUrlTokenArray({ QVariant(m_server->url().toString() + u"/hook?token=s3cret"_qs) });
        m_extension->setParameterTokenArray({ u"password=hunter2"_qs });
        m_server->setResponse(answer(403));
        QList<bool> answers;
        write(record(u"A"_qs), answers);
        QTRY_COMPARE(answers, QList<bool> { false });
        qInstallMessageHandler(previous);
        // Without any message the loop below would pass without having checked a thing.
        QVERIFY(!logged.isEmpty());
        for (const QString &line : std::as_const(logged)) {
            QVERIFY2(!line.contains(u"s3cret"_qs) && !line.contains(u"hunter2"_qs), qPrintable(line));
        }
    }

    void valuesArriveAsTyped_data()
    {
        QTest::addColumn<int>("methode");
        QTest::addColumn<QString>("title");
        // Both methods are combined with all eight titles, which gives 16 rows. The titles are
        // passed to addRow as arguments and not as the format, so the percent signs in them do no
        // harm.
        for (const int methode : { int(ExtensionWebservice::Get), int(ExtensionWebservice::Post) }) {
            const char *name = methode == ExtensionWebservice::Get ? "get" : "post";
            for (const QString &title : { u"50% done"_qs, u"caf\u00e9"_qs, u"a&b"_qs, u"a=b"_qs, u"#tag"_qs, u"1+1"_qs,
                     u" two  blanks "_qs, u"%2F"_qs })
                QTest::addRow("%s %s", name, qPrintable(title)) << methode << title;
        }
    }
    void valuesArriveAsTyped()
    {
        QFETCH(int, methode);
        QFETCH(QString, title);
        m_extension->setRequestMethode(methode);
        QList<bool> answers;
        TimeRecordMO *r = record(title);
        write(r, answers);
        QTRY_COMPARE(answers, QList<bool> { true });
        QByteArray query;
        if (methode == ExtensionWebservice::Get) {
            const QByteArray target = m_server->requests().first().target;
            query = target.mid(target.indexOf('?') + 1);
        } else {
            // Repeats the steps from record to body: the template is split into segments, these
            // are joined into parameter text, and that text is prepared for the chosen method.
            // Change it together with the way the extension builds its parameters.
            query = ExtensionWebservice::prepareRequest(m_server->url().toString(),
                ExtensionWebservice::parameterTextFromSegments(
                    TimeRecordTokens::segmentsWithTokenArray(r, m_extension->parameterTokenArray())),
                methode)
                        ->body;
        }
        // Read as a form decoder reads it: fields at "&", names at "=", "+" a blank, then %XX.
        QHash<QString, QString> fields;
        // The order matters. Splitting before decoding keeps an escaped "&" inside its value, so
        // the title "a&b" stays one field.
        for (const QByteArray &field : query.split('&')) {
            const qsizetype equals = field.indexOf('=');
            auto decode = [](QByteArray part) {
                // "+" is replaced before the percent escapes are decoded; the other way round, an
                // escaped plus would turn into a blank and "1+1" would arrive as "1 1".
                return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
            };
            fields.insert(decode(field.left(equals)), decode(field.mid(equals + 1)));
        }
        QCOMPARE(fields.value(u"title"_qs), title);
        // Template text follows the opposite rule to values: its "%2F" is read as "/" and its "+"
        // as a blank, while a title of "%2F" must arrive as those three characters.
        QCOMPARE(fields.value(u"x"_qs), u"/ 1"_qs);
        // A third field would mean that a character in the title had acted as a separator.
        QCOMPARE(fields.size(), 2);
    }

    // A template with a "%" of its own and values full of form syntax arrive as typed, as a form
    // decoder of another program reads them.
    void formDecoderReadsWhatWasTyped_data()
    {
        QTest::addColumn<int>("methode");
        QTest::newRow("GET") << int(ExtensionWebservice::Get);
        QTest::newRow("POST") << int(ExtensionWebservice::Post);
    }
    void formDecoderReadsWhatWasTyped()
    {
        QFETCH(int, methode);
        const QString python = QStandardPaths::findExecutable(u"python3"_qs);
        if (python.isEmpty())
            QSKIP("python3 is missing");
        m_extension->setRequestMethode(methode);
        // The "%" after "rate=5" is followed by "&" and so starts no escape. It has to go out as
        // "5%25" for the decoder to return "5%".
        m_extension->setParameterTokenArray(
            { u"title="_qs, token(u"title"_qs), u"&rate=5%&note="_qs, token(u"note"_qs) });
        TimeRecordMO *r = record(u"50% done & a=b #1 +x y"_qs);
        // The note holds a valid escape and an invalid one. Both are typed text, so "100%25" must
        // not come back as "100%".
        r->setNote(u"caf\u00e9 100%25 %zz"_qs);
        QList<bool> answers;
        write(r, answers);
        QTRY_COMPARE(answers, QList<bool> { true });
        const FakeHttpServer::Request &sent = m_server->requests().first();
        const QByteArray query = methode == ExtensionWebservice::Get ? sent.target.mid(sent.target.indexOf('?') + 1)
                                                                     : sent.body;
        QProcess decoder;
        // Strict parsing makes Python fail on a malformed field, which shows up as a non-zero exit
        // code. Each name maps to a list of values, hence the one-element arrays below; a repeated
        // field would make a list longer.
        decoder.start(python,
            { u"-c"_qs,
                u"import json, sys, urllib.parse\n"
                "print(json.dumps(urllib.parse.parse_qs(sys.stdin.read(), keep_blank_values=True, strict_parsing=True)))"_qs });
        decoder.write(query);
        // The script reads to the end of its input, so it would wait forever if the channel stayed
        // open.
        decoder.closeWriteChannel();
        QVERIFY(decoder.waitForFinished());
        QCOMPARE(decoder.exitCode(), 0);
        const QJsonObject fields = QJsonDocument::fromJson(decoder.readAllStandardOutput()).object();
        QCOMPARE(fields.value(u"title"_qs).toArray(), QJsonArray { u"50% done & a=b #1 +x y"_qs });
        QCOMPARE(fields.value(u"rate"_qs).toArray(), QJsonArray { u"5%"_qs });
        QCOMPARE(fields.value(u"note"_qs).toArray(), QJsonArray { u"caf\u00e9 100%25 %zz"_qs });
        QCOMPARE(fields.size(), 3);
    }

    // An answer over the size limit is a fault of one report and not of the connection. The error
    // goes to that entry's reportError and into problemText(), but problem() stays false, so the
    // next record is still sent and succeeds. Compare failureSetsProblemAndHoldsLaterWrites, where
    // a bad status blocks what follows.
    void oversizedAnswerFailsThatReportAlone()
    {
        FakeHttpServer::Response large = answer(200);
        large.body = QByteArray(ExtensionWebservice::MaximumAnswerBytes + 4096, 'x');
        m_server->setResponse(large);
        QList<bool> answers;
        ExtensionPublishEntry entry;
        QString entryError;
        entry.reportError = [&entryError](const QString &error) { entryError = error; };
        m_extension->writeCounterItem(
            record(u"A"_qs), entry, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
        QTRY_COMPARE(answers, QList<bool> { false });
        QVERIFY(!m_extension->problem());
        QCOMPARE(entryError, u"The answer of the server is too large"_qs);
        QCOMPARE(m_extension->problemText(), entryError);
        m_server->setResponse(answer(200));
        write(record(u"B"_qs), answers);
        QTRY_COMPARE(answers, (QList<bool> { false, true }));
    }

    void emptyServerSendsNothing()
    {
        m_extension->setUrlTokenArray({});
        QList<bool> answers;
        write(record(u"A"_qs), answers);
        // Checked without waiting: a missing URL is noticed before any request starts.
        QCOMPARE(answers, QList<bool> { false });
        QCOMPARE(m_extension->problemText(), u"Server URL is missing"_qs);
        QVERIFY(m_server->requests().isEmpty());
    }

    // The two gates answer differently. With life reporting off there is nothing to do, which
    // counts as success, while an extension being edited refuses the write and answers false.
    void stateGatesWrites()
    {
        QList<bool> answers;
        m_extension->setLifeReporting(false);
        write(record(u"A"_qs), answers);
        m_extension->setLifeReporting(true);
        m_extension->setEditing(true);
        write(record(u"A"_qs), answers);
        // Starts as true so that a callback that never runs can't pass for a refusal.
        bool exported = true;
        m_extension->writeCounterItemsForReport(nullptr, [&exported](bool ok) { exported = ok; });
        QCOMPARE(answers, (QList<bool> { true, false }));
        QVERIFY(!exported);
        QVERIFY(m_server->requests().isEmpty());
    }

    // failingRequest counts from zero, and -1 matches no request. The export stops at the first
    // failure, and only records answered before it are billed: if the second fails, two requests
    // go out, A is billed, and B and C are not.
    void exportStopsOrCountsFailures_data()
    {
        QTest::addColumn<int>("failingRequest");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QList<bool>>("billed");
        QTest::newRow("all answered") << -1 << 3 << true << QList<bool> { true, true, true };
        QTest::newRow("first fails") << 0 << 1 << false << QList<bool> { false, false, false };
        QTest::newRow("second fails") << 1 << 2 << false << QList<bool> { true, false, false };
    }
    void exportStopsOrCountsFailures()
    {
        QFETCH(int, failingRequest);
        QFETCH(int, sent);
        QFETCH(bool, success);
        QFETCH(QList<bool>, billed);
        m_server->setResponder([this, failingRequest](const FakeHttpServer::Request &) {
            // The request being answered is already in the list, so its index is the size minus
            // one.
            return answer(m_server->requests().size() - 1 == failingRequest ? 404 : 200);
        });
        m_extension->setFlagAsBilled(true);
        const QList<TimeRecordMO *> items { record(u"A"_qs), record(u"B"_qs), record(u"C"_qs) };
        QList<bool> answers;
        m_extension->exportManualWithItems(items, [&answers](bool ok) { answers.append(ok); });
        // The list must hold exactly one entry as soon as the call returns: the manual export
        // reports once for the whole batch, not per record, and is finished by then.
        QCOMPARE(answers, QList<bool> { success });
        QCOMPARE(m_server->requests().size(), sent);
        QList<bool> wasBilled;
        for (TimeRecordMO *r : items)
            wasBilled.append(r->billed().isValid());
        QCOMPARE(wasBilled, billed);
    }

    void settingsRoundTrip()
    {
        m_extension->setRequestMethode(ExtensionWebservice::Post);
        m_extension->setRequestOnStart(true);
        m_extension->setRequestOnUpdate(true);
        const QVariantMap dictionary = m_extension->convertToDictionary();
        // The class name stored under this key is what lets the base class build the right type
        // when it reads the dictionary back.
        QCOMPARE(dictionary.value(Extension::ExtensionClassKey), QVariant(u"ExtensionWebservice"_qs));
        const std::unique_ptr<Extension> read = Extension::itemFromDictionary(dictionary);
        auto *copy = qobject_cast<ExtensionWebservice *>(read.get());
        QVERIFY(copy);
        QCOMPARE(copy->convertToDictionary(), dictionary);
        QCOMPARE(copy->internalUUID(), m_extension->internalUUID());
        QVERIFY(copy->writeOnStart());
        QCOMPARE(copy->extensionTitle(), u"Webservice Extension"_qs);

        // Without a dictionary the result is a new extension: it brings a URL template of its own,
        // but life reporting is off, so it sends nothing for running records until that is
        // switched on.
        const auto fresh = ExtensionWebservice::itemFromDictionary(std::nullopt);
        QVERIFY(!fresh->urlTokenArray().isEmpty());
        QVERIFY(!fresh->lifeReporting());
    }

private:
    // Makes a stopped record with fixed start and duration, so that tests differ only in the
    // title. It lives in the fixture's context, and the pointer must not be used after cleanup().
    TimeRecordMO *record(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        return r;
    }
    // The callback keeps a reference to answers, so the list has to live until the outcome has
    // arrived. Outcomes are appended in the order they come in, which lets a test compare a whole
    // series of writes at once.
    void write(TimeRecordMO *r, QList<bool> &answers)
    {
        m_extension->writeCounterItem(
            r, ExtensionPublishEntry {}, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
    }
    // Port 0 asks the system for a free port. The probe closes when it goes out of scope on
    // return, so nothing listens there any more and a connection is refused.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Members are destroyed in reverse order of declaration, so the extension again goes before
    // the server and the store, as in cleanup().
    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<ExtensionWebservice> m_extension;
};

QTEST_GUILESS_MAIN(ExtensionWebserviceTest)
#include "ExtensionWebserviceTest.moc"
