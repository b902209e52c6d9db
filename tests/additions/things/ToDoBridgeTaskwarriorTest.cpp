/*
 * Runs AdditionTypeThings through a ScriptRunner against the installed task command, with a HOME
 * made anew for each test. The helper task() fills and changes the database from outside, the
 * source under test reads and edits it through its script, and exported() reads back what
 * Taskwarrior then holds. Advancing the test clock makes refreshes and delayed edits due, while
 * the QTRY macros wait in real time for the scripts to finish.
 */
#include "additions/things/AdditionTypeThings.h"
#include "additions/things/ThingsItem.h"
#include "app/ScriptRunnerThingsCalls.h"
#include "extensions/script/ScriptRunner.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The shipped bridge against a real Taskwarrior with its data in a temporary HOME.
class ToDoBridgeTaskwarriorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A skip in initTestCase() skips all test functions of the class, so a machine without the
    // command reports a skip, not failures.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"task"_s).isEmpty())
            QSKIP("Taskwarrior (task) is not installed");
    }
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_home = std::make_unique<QTemporaryDir>();
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home->path().toLocal8Bit());
        // Taskwarrior puts these two variables before the files under HOME. Left set, they would
        // send the tasks added below to some other database.
        qunsetenv("TASKRC");
        qunsetenv("TASKDATA");
        QDir(m_home->path()).mkpath(u"Scripts"_s);
        m_runner = std::make_unique<ScriptRunner>(m_home->filePath(u"Scripts"_s));
        task({ u"add"_s, u"project:Website"_s, u"Write the landing page"_s });
        task({ u"add"_s, u"project:Website"_s, u"Fix the footer links"_s });
        task({ u"add"_s, u"Call the bank"_s });
        // With ListAllToDo off only the chosen project counts: of the three tasks above two match,
        // and the bank call stays out.
        UserDefaults::standardUserDefaults()->setObject(
            QVariantMap { { u"Activated"_s, true }, { u"ListAllToDo"_s, false },
                { u"ActiveThingsLists"_s, QVariantList { u"project:Website"_s } } },
            u"AdditionTypeThingsSettings"_s);
        m_source = std::make_unique<AdditionTypeThings>(std::make_shared<ScriptRunnerThingsCalls>(m_runner.get()));
    }
    void cleanup()
    {
        // The source was given a plain pointer to the runner, so it has to go first.
        m_source.reset();
        m_runner.reset();
        qputenv("HOME", m_oldHome);
        m_home.reset();
        m_env.reset();
    }

    void chosenProjectIsOffered()
    {
        QVERIFY(m_source->functional());
        m_source->toDoSet();
        QTRY_COMPARE_WITH_TIMEOUT(m_source->toDoSet().size(), 2, 10000);
        QStringList titles;
        for (ThingsItem *item : m_source->toDoSet()) {
            titles << item->listTitle();
            QCOMPARE(item->subText1(), u"Website"_s);
        }
        titles.sort();
        QCOMPARE(titles, (QStringList { u"Fix the footer links"_s, u"Write the landing page"_s }));

        // A later refresh keeps the rows of the to-dos that stay.
        const QString uuid = m_source->toDoSet().first()->internalUUID();
        // Two identities are kept: itemIdent names the task in Taskwarrior, internalUUID names the
        // row. A refresh that rebuilt the row would keep the first and change the second.
        const QString ident = identOf(m_source->toDoSet().first());
        task({ u"add"_s, u"project:Website"_s, u"Third"_s });
        m_env->advance(AdditionTypeThings::RefreshIntervalSeconds + 0.5);
        m_source->toDoSet();
        QTRY_COMPARE_WITH_TIMEOUT(m_source->toDoSet().size(), 3, 10000);
        bool kept = false;
        for (ThingsItem *item : m_source->toDoSet())
            kept = kept || (identOf(item) == ident && item->internalUUID() == uuid);
        QVERIFY(kept);
    }

    void editsReachTaskwarriorInOrder()
    {
        m_source->toDoSet();
        QTRY_COMPARE_WITH_TIMEOUT(m_source->toDoSet().size(), 2, 10000);
        ThingsItem *item = m_source->toDoSet().first();
        const QString ident = identOf(item);
        item->setTitle(u"Renamed once"_s);
        // The second title replaces the first, and its text looks like task arguments. The project
        // must still be Website afterwards, which shows that the title was passed as plain text.
        item->setTitle(u"Renamed twice -- +tag project:Other"_s);
        item->setNotes(u"First line\nsecond line"_s);
        m_env->advance(AdditionTypeThings::EditDelaySeconds);
        // Reading back before the script's calls are done could still find the old title.
        QTRY_VERIFY_WITH_TIMEOUT(!m_runner->hasCallsForScript(AdditionTypeThings::ScriptFileName), 15000);
        QJsonObject stored = exported(ident);
        QCOMPARE(stored.value(u"description"_s).toString(), u"Renamed twice -- +tag project:Other"_s);
        QCOMPARE(stored.value(u"project"_s).toString(), u"Website"_s);
        const std::optional<QVariantMap> read = m_source->getItemWithEntryId(ident);
        QVERIFY(read);
        QCOMPARE(read->value(u"itemNotes"_s).toString(), u"First line\nsecond line"_s);
        QVERIFY(read->value(u"itemCreationDate"_s).toDateTime().isValid());

        QVERIFY(item->completeToDo());
        // The item leaves the set at once, before the script has told Taskwarrior.
        QVERIFY(!m_source->toDoSet().contains(item));
        QTRY_VERIFY_WITH_TIMEOUT(!m_runner->hasCallsForScript(AdditionTypeThings::ScriptFileName), 15000);
        stored = exported(ident);
        QCOMPARE(stored.value(u"status"_s).toString(), u"completed"_s);
    }

private:
    static QString identOf(ThingsItem *item) { return item->associatedThingsDict().value(u"itemIdent"_s).toString(); }

    // The overrides keep task from asking questions, keep extra messages out of the output and
    // make export print one JSON array, which exported() parses.
    QByteArray task(const QStringList &arguments)
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(u"task"_s,
            QStringList { u"rc.confirmation=off"_s, u"rc.verbose=nothing"_s, u"rc.json.array=on"_s } + arguments);
        process.waitForFinished(10000);
        return process.readAllStandardOutput();
    }
    // Gives an empty object when no task matches or the output is not a JSON array, so the
    // comparisons fail on empty values.
    QJsonObject exported(const QString &uuid)
    {
        const QJsonArray tasks = QJsonDocument::fromJson(task({ uuid, u"export"_s })).array();
        return tasks.isEmpty() ? QJsonObject() : tasks.first().toObject();
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_oldHome;
    std::unique_ptr<ScriptRunner> m_runner;
    std::unique_ptr<AdditionTypeThings> m_source;
};

QTEST_GUILESS_MAIN(ToDoBridgeTaskwarriorTest)
#include "ToDoBridgeTaskwarriorTest.moc"
