#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class UserDefaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_dir = std::make_unique<QTemporaryDir>();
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
        defaults.registerDefaults({{u"detectIdleTime"_qs, 15}, {u"detectIdle"_qs, true}});
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 15);
        QSignalSpy changed(&defaults, &UserDefaults::valueChanged);
        defaults.setInteger(30, u"detectIdleTime"_qs);
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 30);
        defaults.setInteger(30, u"detectIdleTime"_qs); // no change, no signal
        defaults.removeObjectForKey(u"detectIdleTime"_qs);
        QCOMPARE(defaults.integerForKey(u"detectIdleTime"_qs), 15);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), u"detectIdleTime"_qs);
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
            defaults.setBool(false, u"showWelcomeScreen"_qs);
            defaults.setObject(QVariantList{QVariantMap{{u"Rate"_qs, 0.72}}}, u"Currencies"_qs);
            QVERIFY(!QFile::exists(m_path)); // deferred
            m_env->advance(1.5);
            QVERIFY(QFile::exists(m_path));
            QVERIFY(!defaults.hasUnsavedChanges());
        }
        QCOMPARE(QFile::permissions(m_path) & QFileDevice::Permissions(0x7077), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        UserDefaults reread(m_path);
        reread.registerDefaults({{u"showWelcomeScreen"_qs, true}});
        QVERIFY(!reread.loadError());
        QCOMPARE(reread.boolForKey(u"showWelcomeScreen"_qs), false);
        QCOMPARE(reread.arrayForKey(u"Currencies"_qs).value(0).toMap().value(u"Rate"_qs).toDouble(), 0.72);
    }

    void unsavedChangesAreWrittenWhenDestroyed()
    {
        {
            UserDefaults defaults(m_path);
            defaults.setInteger(7, u"WorkingHoursPerDay"_qs);
        }
        UserDefaults reread(m_path);
        QCOMPARE(reread.integerForKey(u"WorkingHoursPerDay"_qs), 7);
    }

    void damagedFileIsMovedAsideAndDefaultsApply()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>broken");
        file.close();

        UserDefaults defaults(m_path);
        defaults.registerDefaults({{u"detectIdle"_qs, true}});
        QVERIFY(defaults.loadError());
        QVERIFY(defaults.loadError()->description.contains(u"moved aside"_qs));
        QVERIFY(defaults.boolForKey(u"detectIdle"_qs));
        QVERIFY(!QFile::exists(m_path));
        const QStringList aside = QDir(QFileInfo(m_path).absolutePath()).entryList({u"Vorlo.plist.damaged-*"_qs});
        QCOMPARE(aside.size(), 1);

        defaults.setBool(false, u"detectIdle"_qs);
        QVERIFY(defaults.synchronize());
        QVERIFY(PropertyList::fromData([&] { QFile f(m_path); f.open(QIODevice::ReadOnly); return f.readAll(); }()));
    }

    void typedGettersRefuseOtherTypes()
    {
        UserDefaults defaults;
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
