/*
 * Tests the settings store: stored values come before registered defaults, changes are saved to a
 * property list file after a delay, and a file that cannot be read is moved aside. Each test gets
 * its own temporary folder and simulated clock, and advance() makes a delayed save fall due. To
 * see what has reached the disk, the tests mostly open a second UserDefaults on the same path.
 * Objects made without a path serve the tests that are only about values.
 */
#include "platform/UserDefaults.h"
#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "support/EnvironmentLocale.h"
#include "support/RecordingErrorPresenter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

class UserDefaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The Vorlo folder does not exist yet. Tests that put a file there create it first; the
        // others leave that to the first save.
        m_path = m_dir->filePath(u"Vorlo/Vorlo.plist"_qs);
    }
    void cleanup()
    {
        m_dir.reset();
        m_env.reset();
    }

    void storedValuesOverRegisteredDefaults()
    {
        UserDefaults defaults;
        defaults.registerDefaults({ { u"detectIdleTime"_qs, 15 }, { u"detectIdle"_qs, true } });
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 15);
        // Attached after the defaults are registered, so it counts only what follows: 15 to 30,
        // and back to 15 on removal. The repeated 30 changes nothing, which makes two signals.
        QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
        defaults.setInteger(30, u"detectIdleTime"_qs);
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 30);
        defaults.setInteger(30, u"detectIdleTime"_qs); // no change, no signal
        defaults.removeObjectForKey(u"detectIdleTime"_qs);
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 15);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), u"detectIdleTime"_qs);
    }

    // Readers keep what they read while the revision stays: every change of an answer moves it.
    void theRevisionMovesWithEveryChangeOfAnAnswer()
    {
        quint64 seen = UserDefaults::revision();
        // Tells whether the revision has changed since the last call and remembers the new one, so
        // each check covers just the step before it. The revision is static and shared by all
        // UserDefaults objects, so even constructing one counts.
        const auto moved = [&seen] {
            const quint64 now = UserDefaults::revision();
            return std::exchange(seen, now) != now;
        };
        UserDefaults defaults;
        QVERIFY(moved());
        defaults.registerDefaults({ { u"detectIdleTime"_qs, 15 } });
        QVERIFY(moved());
        defaults.setInteger(30, u"detectIdleTime"_qs);
        QVERIFY(moved());
        // Storing the value that is already there leaves every answer as it was, so readers may
        // keep what they have.
        defaults.setInteger(30, u"detectIdleTime"_qs);
        QVERIFY(!moved());
        defaults.removeObjectForKey(u"detectIdleTime"_qs);
        QVERIFY(moved());
        // Replacing the standard object can change the answers for its readers without any setter
        // being called, so the revision has to move here too.
        UserDefaults::setStandardUserDefaults(std::make_unique<UserDefaults>());
        QVERIFY(moved());
        QVERIFY(!moved());
    }

    void booleansReadTheWayTheyWereStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("bool true") << QVariant(true) << true;
        QTest::newRow("bool false") << QVariant(false) << false;
        QTest::newRow("integer 1") << QVariant(qint64(1)) << true;
        QTest::newRow("integer 0") << QVariant(qint64(0)) << false;
        QTest::newRow("real") << QVariant(0.5) << true;
        QTest::newRow("YES") << QVariant(u"YES"_qs) << true;
        QTest::newRow("true text") << QVariant(u"true"_qs) << true;
        QTest::newRow("NO") << QVariant(u"NO"_qs) << false;
        QTest::newRow("text 1") << QVariant(u"1"_qs) << true;
        // An invalid QVariant stands for no value, and without a registered default the answer is
        // false.
        QTest::newRow("missing") << QVariant() << false;
    }

    void booleansReadTheWayTheyWereStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        UserDefaults defaults;
        defaults.setObject(stored, u"flag"_qs);
        QCOMPARE(defaults.boolForKey(u"flag"_qs), expected);
    }

    void persistsAtomicallyWithPrivateMode()
    {
        {
            UserDefaults defaults(m_path);
            // False is stored here and true registered as the default below, so a value lost on
            // the way to the disk would show up as true.
            defaults.setBool(false, u"showWelcomeScreen"_qs);
            defaults.setObject(QVariantList { QVariantMap { { u"Rate"_qs, 0.72 } } }, u"Currencies"_qs);
            QVERIFY(!QFile::exists(m_path)); // deferred
            // The save waits for the simulated clock, so the file cannot appear before this step.
            m_env->advance(1.5);
            QVERIFY(QFile::exists(m_path));
            QVERIFY(!defaults.hasUnsavedChanges());
        }
        // The mask leaves out the bits for the current user, which for the owner repeat the owner
        // bits. What remains must be read and write for the owner and nothing for group and
        // others, or 0600.
        QCOMPARE(QFile::permissions(m_path) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        UserDefaults reread(m_path);
        reread.registerDefaults({ { u"showWelcomeScreen"_qs, true } });
        QVERIFY(!reread.loadError());
        QCOMPARE(reread.boolForKey(u"showWelcomeScreen"_qs), false);
        // value(0) gives an empty QVariant when the list is empty, so a lost entry fails the
        // comparison with 0.0 instead of ending the program.
        QCOMPARE(reread.arrayForKey(u"Currencies"_qs).value(0).toMap().value(u"Rate"_qs).toDouble(), 0.72);
    }

    // A settings file of a user with a decimal comma: the rates keep their fractions when read,
    // and what is saved reads back the same.
    void realsSurviveEveryLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        for (const char *locale : { "de_DE.UTF-8", "fr_FR.UTF-8", "ar_EG.UTF-8" })
            QTest::newRow(locale) << QByteArray(locale);
    }

    void realsSurviveEveryLocale()
    {
        QFETCH(QByteArray, locale);
        const EnvironmentLocale environment(locale);
        QVERIFY2(environment.isAvailable(), "the locale is not generated (scripts/install-deps generates it)");
        QDir().mkpath(QFileInfo(m_path).path());
        // Written by hand with decimal points, so the first read does not depend on how
        // UserDefaults writes numbers.
        QVERIFY(AtomicFile::write(m_path,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
            "<key>DefaultRevenuePerHour</key><real>57.6</real>\n"
            "<key>Currencies</key><array><dict><key>CurrencyCode1</key><string>USD</string>"
            "<key>CurrencyCode2</key><string>EUR</string><key>Rate</key><real>0.92</real></dict></array>\n"
            "</dict></plist>\n"));
        {
            UserDefaults defaults(m_path);
            QCOMPARE(defaults.doubleForKey(u"DefaultRevenuePerHour"_qs), 57.6);
            QCOMPARE(defaults.arrayForKey(u"Currencies"_qs).value(0).toMap().value(u"Rate"_qs).toDouble(), 0.92);
            // Numbers this small and this large may be written with an exponent, which must also
            // survive the locale.
            defaults.setDouble(1e-6, u"small"_qs);
            defaults.setDouble(1e8, u"large"_qs);
            // Saves at once and returns whether that worked, with no need to move the clock.
            QVERIFY(defaults.synchronize());
        }
        UserDefaults reread(m_path);
        QCOMPARE(reread.doubleForKey(u"DefaultRevenuePerHour"_qs), 57.6);
        QCOMPARE(reread.arrayForKey(u"Currencies"_qs).value(0).toMap().value(u"Rate"_qs).toDouble(), 0.92);
        QCOMPARE(reread.doubleForKey(u"small"_qs), 1e-6);
        QCOMPARE(reread.doubleForKey(u"large"_qs), 1e8);
    }

    void unsavedChangesAreWrittenWhenDestroyed()
    {
        {
            UserDefaults defaults(m_path);
            // The clock does not move before the block ends, so the delayed save never falls due
            // and only the destructor can write the value.
            defaults.setInteger(7, u"WorkingHoursPerDay"_qs);
        }
        UserDefaults reread(m_path);
        QCOMPARE(reread.integerForKey(u"WorkingHoursPerDay"_qs), 7);
    }

    void damagedFileIsMovedAsideAndDefaultsApply_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: a pipe
        QTest::newRow("broken") << QByteArray("<plist><dict><key>broken");
        QTest::newRow("a pipe") << QByteArray();
        // 300,000 arrays within each other, each holding the next.
        QByteArray nested("bplist00");
        constexpr int depth = 300000;
        auto put = [&nested](quint64 value, int width) {
            for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
                nested.append(char((value >> shift) & 0xFF));
        };
        // All arrays but the last take 5 bytes, a marker and a 4-byte reference to the next one.
        // The last is a single marker byte for an empty array.
        for (int i = 0; i < depth - 1; ++i) {
            nested.append(char(0xA1));
            put(quint64(i + 1), 4);
        }
        nested.append(char(0xA0));
        const quint64 table = quint64(nested.size());
        // Array i starts at 8 + 5 * i, after the header and the arrays before it: 8, 13, 18 and so
        // on. The last starts at 1,500,003, so the table begins at 1,500,004.
        for (int i = 0; i < depth; ++i)
            put(8 + quint64(i) * 5, 4);
        // The 32-byte trailer: 6 unused bytes, the sizes of offsets and references, the number of
        // arrays, the index of the outermost one and the position of the table.
        nested.append(QByteArray(6, '\0'));
        nested.append(char(4));
        nested.append(char(4));
        put(depth, 8);
        put(0, 8);
        put(table, 8);
        QTest::newRow("nested binary list") << nested;
    }
    void damagedFileIsMovedAsideAndDefaultsApply()
    {
        QFETCH(QByteArray, contents);
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (contents.isEmpty()) {
            // Opening a pipe for reading normally blocks until someone writes to it. The
            // constructor below must notice that this is no regular file, or the test would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        } else {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
            file.close();
        }

        UserDefaults defaults(m_path);
        defaults.registerDefaults({ { u"detectIdle"_qs, true } });
        QVERIFY(defaults.loadError());
        QVERIFY(defaults.loadError()->description.contains(u"moved aside"_qs));
        // Nothing could be loaded, so the registered default answers.
        QVERIFY(defaults.boolForKey(u"detectIdle"_qs));
        QVERIFY(!QFile::exists(m_path));
        // QDir::System is needed because QDir::Files alone does not list a pipe, and the pipe is
        // moved aside like the other files.
        const QStringList aside = QDir(QFileInfo(m_path).absolutePath())
                                      .entryList({ u"Vorlo.plist.damaged-*"_qs }, QDir::Files | QDir::System);
        QCOMPARE(aside.size(), 1);

        // After the move the path is free again: saving has to work and leave a list that can be
        // parsed.
        defaults.setBool(false, u"detectIdle"_qs);
        QVERIFY(defaults.synchronize());
        QVERIFY(PropertyList::fromData([&] {
            QFile f(m_path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()));
    }

    // A settings file kept elsewhere through a link is read there and saved there, replacing
    // that file; the link stays.
    void aLinkedSettingsFileIsKeptWhereItIs()
    {
        const QString kept = QFileInfo(m_path).absolutePath() + u"/dotfiles/Vorlo.plist"_qs;
        QDir().mkpath(QFileInfo(kept).absolutePath());
        {
            // Creates the real file through UserDefaults itself, with a value that differs from
            // the default registered below. Reading false through the link therefore proves that
            // the file behind it was read.
            UserDefaults first(kept);
            first.setBool(false, u"detectIdle"_qs);
            QVERIFY(first.synchronize());
        }
        QVERIFY(QFile::link(kept, m_path));
        UserDefaults defaults(m_path);
        defaults.registerDefaults({ { u"detectIdle"_qs, true } });
        QVERIFY(!defaults.loadError());
        QVERIFY(!defaults.boolForKey(u"detectIdle"_qs));
        defaults.setBool(true, u"detectIdle"_qs);
        QVERIFY(defaults.synchronize());
        QVERIFY(QFileInfo(m_path).isSymLink());
        // Only the link may be in this folder, with no temporary or damaged file beside it. The
        // dotfiles folder is not listed, as the filter leaves out directories.
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::System),
            QStringList { u"Vorlo.plist"_qs });
        // No default is registered on this object, so true can only come from the file behind the
        // link.
        QVERIFY(UserDefaults(kept).boolForKey(u"detectIdle"_qs));
    }

    void failedSaveIsToldOnceAndKeepsTheFile()
    {
        auto presenter = std::make_unique<RecordingErrorPresenter>();
        // The shared presenter owns the object, so this pointer is good only until another one is
        // set at the end of the test.
        RecordingErrorPresenter *recorded = presenter.get();
        ErrorPresenter::setShared(std::move(presenter));
        UserDefaults defaults(m_path);
        defaults.setInteger(1, u"WorkingHoursPerDay"_qs);
        QVERIFY(defaults.synchronize());

        // A disk that takes no more: the file-size limit makes every write come up short.
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        small.rlim_cur = 1024;
        // Writing past the limit raises SIGXFSZ, which by default ends the process, so this has to
        // come before the limit is lowered.
        AtomicFile::reportFileSizeLimitAsError();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // 8192 characters cannot fit into 1024 bytes, so this save fails. The next one still
        // contains the note and fails as well, but must not be reported a second time.
        defaults.setObject(QString(8192, u'x'), u"Note"_qs);
        m_env->advance(2);
        defaults.setInteger(2, u"WorkingHoursPerDay"_qs);
        m_env->advance(2);
        // Put back before the results are checked: a failed QCOMPARE leaves the function at once,
        // and the limit would then apply to later tests too.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(recorded->errors.size(), 1);
        QCOMPARE(recorded->errors.first().description, u"The settings could not be saved."_qs);
        // The file still holds the 1 from the first save, so neither failed attempt has damaged or
        // replaced it.
        QCOMPARE(UserDefaults(m_path).integerForKey(u"WorkingHoursPerDay"_qs), 1);

        // Space again: the next change saves everything, and a later failure is told again.
        defaults.setInteger(3, u"WorkingHoursPerDay"_qs);
        m_env->advance(2);
        QCOMPARE(UserDefaults(m_path).integerForKey(u"WorkingHoursPerDay"_qs), 3);
        QCOMPARE(recorded->errors.size(), 1);
        ErrorPresenter::setShared(nullptr);
    }

    void typedGettersRefuseOtherTypes()
    {
        UserDefaults defaults;
        // A stored value of the wrong type reads as if there were none: an empty container, an
        // invalid date, or 0 for text that is no number.
        defaults.setObject(u"text"_qs, u"k"_qs);
        QVERIFY(defaults.dictionaryForKey(u"k"_qs).isEmpty());
        QVERIFY(defaults.arrayForKey(u"k"_qs).isEmpty());
        QVERIFY(!defaults.dateForKey(u"k"_qs).isValid());
        QCOMPARE(defaults.integerForKey(u"k"_qs), 0);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "UserDefaultsTest.moc"
