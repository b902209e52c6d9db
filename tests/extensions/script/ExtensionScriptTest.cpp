/*
 * Runs real shell scripts from a temporary folder through ExtensionScript and ScriptRunner, and
 * checks the arguments they get, how their answers are read and which error is told. The scripts
 * log to a file "calls" in that folder, which the tests read afterwards, so a call made once too
 * often shows up too. Answers come through callbacks and are gathered in lists, which makes a
 * lacking or doubled answer visible. The scripts run in real time, while the 30 s limit for an
 * answer follows the fixture's clock, which the tests advance by hand.
 */
#include "extensions/script/ExtensionScript.h"
#include "extensions/ExtensionPublishEntry.h"
#include "extensions/script/ScriptRunner.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/LocaleDigits.h"
#include "support/ModelStoreFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A token is a dictionary and literal text a plain string. A TokenArray mixes both, and their
// texts are put together in order.
TokenDictionary token(const QString &placeholder)
{
    return { { TokenKeys::Placeholder, placeholder } };
}

} // namespace

class ExtensionScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well, so no row sees the calls, the answer file or the problem
    // state of the row before.
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_runner = std::make_unique<ScriptRunner>(m_folder->path());
        // The extension gets a bare pointer to the runner, so the runner has to outlive it.
        m_extension = std::make_unique<ExtensionScript>(m_runner.get());
        // With live reporting off, a write answers true without calling the script, and the tests
        // below would have nothing to look at.
        m_extension->setLifeReporting(true);
        m_extension->setScriptName(u"log.sh"_qs);
        // Records its arguments one per line, and answers with the file "answer" when present.
        writeScript(u"log.sh"_qs,
            "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> calls; echo >> calls\n"
            "if [ -f answer ]; then cat answer; else echo OK; fi\n");
    }
    // Takes things down in the reverse order of init(): the extension goes before the runner it
    // points to, and the runner before the folder its scripts work in.
    void cleanup()
    {
        m_extension.reset();
        m_runner.reset();
        m_folder.reset();
        m_store.reset();
    }

    // The first argument is the handler, chosen by the mode: record_end for Stop, record_start for
    // Start. The parameter text is cut at its semicolons, and each piece becomes an argument of
    // its own.
    void handlerAndArgumentsAreSeparate_data()
    {
        QTest::addColumn<TokenArray>("parameter");
        QTest::addColumn<ExtensionPublishMode>("mode");
        QTest::addColumn<QByteArray>("call");
        // The title holds shell syntax and a space, and ";x y" adds a second piece. Both must
        // arrive letter for letter as one argument each, which shows that no shell takes the text
        // apart on the way.
        QTest::newRow("stop, title") << TokenArray { token(u"title"_qs), u";x y"_qs } << ExtensionPublishMode::Stop
                                     << QByteArray("[record_end][A $(rm -rf .)*][x y]\n");
        QTest::newRow("start") << TokenArray { u"a"_qs } << ExtensionPublishMode::Start
                               << QByteArray("[record_start][a]\n");
        // Empty pieces keep their place, so that later arguments do not move up: "a;;b;" gives
        // four arguments, a, nothing, b and nothing.
        QTest::newRow("empty pieces") << TokenArray { u"a;;b;"_qs } << ExtensionPublishMode::Stop
                                      << QByteArray("[record_end][a][][b][]\n");
        // An empty parameter still gives one empty argument, so the script can count on having a
        // second one.
        QTest::newRow("empty text") << TokenArray {} << ExtensionPublishMode::Stop << QByteArray("[record_end][]\n");
    }
    void handlerAndArgumentsAreSeparate()
    {
        QFETCH(TokenArray, parameter);
        QFETCH(ExtensionPublishMode, mode);
        QFETCH(QByteArray, call);
        m_extension->setParameterTokenArray(parameter);
        ExtensionPublishEntry entry;
        entry.mode = mode;
        // The list must hold exactly one true: an empty list would mean no answer in time, a
        // longer one a callback run twice.
        QCOMPARE(write(record(u"A $(rm -rf .)*"_qs), entry), QList<bool> { true });
        QCOMPARE(read(u"calls"_qs), call);
        QVERIFY(!m_extension->problem());
    }

    // The answer is compared in lower case, which is why "oK" passes and "Nope" is quoted back as
    // "nope".
    void answerIsRead_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("problemText");
        QTest::newRow("mixed case") << QByteArray("oK\n") << true << QString();
        QTest::newRow("other text") << QByteArray("Nope\n") << false << u"Invalide result :nope"_qs;
        // A blank line counts as an answer, though an invalid one. It gets another text than a
        // script that printed nothing, in the row below.
        QTest::newRow("blank line") << QByteArray("\n") << false << u"Invalide result :"_qs;
        // The answer file exists but is empty, so log.sh takes its cat branch and prints nothing
        // instead of falling back to OK.
        QTest::newRow("nothing") << QByteArray() << false << u"No Script result returned"_qs;
        // Shown and logged as escapes, and cut: a script's answer may be anything.
        QTest::newRow("terminal escapes") << QByteArray("\x1b[31mRed\x1b[0m\rover\n") << false
                                          << u"Invalide result :\\u001b[31mred\\u001b[0m\\rover"_qs;
        // Of the 5000 letters, PrintableLimit are kept and an ellipsis marks the cut.
        QTest::newRow("long") << QByteArray(5000, 'x') << false
                              << u"Invalide result :"_qs + QString(ScriptRunner::PrintableLimit, u'x') + u'…';
    }
    void answerIsRead()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, success);
        QFETCH(QString, problemText);
        QFile file(m_folder->filePath(u"answer"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(answer);
        file.close();
        QCOMPARE(write(record(u"A"_qs)), QList<bool> { success });
        QCOMPARE(m_extension->problem(), !success);
        QCOMPARE(m_extension->problemText(), problemText);
        // A problem holds every later report back without calling the script.
        if (!success) {
            QCOMPARE(write(record(u"B"_qs)), QList<bool> { false });
            QCOMPARE(read(u"calls"_qs).count('\n'), 1);
        }
    }

    // These names are turned down by the extension or the runner before a process starts. The rows
    // tell apart names that are not plain file names, files that do not exist and files that may
    // not be run.
    void refusedBeforeCalling_data()
    {
        QTest::addColumn<QString>("scriptName");
        QTest::addColumn<QString>("problemText");
        QTest::newRow("empty") << QString() << u"Script handler is missing"_qs;
        QTest::newRow("path") << u"../log.sh"_qs << u"The script name \"../log.sh\" is not a plain file name."_qs;
        QTest::newRow("missing") << u"gone.sh"_qs << u"The script \"gone.sh\" could not be found."_qs;
        QTest::newRow("not executable") << u"plain"_qs << u"The script \"plain\" is not an executable file."_qs;
        QTest::newRow("leaves the folder")
            << u"../../bin/sh"_qs << u"The script name \"../../bin/sh\" is not a plain file name."_qs;
        QTest::newRow("absolute") << u"/bin/sh"_qs << u"The script name \"/bin/sh\" is not a plain file name."_qs;
        // refusedBeforeCalling() creates this file as an executable script, so the leading dot
        // alone is the reason for the refusal.
        QTest::newRow("hidden") << u".hidden"_qs << u"The script name \".hidden\" is not a plain file name."_qs;
        // The link has a plain name and leads to an executable, but to one outside the folder.
        // Checking the name alone would let it through.
        QTest::newRow("link out of the folder")
            << u"outside"_qs << u"The script \"outside\" is not an executable file."_qs;
    }
    void refusedBeforeCalling()
    {
        QFETCH(QString, scriptName);
        QFETCH(QString, problemText);
        QFile plain(m_folder->filePath(u"plain"_qs));
        // Created without execute permission, and left empty.
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        writeScript(u".hidden"_qs, "echo ok\n");
        QVERIFY(QFile::link(u"/bin/sh"_qs, m_folder->filePath(u"outside"_qs)));
        m_extension->setScriptName(scriptName);
        QList<bool> answers;
        m_extension->writeCounterItem(record(u"A"_qs), ExtensionPublishEntry {}, Extension::WriteMode::Background,
            [&answers](bool ok) { answers.append(ok); });
        // Compared without waiting: a refusal has to answer before writeCounterItem() returns.
        QCOMPARE(answers, QList<bool> { false });
        QCOMPARE(m_extension->problemText(), problemText);
        // Asks for the file itself, because read() gives the same empty bytes for an absent file
        // and an empty one.
        QVERIFY(!QFile::exists(m_folder->filePath(u"calls"_qs)));
    }

    // The list follows the same rules as a call, so that a script offered for choice can also be
    // run. Hidden files, plain files, folders and links leading out are left out.
    void onlyCallableScriptsAreListed()
    {
        writeScript(u"b.sh"_qs, "echo ok\n");
        writeScript(u".hidden"_qs, "echo ok\n");
        QFile plain(m_folder->filePath(u"plain"_qs));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Folders usually carry the execute bit too, so a test of permissions alone would list
        // this one.
        QVERIFY(QDir(m_folder->path()).mkdir(u"folder"_qs));
        QVERIFY(QFile::link(u"/bin/sh"_qs, m_folder->filePath(u"outside"_qs)));
        // A link is judged by its target: this one stays within the folder and is listed, unlike
        // "outside".
        QVERIFY(QFile::link(m_folder->filePath(u"b.sh"_qs), m_folder->filePath(u"inside"_qs)));
        QCOMPARE(m_runner->availableScripts(), (QStringList { u"b.sh"_qs, u"inside"_qs, u"log.sh"_qs }));
    }

    void notLiveOrEditing()
    {
        m_extension->setLifeReporting(false);
        // With live reporting off, the empty name must not matter: the write succeeds without
        // getting as far as the name.
        m_extension->setScriptName(QString());
        QCOMPARE(write(record(u"A"_qs)), QList<bool> { true }); // dropped from the queue
        m_extension->setLifeReporting(true);
        // Editing holds the report back with false, but it is no problem of the script, so nothing
        // may be flagged. The name is still empty here and must not be complained about either.
        m_extension->setEditing(true);
        QCOMPARE(write(record(u"A"_qs)), QList<bool> { false });
        QVERIFY(!m_extension->problem());
    }

    // Covers scripts that start but give no usable answer. The last column tells failures that
    // stop the extension from those that concern a single report.
    void failingScripts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("advance");
        QTest::addColumn<QString>("problemText");
        QTest::addColumn<bool>("problem"); // false: the report at hand failed alone
        // The exit status outweighs the text: "ok" followed by status 3 is still a failure.
        QTest::newRow("fails with text") << QByteArray("echo ok; exit 3\n") << 0.0
                                         << u"The script \"s.sh\" ended with status 3."_qs << true;
        // With no output at all the message is the one for an empty answer, and the status is not
        // mentioned.
        QTest::newRow("fails silently") << QByteArray("exit 1\n") << 0.0 << u"No Script result returned"_qs << true;
        // 200000 bytes are well over the limit of 65536. The text is set, yet problem() stays
        // false, so later reports are still sent.
        QTest::newRow("too much") << QByteArray("yes ok | head -c 200000\n") << 0.0
                                  << u"The script \"s.sh\" answered more than 65536 bytes."_qs << false;
        // The shell waits for its own background sleep, so the script and a child of it are both
        // alive when the limit passes. Advancing by 31 s goes just beyond the 30 s allowed.
        QTest::newRow("too slow") << QByteArray("sleep 30 & wait\necho ok\n") << 31.0
                                  << inLocaleDigits(u"The script \"s.sh\" did not answer within 30 s."_qs) << true;
    }
    void failingScripts()
    {
        QFETCH(QByteArray, body);
        QFETCH(double, advance);
        QFETCH(QString, problemText);
        writeScript(u"s.sh"_qs, body);
        m_extension->setScriptName(u"s.sh"_qs);
        QList<bool> answers;
        m_extension->writeCounterItem(record(u"A"_qs), ExtensionPublishEntry {}, Extension::WriteMode::Background,
            [&answers](bool ok) { answers.append(ok); });
        if (advance > 0) {
            // Gives the script real time to start. An answer at this point would mean that the
            // timeout was not what ended the call.
            QTest::qWait(200);
            QVERIFY(answers.isEmpty());
            // Moves the fixture's clock past the limit, so the test does not have to sit through
            // 30 real seconds.
            m_store->env().advance(advance);
        }
        QTRY_COMPARE(answers, QList<bool> { false });
        QCOMPARE(m_extension->problemText(), problemText);
        QFETCH(bool, problem);
        QCOMPARE(m_extension->problem(), problem);
        // Answered once only, also when the killed process ends later.
        QTest::qWait(100);
        QCOMPARE(answers.size(), 1);
    }

    // What a script leaves running in the background ends with its call, not at some later quit.
    void backgroundChildrenEndWithTheCall()
    {
        // The sleep's output goes to /dev/null, since a child that inherits the script's output
        // would keep it open after the script has ended. $! is the process ID of that sleep.
        writeScript(u"s.sh"_qs, "sleep 200 >/dev/null 2>&1 &\necho $! > child\necho ok\n");
        m_extension->setScriptName(u"s.sh"_qs);
        QCOMPARE(write(record(u"A"_qs)), QList<bool> { true });
        const qint64 child = read(u"child"_qs).trimmed().toLongLong();
        QVERIFY(child > 0);
        // 10 s is far less than the 200 s sleep, so if the child is gone by then, it was ended and
        // did not run out by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(child), 10000);
    }

    // The cut is made at semicolons in the literal text, not at those inside a token's value.
    // "a;b" followed by ";x" therefore gives two arguments, a;b and x, not three.
    void valueKeepsItsSemicolon()
    {
        m_extension->setParameterTokenArray({ token(u"title"_qs), u";x"_qs });
        QCOMPARE(write(record(u"a;b"_qs)), QList<bool> { true });
        QCOMPARE(read(u"calls"_qs), QByteArray("[record_end][a;b][x]\n"));
    }

    // The failure lies in the data of one record and not in the script, so it goes to the entry's
    // reportError and leaves problem() false. The short title afterwards shows that reporting goes
    // on.
    void argumentsOverTheSystemsLimitFailThatReportAlone()
    {
        m_extension->setParameterTokenArray({ token(u"title"_qs) });
        ExtensionPublishEntry entry;
        QString entryError;
        entry.reportError = [&entryError](const QString &error) { entryError = error; };
        // A title of 1048576 letters, one byte each in UTF-8, is more than Linux takes as a single
        // argument.
        QCOMPARE(write(record(QString(1024 * 1024, u'x')), entry), QList<bool> { false });
        QVERIFY(!m_extension->problem());
        QVERIFY2(entryError.contains(u"longer than the system allows"_qs), qPrintable(entryError));
        QCOMPARE(read(u"calls"_qs), QByteArray());
        QCOMPARE(write(record(u"short"_qs)), QList<bool> { true });
        QCOMPARE(read(u"calls"_qs), QByteArray("[record_end][short]\n"));
    }

    // All three calls are made at once, before the event loop runs. The second may start only when
    // the first has ended, or scripts that append to the same file would mix their lines.
    void callsToOneScriptRunInTurn()
    {
        // $1 is the handler, so the name passed by the test is $2. The pause between the two lines
        // gives an overlapping call time to write its "start" in between.
        writeScript(u"slow.sh"_qs, "echo \"start $2\" >> calls; sleep 0.2; echo \"end $2\" >> calls; echo ok\n");
        QList<QString> answers;
        for (const QString &name : { u"1"_qs, u"2"_qs, u"3"_qs }) {
            m_runner->callHandler(u"slow.sh"_qs, u"record_end"_qs, { name }, [&answers, name](const ScriptAnswer &a) {
                answers.append(name + u':' + a.result.value_or(QString()));
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 5000);
        QCOMPARE(answers, (QList<QString> { u"1:ok"_qs, u"2:ok"_qs, u"3:ok"_qs }));
        QCOMPARE(read(u"calls"_qs), QByteArray("start 1\nend 1\nstart 2\nend 2\nstart 3\nend 3\n"));
    }

    // The callback comes once for the whole list, not per record. The records are sent one after
    // the other in list order and get a billed date.
    void exportWritesInOrderAndBills()
    {
        m_extension->setParameterTokenArray({ token(u"title"_qs) });
        m_extension->setFlagAsBilled(true);
        const QList<TimeRecordMO *> items { record(u"A"_qs), record(u"B"_qs) };
        QList<bool> answers;
        m_extension->exportManualWithItems(items, [&answers](bool ok) { answers.append(ok); });
        QTRY_COMPARE(answers, QList<bool> { true });
        QCOMPARE(read(u"calls"_qs), QByteArray("[record_end][A]\n[record_end][B]\n"));
        for (TimeRecordMO *r : items)
            QVERIFY(r->billed().isValid());
    }

    void reportExportCallsRecordEnd()
    {
        m_extension->setParameterTokenArray({ token(u"title"_qs) });
        // The record is not handed over: the report has to find it in the store's context by
        // itself.
        record(u"A"_qs);
        ReportMO *report = ReportMO::createReportType(4, m_store->context());
        QList<bool> answers;
        m_extension->writeCounterItemsForReport(report, [&answers](bool ok) { answers.append(ok); });
        QTRY_COMPARE(answers, QList<bool> { true });
        QCOMPARE(read(u"calls"_qs), QByteArray("[record_end][A]\n"));
        m_extension->setEditing(true);
        m_extension->writeCounterItemsForReport(report, [&answers](bool ok) { answers.append(ok); });
        // No wait here either: while editing, the export is refused at once, and the new false
        // joins the true from before.
        QCOMPARE(answers, (QList<bool> { true, false }));
    }

    // With the first record refused, the second is not tried and nothing is marked as billed, so
    // the user can repeat the export.
    void exportStopsOnFirstFailure()
    {
        QFile file(m_folder->filePath(u"answer"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no\n");
        file.close();
        m_extension->setFlagAsBilled(true);
        const QList<TimeRecordMO *> items { record(u"A"_qs), record(u"B"_qs) };
        QList<bool> answers;
        m_extension->exportManualWithItems(items, [&answers](bool ok) { answers.append(ok); });
        QTRY_COMPARE(answers, QList<bool> { false });
        QCOMPARE(read(u"calls"_qs).count('\n'), 1);
        QVERIFY(!items.first()->billed().isValid());
        // The export the user asked for says why it failed.
        QCOMPARE(m_store->presenter().notified.size(), 1);
        QCOMPARE(m_store->presenter().notified.first().failureReason, u"Invalide result :no"_qs);
    }

    // Saves the extension to a dictionary and builds it again through the general factory, then
    // checks the defaults of one made from nothing.
    void dictionaryRoundTrip()
    {
        m_extension->setParameterTokenArray({ token(u"title"_qs), u";"_qs });
        m_extension->setRequestOnStart(true);
        const QVariantMap dictionary = m_extension->convertToDictionary();
        QCOMPARE(dictionary.value(Extension::ExtensionClassKey).toString(), u"ExtensionScript"_qs);
        // The factory is given the class name as text and needs the kinds registered to turn it
        // into an ExtensionScript.
        Extension::registerStandardKinds();
        const std::unique_ptr<Extension> copy = Extension::itemFromDictionary(dictionary);
        auto *script = qobject_cast<ExtensionScript *>(copy.get());
        QVERIFY(script);
        QCOMPARE(script->scriptName(), u"log.sh"_qs);
        QCOMPARE(script->parameterTokenArray(), m_extension->parameterTokenArray());
        QVERIFY(script->requestOnStart());
        // writeOnStart() is never set directly; it has to follow from requestOnStart.
        QVERIFY(script->writeOnStart());
        QCOMPARE(script->internalUUID(), m_extension->internalUUID());
        const std::unique_ptr<ExtensionScript> fresh = ExtensionScript::itemFromDictionary(std::nullopt);
        QCOMPARE(fresh->extensionTitle(), u"Script Extension"_qs);
        QVERIFY(fresh->scriptName().isEmpty());
        // A new extension starts with live reporting off, which is why init() turns it on.
        QVERIFY(!fresh->lifeReporting());
    }

private:
    void writeScript(const QString &name, const QByteArray &body)
    {
        QFile file(m_folder->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closed before it can be called, since Linux refuses to execute a file that is still open
        // for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A stopped record of half an hour. The store's context owns it, so it is gone after
    // cleanup().
    TimeRecordMO *record(const QString &title)
    {
        auto *r = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        r->setCStartDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        r->setCState(TimeRecordMO::WorkTimeState::Stopped);
        r->setCDuration(1800);
        r->setTitle(title);
        return r;
    }
    // Sends one report and waits up to 5 s for its answer. An answer given during the call itself
    // ends the wait at once, and an empty list means that none came.
    QList<bool> write(TimeRecordMO *r, const ExtensionPublishEntry &entry = {})
    {
        QList<bool> answers;
        m_extension->writeCounterItem(
            r, entry, Extension::WriteMode::Background, [&answers](bool ok) { answers.append(ok); });
        (void)QTest::qWaitFor([&answers] { return !answers.isEmpty(); }, 5000);
        return answers;
    }
    // Whether the process runs (a child already ended but not yet reaped does not).
    static bool isRunning(qint64 pid)
    {
        // Linux removes this file when the process is gone and reaped, so failing to open it means
        // "not running".
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The line reads like "123 (sleep) S 1", and the name in brackets may itself hold brackets
        // or spaces. Searching for the last ")" finds index 10 here, and the state letter stands
        // two further on, at 12. Z marks a process that has ended but is not reaped.
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && line.mid(end + 2, 1) != "Z";
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_folder->filePath(name));
        // A file that cannot be opened reads as empty, so the tests can compare "calls" before a
        // script has written it.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ScriptRunner> m_runner;
    std::unique_ptr<ExtensionScript> m_extension;
};

// No GUI is needed, but the application object is: process output and callbacks arrive through its
// event loop.
QTEST_GUILESS_MAIN(ExtensionScriptTest)
#include "ExtensionScriptTest.moc"
