/*
 * Checks how a group row turns its total length into text, names itself and announces changes to
 * its values. The tests work on groups of their own made on the stack, while init() and cleanup()
 * give each of them a fresh TestEnvironment.
 */
#include "model/TimeRecordGroupItem.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

class TimeRecordGroupItemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void durationText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("no length") << 0.0 << true;
        QTest::newRow("an hour and a half") << 5400.0 << false;
    }

    void durationText()
    {
        QFETCH(double, seconds);
        QFETCH(bool, placeholder);
        TimeRecordGroupItem group;
        // A text set by hand must lose to the one worked out from the duration, so neither row may
        // read back this value.
        group.setSubText3(u"ignored"_qs);
        QSignalSpy changes(&group, &TimeRecordGroupItem::valueChanged);
        group.setCDuration(seconds);
        const QVariantMap units { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, u"wk:day:hr:min:sec"_qs } };
        QCOMPARE(group.subText3(), placeholder ? u"--"_qs : Formatting::stringForDuration(seconds, units));
        // Only a real length has to announce subText3; the zero row asks nothing of the signal.
        if (seconds != 0)
            QVERIFY(changes.contains(QVariantList { u"subText3"_qs }));
    }

    void rowAndIdentity()
    {
        TimeRecordGroupItem group;
        TimeRecordGroupItem other;
        QSignalSpy changes(&group, &TimeRecordGroupItem::valueChanged);
        group.setTitle(u"Week 2"_qs);
        QVERIFY(changes.contains(QVariantList { u"listTitle"_qs }));
        QCOMPARE(group.listTitle(), u"Week 2"_qs);
        QCOMPARE(group.cellIdentifier(), u"listCell"_qs);
        QCOMPARE(group.image(), u"additionGroup"_qs);
        QVERIFY(!group.lastTimeRecord());
        QVERIFY(!group.internalUUID().isEmpty());
        // Two reads of one group agree, so the identity is not made anew on each call, while a
        // second group gets a different one.
        QCOMPARE(group.internalUUID(), group.internalUUID());
        QVERIFY(group.internalUUID() != other.internalUUID());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TimeRecordGroupItemTest)
#include "TimeRecordGroupItemTest.moc"
