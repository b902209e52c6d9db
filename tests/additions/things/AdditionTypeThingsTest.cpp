/*
 * Runs the to-do source against a real child process and compares the calls that process logged
 * with the ones expected. A test puts answer files beside the script, builds the source, calls it,
 * and waits for the log or a notification. Two kinds of time are at work: delays, throttling and
 * the read limit follow the test environment's clock, which moves only by advance(), while the
 * process answers in real time and has to be polled for. Stored settings and PATH must be arranged
 * before the source is built, because construction already acts on them.
 */
#include "additions/things/AdditionTypeThings.h"
#include "additions/things/ThingsItem.h"
#include "app/ScriptRunnerThingsCalls.h"
#include "extensions/script/ScriptRunner.h"
#include "inspectors/AdditionDetail.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/ModelNotifications.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>

using namespace Qt::StringLiterals;

// The bridge runs as a process of its own: on a busy machine its answers take a while.
constexpr int TaskAnswerMs = 30000;

// The to-do source against a fixture bridge: a shell script that logs each call's arguments
// and standard input, and answers what the test put in "answer-<handler>" (exiting with the
// status in "status-<handler>", sleeping when "hang" exists).
class AdditionTypeThingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir(m_dir->path()).mkpath(u"Scripts"_s);
        QDir(m_dir->path()).mkpath(u"bin"_s);
        // The to-do command only has to be found on PATH.
        writeExecutable(m_dir->filePath(u"bin/task"_s), "#!/bin/sh\nexit 0\n");
        // The environment belongs to the whole process, so the old value is kept for cleanup().
        // The test's own folder goes first, so its command is found before a real one.
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir->filePath(u"bin"_s).toLocal8Bit() + ':' + m_oldPath);
        // The script changes to its own folder, so log, answers and switches are all found beside
        // it. Each call becomes one log line: every argument followed by a bar, then the standard
        // input, as in `get_projects|[]`. An answer is printed even when a failing status follows.
        // With `hang` present, a sleeping child is started, its process id is written to `child`,
        // and the shell waits for it.
        writeExecutable(scriptsPath(AdditionTypeThings::ScriptFileName),
            "#!/bin/sh\n"
            "cd \"$(dirname \"$0\")\"\n"
            "input=$(cat)\n"
            "printf '%s|' \"$@\" >> calls\n"
            "printf '%s\\n' \"$input\" >> calls\n"
            "if [ -e hang ]; then sleep 30 & echo $! > child; wait; fi\n"
            "[ -e \"answer-$1\" ] && cat \"answer-$1\"\n"
            "[ -e \"status-$1\" ] && exit \"$(cat \"status-$1\")\"\n"
            "exit 0\n");
        // An empty name yields the Scripts folder itself, which is what the runner works in.
        m_runner = std::make_unique<ScriptRunner>(scriptsPath({}));
    }
    void cleanup()
    {
        // The source goes first because its calls use the runner by bare pointer, and the runner
        // goes before the folder holding its scripts.
        m_source.reset();
        m_runner.reset();
        qputenv("PATH", m_oldPath);
        m_dir.reset();
        m_env.reset();
    }

    // A logged line shows the arguments twice: as command-line words, then as one JSON array on
    // standard input.
    void handlerCallsCarryTheirArguments_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("projects: no arguments") << u"projects"_s << QByteArray("get_projects|[]\n");
        // A list argument does not appear among the command-line words. It travels only in the
        // JSON, as a single nested array, so names with spaces or colons stay whole.
        QTest::newRow("items: one list of three")
            << u"items"_s << QByteArray("get_itemsForListsAndProjects|[[\"FocusInbox\",\"project:A b\",\"x\"]]\n");
        // Notes that are null arrive as an empty string in both forms, and the argument keeps its
        // place: `id-1||`.
        QTest::newRow("notes: none sent as empty")
            << u"notes"_s << QByteArray("setNotes_toDoWithID|id-1||[\"id-1\",\"\"]\n");
        // The semicolon and the star must arrive unchanged within one argument. A shell reading
        // them as part of a command line would split or expand them.
        QTest::newRow("name") << u"name"_s
                              << QByteArray("setName_toDoWithID|id-1|Call; rm -rf *|"
                                            "[\"id-1\",\"Call; rm -rf *\"]\n");
        QTest::newRow("complete") << u"complete"_s
                                  << QByteArray("setToDoStatus|id-1|Completed|[\"id-1\",\"Completed\"]\n");
        QTest::newRow("show") << u"show"_s << QByteArray("show_toDoWithID|id-1|[\"id-1\"]\n");
    }
    void handlerCallsCarryTheirArguments()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, logged);
        AdditionTypeThings &source = makeSource();
        write(u"answer-get_projects"_s, "[]");
        write(u"answer-get_itemsForListsAndProjects"_s, "[]");
        int answered = 0;
        auto count = [&answered](const QList<QVariantMap> &) { ++answered; };
        // None of these calls needs the clock to move, not even the rename: the editing delay
        // belongs to the row's setters, not to the source's own update methods.
        if (call == u"projects")
            source.getProjectsWithcompletionHandler(count);
        else if (call == u"items")
            source.getToDoItemsForGroupArrayCompletionHandler({ u"FocusInbox"_s, u"project:A b"_s, u"x"_s }, count);
        else if (call == u"notes")
            source.updateItemNotesForItemWithEntryId(QString(), u"id-1"_s);
        else if (call == u"name")
            source.updateItemNameForItemWithEntryId(u"Call; rm -rf *"_s, u"id-1"_s);
        else if (call == u"complete")
            source.completeItemWithEntryId(u"id-1"_s);
        else
            source.showItemWithEntryId(u"id-1"_s);
        // Compares the entire log, so a second, unwanted call seen here would fail too. Polling is
        // needed because the script starts later and writes its line in two steps.
        QTRY_COMPARE_WITH_TIMEOUT(read(u"calls"_s), logged, TaskAnswerMs);
        // The line is logged before the answer is printed, so the completion needs a wait of its
        // own.
        if (call == u"projects" || call == u"items")
            QTRY_COMPARE_WITH_TIMEOUT(answered, 1, TaskAnswerMs);
    }

    void recordsFromAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<QVariantMap>>("records");
        const QDateTime due(QDate(2026, 1, 6), QTime(8, 30), Qt::UTC);
        // Numbers are turned into text, so 3 becomes "3", and a due date in ISO form becomes a
        // date and time in UTC.
        QTest::newRow("texts, numbers and dates")
            << QByteArray(R"([{"itemIdent":"a","itemName":"Call","itemDueDate":"2026-01-06T08:30:00Z","n":3}])")
            << QList<QVariantMap> { { { u"itemIdent"_s, u"a"_s }, { u"itemName"_s, u"Call"_s },
                   { u"itemDueDate"_s, due }, { u"n"_s, u"3"_s } } };
        // Each unusable value costs only its own field: the record survives with the identifier
        // alone. A number under a date key counts as unusable as well.
        QTest::newRow("unparsable date and odd values left out")
            << QByteArray(R"([{"itemIdent":"a","itemDueDate":"tomorrow","x":null,"y":[1],"itemCreationDate":5}])")
            << QList<QVariantMap> { { { u"itemIdent"_s, u"a"_s } } };
        QTest::newRow("order kept, non-objects skipped")
            << QByteArray(R"([{"itemIdent":"b"}, 7, {"itemIdent":"a"}])")
            << QList<QVariantMap> { { { u"itemIdent"_s, u"b"_s } }, { { u"itemIdent"_s, u"a"_s } } };
        // A lone object is not taken as a list of one; like text that is no JSON, it gives no
        // records.
        QTest::newRow("not an array") << QByteArray(R"({"itemIdent":"a"})") << QList<QVariantMap> {};
        QTest::newRow("not JSON") << QByteArray("itemIdent=a") << QList<QVariantMap> {};
    }
    void recordsFromAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<QVariantMap>, records);
        const QList<QVariantMap> converted = AdditionTypeThings::arrayForRecordResult(QString::fromUtf8(answer));
        // Sizes are compared first, since the loop below indexes both lists by the expected count.
        QCOMPARE(converted.size(), records.size());
        for (qsizetype i = 0; i < records.size(); ++i)
            QCOMPARE(converted.at(i), records.at(i));
    }

    void failedCallsAnswerAsThePartsSay()
    {
        AdditionTypeThings &source = makeSource();
        // The read prints a usable answer but exits with 1. The exit status decides: its
        // completion is not called at all, not even with an empty list.
        write(u"status-get_itemsForListsAndProjects"_s, "1");
        write(u"answer-get_itemsForListsAndProjects"_s, R"([{"itemIdent":"a"}])");
        // For the completion of a to-do the outcome differs: it fails with 2, and the source still
        // posts its change notification.
        write(u"status-setToDoStatus"_s, "2");
        bool called = false;
        source.getToDoItemsForGroupArrayCompletionHandler(
            { u"FocusInbox"_s }, [&called](const QList<QVariantMap> &) { called = true; });
        int posts = 0;
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, &source, [&posts](const auto &) { ++posts; });
        source.completeItemWithEntryId(u"id-1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(posts, 1, TaskAnswerMs);
        // Looked at only after the later call has reported back, since the absence of a callback
        // cannot be waited for directly.
        QVERIFY(!called);
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    void hungBridgeAnswersNothingWithinItsLimit()
    {
        AdditionTypeThings &source = makeSource();
        write(u"hang"_s, "");
        bool timerRan = false;
        // The manual scheduler passes the 10 s limit while the read waits; the event loop
        // keeps running meanwhile.
        QTimer::singleShot(300, this, [this, &timerRan] {
            timerRan = true;
            // Goes a tenth of a second past the limit in one step. The script must have written
            // its `child` file by this point, because the check below reads it, hence the 300 ms
            // of real time beforehand.
            m_env->advance(AdditionTypeThings::ItemReadTimeLimitSeconds + 0.1);
        });
        const std::optional<QVariantMap> record = source.getItemWithEntryId(u"id-1"_s);
        QVERIFY(timerRan);
        // Running out of time gives no record, rather than an empty one.
        QVERIFY(!record);
        // The bridge's child was killed with its process group.
        const pid_t child = read(u"child"_s).trimmed().toInt();
        // A missing file reads as empty and converts to 0, and kill() with process id 0 would
        // address the test's own process group.
        QVERIFY(child > 0);
        // Signal 0 sends nothing and only asks whether the process exists, so a non-zero result
        // means it is gone. That can take a moment after the kill, so the check is repeated.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(child, 0) != 0, TaskAnswerMs);
    }

    void itemReadTakesTheFirstRecord()
    {
        AdditionTypeThings &source = makeSource();
        write(u"answer-get_itemForItemID"_s, R"([{"itemIdent":"id-1","itemName":"Call"},{"itemIdent":"z"}])");
        const std::optional<QVariantMap> record = source.getItemWithEntryId(u"id-1"_s);
        QVERIFY(record);
        QCOMPARE(record->value(u"itemName"_s).toString(), u"Call"_s);
        // An empty array is a successful answer, but it holds no first record, so the read gives
        // no value.
        write(u"answer-get_itemForItemID"_s, "[]");
        QVERIFY(!source.getItemWithEntryId(u"id-1"_s));
    }

    void refreshesAreThrottledAndKeepItems()
    {
        AdditionTypeThings &source = makeSource();
        write(u"answer-get_projects"_s,
            R"([{"entryName":"Website","entryIdent":"project:Website","groupName":"Projects"}])");
        write(u"answer-get_itemsForListsAndProjects"_s,
            R"([{"itemIdent":"a","itemName":"One","itemGroup":"Website"},{"itemIdent":"b","itemName":"Two"}])");
        // Reading the set returns what is there and starts a refresh in the background. The second
        // read, and every read by the polling below, falls within the interval, so only one
        // project call is logged.
        source.toDoSet();
        source.toDoSet();
        QTRY_COMPARE_WITH_TIMEOUT(source.toDoSet().size(), 2, TaskAnswerMs);
        QCOMPARE(read(u"calls"_s).count("get_projects"), 1);
        const QString uuidOfA = itemWithIdent(source, u"a"_s)->internalUUID();
        // The sort text is the group followed by the name: "Website" and "One".
        QCOMPARE(itemWithIdent(source, u"a"_s)->sortString(), u"WebsiteOne"_s);

        // The second answer renames a, leaves out b and adds c, so one refresh covers an updated,
        // a removed and a new row.
        write(u"answer-get_itemsForListsAndProjects"_s,
            R"([{"itemIdent":"a","itemName":"One renamed"},{"itemIdent":"c","itemName":"Three"}])");
        m_env->advance(AdditionTypeThings::RefreshIntervalSeconds + 0.5);
        source.toDoSet();
        // c exists only in the second answer, so its row shows that the refresh has come in. Until
        // then the old rows are still returned.
        QTRY_VERIFY_WITH_TIMEOUT(itemWithIdent(source, u"c"_s), TaskAnswerMs);
        QCOMPARE(read(u"calls"_s).count("get_projects"), 2);
        QCOMPARE(source.toDoSet().size(), 2);
        // Rows are matched by their identifier: the object for a is kept and updated in place, so
        // whoever holds it keeps a usable row.
        QCOMPARE(itemWithIdent(source, u"a"_s)->internalUUID(), uuidOfA);
        QCOMPARE(itemWithIdent(source, u"a"_s)->listTitle(), u"One renamed"_s);
        QVERIFY(!itemWithIdent(source, u"b"_s));
    }

    void nothingChosenAsksForNoItems()
    {
        // Active, but with listing of everything turned off and no list chosen.
        UserDefaults::standardUserDefaults()->setObject(
            QVariantMap { { u"Activated"_s, true }, { u"ListAllToDo"_s, false } }, u"AdditionTypeThingsSettings"_s);
        AdditionTypeThings &source = makeSource();
        write(u"answer-get_projects"_s, "[]");
        int posts = 0;
        NotificationCenter::defaultCenter()->addObserver(
            this, ModelNotifications::ModelChangedNotification, &source, [&posts](const auto &) { ++posts; });
        source.requestToDos();
        // The source announces a change even though it asked for no items, so a caller waiting for
        // the refresh gets its signal.
        QTRY_COMPARE_WITH_TIMEOUT(posts, 1, TaskAnswerMs);
        QVERIFY(!read(u"calls"_s).contains("get_itemsForListsAndProjects"));
        QVERIFY(source.toDoSet().isEmpty());
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    // A rename typed key by key, and notes, reach the bridge once each, with the text as it stands
    // when the typing pauses; the row shows each key at once.
    void typedEditsReachTheBridgeOnceTheTypingPauses()
    {
        AdditionTypeThings &source = makeSource();
        ThingsItem item(&source, { { u"itemIdent"_s, u"id-1"_s }, { u"itemName"_s, u"Old"_s } });
        // Measured in editing delays, the keys fall at 0, 0.6 and 1.2, and the check after the
        // loop at 1.8. A wait counted from the first key would have run out at 1.0 and sent "Fi",
        // so each key has to restart it.
        for (const QString &typed : { u"F"_s, u"Fi"_s, u"First"_s }) {
            item.setTitle(typed);
            QCOMPARE(item.listTitle(), typed);
            m_env->advance(AdditionTypeThings::EditDelaySeconds * 0.6);
        }
        item.setNotes(u"N"_s);
        item.setNotes(u"Note"_s);
        // Asks the runner and not the log, because a call already on its way might not have
        // written its line yet.
        QVERIFY(!m_runner->hasCallsForScript(AdditionTypeThings::ScriptFileName));
        // One full delay after the last change to the notes, which is also past the end of the
        // title's wait.
        m_env->advance(AdditionTypeThings::EditDelaySeconds);
        // Every call ends its log line with a newline, so two newlines mean two calls: the three
        // titles became one, and so did the two notes.
        QTRY_COMPARE_WITH_TIMEOUT(read(u"calls"_s).count('\n'), 2, TaskAnswerMs);
        const QList<QByteArray> lines = read(u"calls"_s).split('\n');
        QVERIFY2(lines.at(0).startsWith("setName_toDoWithID|id-1|First|"), lines.at(0).constData());
        QVERIFY2(lines.at(1).startsWith("setNotes_toDoWithID|id-1|Note|"), lines.at(1).constData());
        // At the quit: sent at once, and waited for.
        item.setTitle(u"Last"_s);
        source.flushEdits();
        // Blocks until the edit is through or the limit is reached, so the log can be read next
        // without polling.
        source.waitForEdits(AdditionTypeThings::QuitEditWaitSeconds);
        QVERIFY(read(u"calls"_s).contains("setName_toDoWithID|id-1|Last|"));

        // A row without an identifier has no to-do behind it. It ignores a new title, and its menu
        // action and removal answer false rather than giving no value.
        ThingsItem empty(&source, {});
        empty.setTitle(u"Ignored"_s);
        QVERIFY(!empty.title());
        QCOMPARE(empty.additionMenuActionForTag(2), std::optional<bool>(false));
        QCOMPARE(empty.removeItem(), std::optional<bool>(false));
    }

    // A refresh that answers while a rename is on its way keeps the row's new title; once the
    // rename is in, the to-do manager's own title shows again.
    void aRefreshDoesNotUndoARenameOnItsWay()
    {
        AdditionTypeThings &source = makeSource();
        // The refresh that reading the to-dos starts answers as the manager stands before the rename.
        write(u"answer-get_projects"_s, "[]");
        write(u"answer-get_itemsForListsAndProjects"_s, R"([{"itemIdent":"a","itemName":"Old"}])");
        source.updateToDoArrayForArray({ { { u"itemIdent"_s, u"a"_s }, { u"itemName"_s, u"Old"_s } } });
        ThingsItem *item = itemWithIdent(source, u"a"_s);
        QVERIFY(item);
        item->setTitle(u"New"_s);
        // The rename is still waiting out its delay when the old title comes in again.
        source.updateToDoArrayForArray({ { { u"itemIdent"_s, u"a"_s }, { u"itemName"_s, u"Old"_s } } });
        QCOMPARE(item->listTitle(), u"New"_s);
        // Now the delay ends and the call is handed over. The same old title arrives once more and
        // still has to lose against the typed one.
        m_env->advance(AdditionTypeThings::EditDelaySeconds);
        source.updateToDoArrayForArray({ { { u"itemIdent"_s, u"a"_s }, { u"itemName"_s, u"Old"_s } } });
        QCOMPARE(item->listTitle(), u"New"_s);
        QTRY_VERIFY_WITH_TIMEOUT(read(u"calls"_s).contains("setName_toDoWithID|a|New|"), TaskAnswerMs);
        // The script logs its arguments before it exits, so the log line alone does not mean the
        // rename is finished; the runner must have no calls left either.
        QTRY_VERIFY_WITH_TIMEOUT(!m_runner->hasCallsForScript(AdditionTypeThings::ScriptFileName), TaskAnswerMs);
        // With no edit outstanding, the row takes the title from the answer again, even though it
        // differs from the one typed.
        source.updateToDoArrayForArray({ { { u"itemIdent"_s, u"a"_s }, { u"itemName"_s, u"Theirs"_s } } });
        QCOMPARE(item->listTitle(), u"Theirs"_s);
    }

    // A to-do row is inspected as a to-do: the inspector reads and renames it and completes it
    // through the bridge, as the row's own menu does.
    void inspectorActsOnTheToDo()
    {
        AdditionTypeThings &source = makeSource();
        ThingsItem item(
            &source, { { u"itemIdent"_s, u"id-1"_s }, { u"itemName"_s, u"Old"_s }, { u"itemNotes"_s, u"A note"_s } });
        AdditionDetail detail(&item);
        QCOMPARE(detail.kind(), AdditionDetail::Kind::Things);
        QVERIFY(detail.isLive());
        QCOMPARE(detail.title(), u"Old"_s);
        QCOMPARE(detail.notes(), u"A note"_s);
        // The clock is not advanced in this test, yet both calls arrive, with the rename ahead of
        // the completion. A title set through the inspector must therefore not be left waiting for
        // the editing delay.
        QVERIFY(detail.setTitle(u"New"_s));
        // The inspector changes the row itself and keeps no title of its own.
        QCOMPARE(item.title(), std::optional<QString>(u"New"_s));
        QCOMPARE(detail.perform(AdditionDetail::Action::Complete), AdditionDetail::Outcome::Done);
        QTRY_COMPARE_WITH_TIMEOUT(read(u"calls"_s).count('\n'), 2, TaskAnswerMs);
        const QList<QByteArray> lines = read(u"calls"_s).split('\n');
        QVERIFY(lines.at(0).startsWith("setName_toDoWithID|id-1|New|"));
        QVERIFY2(lines.at(1).startsWith("setToDoStatus|id-1|Completed|"), lines.at(1).constData());
    }

    void settingsLoadStoreAndSwitchOff_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("taskInstalled");
        QTest::addColumn<QVariant>("afterLoad");
        const QVariantMap chosen { { u"Activated"_s, true }, { u"ListAllToDo"_s, false },
            { u"ActiveThingsLists"_s, QVariantList { u"project:Website"_s } } };
        // An invalid variant stands for no entry at all. The source then runs on its defaults
        // without writing them.
        QTest::newRow("nothing stored stays unstored") << QVariant() << true << QVariant();
        QTest::newRow("stored dictionary kept as it is") << QVariant(chosen) << true << QVariant(chosen);
        // When the command is missing, only the activation is turned off; the chosen lists stay
        // stored for when it is back.
        QVariantMap off = chosen;
        off.insert(u"Activated"_s, false);
        QTest::newRow("to-do command missing stores off") << QVariant(chosen) << false << QVariant(off);
    }
    void settingsLoadStoreAndSwitchOff()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, taskInstalled);
        QFETCH(QVariant, afterLoad);
        if (stored.isValid())
            UserDefaults::standardUserDefaults()->setObject(stored, u"AdditionTypeThingsSettings"_s);
        if (!taskInstalled)
            hideToDoCommand();
        AdditionTypeThings &source = makeSource();
        QCOMPARE(source.functional(), taskInstalled);
        const QVariant now = UserDefaults::standardUserDefaults()->objectForKey(u"AdditionTypeThingsSettings"_s);
        // Compared on its own, because a missing entry and an empty dictionary would both become
        // the same empty JSON object below.
        QCOMPARE(now.isValid(), afterLoad.isValid());
        // Compared as JSON, so that a list of strings and a list of variants with the same content
        // count as equal.
        QCOMPARE(QJsonObject::fromVariantMap(now.toMap()), QJsonObject::fromVariantMap(afterLoad.toMap()));
        if (!stored.isValid()) {
            QVERIFY(!source.activated());
            QVERIFY(source.listAllToDo());
        }
    }

    void settingsRows()
    {
        AdditionTypeThings &source = makeSource();
        write(u"answer-get_projects"_s,
            R"([{"entryName":"Website","entryIdent":"project:Website","groupName":"Projects"}])");
        source.settingsDisplayArray();
        // The first call above starts the project read. The second group appears only when its
        // answer is in, and the row numbers below depend on it.
        QTRY_COMPARE_WITH_TIMEOUT(source.listAndProjectSourceDictionary().size(), 2, TaskAnswerMs);
        const QList<QVariantMap> rows = source.settingsDisplayArray();
        // All lists; header, group row and five lists; header, group row and one project.
        QCOMPARE(rows.size(), 1 + 7 + 3);
        QCOMPARE(rows.at(0).value(u"entryIdent"_s).toString(), u"ALL_TODO_LISTS"_s);
        QCOMPARE(rows.at(1).value(u"headerTitle"_s).toString(), u"Lists"_s);
        QCOMPARE(rows.at(2).value(u"sectionTitle"_s).toString(), u"Lists"_s);
        QCOMPARE(rows.at(3).value(u"entryIdent"_s).toString(), u"FocusInbox"_s);
        QCOMPARE(rows.at(8).value(u"headerTitle"_s).toString(), u"Projects"_s);
        QCOMPARE(rows.at(10).value(u"entryName"_s).toString(), u"Website"_s);

        // Choosing a row reaches the defaults at once, with no separate archive call.
        source.setRowListed(2, u"project:Website"_s, true);
        QVariantMap stored = UserDefaults::standardUserDefaults()->dictionaryForKey(u"AdditionTypeThingsSettings"_s);
        QCOMPARE(stored.value(u"ActiveThingsLists"_s).toStringList(), QStringList { u"project:Website"_s });
        QVERIFY(source.settingsDisplayArray().at(10).value(u"listed"_s).toBool());
        // Taking the project out again leaves an empty list in the stored settings.
        source.setRowListed(2, u"project:Website"_s, false);
        source.setRowListed(0, u"ALL_TODO_LISTS"_s, true);
        stored = UserDefaults::standardUserDefaults()->dictionaryForKey(u"AdditionTypeThingsSettings"_s);
        QCOMPARE(stored.value(u"ActiveThingsLists"_s).toStringList(), QStringList {});
        QVERIFY(stored.value(u"ListAllToDo"_s).toBool());

        // PATH changes under a source that already exists, so the command has to be looked up
        // again when the rows are built. A single row then replaces all the others.
        hideToDoCommand();
        const QList<QVariantMap> missing = source.settingsDisplayArray();
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first().value(u"cellIdent"_s).toString(), u"noThingsCell"_s);
    }

    void bridgeIsInstalledWhenMissing()
    {
        QFile::remove(scriptsPath(AdditionTypeThings::ScriptFileName));
        AdditionTypeThings &source = makeSource();
        const std::optional<QString> path = source.thingsScript();
        QVERIFY(path);
        QFile installed(*path);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QVERIFY(installed.readLine().startsWith("#!/usr/bin/env python3"));
        QVERIFY(QFileInfo(*path).isExecutable());
        // A file of the user's is never replaced.
        writeExecutable(*path, "#!/bin/sh\necho mine\n");
        // Asking again returns a path as before, but the file found there keeps its content to the
        // byte.
        QVERIFY(source.thingsScript());
        QCOMPARE(read(AdditionTypeThings::ScriptFileName), QByteArray("#!/bin/sh\necho mine\n"));
    }

private:
    // Leaves PATH with no to-do command (the machine may have a real one).
    void hideToDoCommand() { qputenv("PATH", m_dir->filePath(u"Scripts"_s).toLocal8Bit()); }
    // Replaces any earlier source, so a reference from a previous call is no longer valid. It
    // stays good until cleanup().
    AdditionTypeThings &makeSource()
    {
        m_source = std::make_unique<AdditionTypeThings>(std::make_shared<ScriptRunnerThingsCalls>(m_runner.get()));
        return *m_source;
    }
    ThingsItem *itemWithIdent(AdditionTypeThings &source, const QString &ident)
    {
        for (ThingsItem *item : source.toDoSet()) {
            if (item->associatedThingsDict().value(u"itemIdent"_s).toString() == ident)
                return item;
        }
        return nullptr;
    }
    QString scriptsPath(const QString &name) const
    {
        return name.isEmpty() ? m_dir->filePath(u"Scripts"_s) : m_dir->filePath(u"Scripts/"_s + name);
    }
    // Truncates the file, so a test can change an answer between two calls. A failed check in here
    // ends only this helper, although the test is still marked as failed.
    void write(const QString &name, const QByteArray &content)
    {
        QFile file(scriptsPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void writeExecutable(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Without the owner's execute permission the script could not be started, nor the command
        // be found on PATH.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A missing file reads as empty. The log does not exist before the first call, so tests can
    // begin polling it right away.
    QByteArray read(const QString &name) const
    {
        QFile file(scriptsPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared in order of dependence: members are destroyed from the last to the first, which is
    // the order cleanup() uses as well.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldPath;
    std::unique_ptr<ScriptRunner> m_runner;
    std::unique_ptr<AdditionTypeThings> m_source;
};

QTEST_GUILESS_MAIN(AdditionTypeThingsTest)
#include "AdditionTypeThingsTest.moc"
