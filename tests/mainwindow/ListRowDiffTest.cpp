/*
 * Checks a row diff by playing its steps on the old rows and comparing the outcome with the new
 * ones. Rows are bare objects named by letters, and the same letter gives the same object in both
 * lists, so identity alone tells which rows stay. Beyond the outcome, the tests fix how many rows
 * are inserted and removed, which are kept, one exact sequence of steps, and the time for a large
 * list.
 */
#include "mainwindow/ListRowDiff.h"

#include <QElapsedTimer>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

namespace {

// Plays the steps on the old rows, as the table does, and answers the rows it ends with.
QList<QObject *> apply(QList<QObject *> rows, const QList<QObject *> &newRows, const ListRowDiff &diff)
{
    using Type = ListRowDiff::Step::Type;
    for (const ListRowDiff::Step &step : diff.steps) {
        switch (step.type) {
        // One number serves as the place in the old rows and the index in the new ones, so a row
        // has to be inserted at its final position.
        case Type::Insert:
            rows.insert(step.row, newRows.at(step.row));
            break;
        case Type::Move:
            rows.move(step.row, step.to);
            break;
        // `to` is the last row removed, not the one after it: a step from 2 to 2 removes one row.
        case Type::Remove:
            rows.remove(step.row, step.to - step.row + 1);
            break;
        }
    }
    return rows;
}

} // namespace

class ListRowDiffTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every data row too, so each starts with fresh objects.
    void init()
    {
        for (auto &object : m_objects)
            object = std::make_unique<QObject>();
    }

    void diffReachesTheNewRows_data()
    {
        QTest::addColumn<QString>("oldRows");
        QTest::addColumn<QString>("newRows");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removed");
        // Kept rows are positions in the new list. From "abcdef" to "fxbdy", f, b and d stay and
        // are now at 0, 2 and 3.
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("moved and removed") << "abc"
                                           << "ca" << 0 << 1 << QList<int> { 0, 1 };
        QTest::newRow("inserted at the top") << "ab"
                                             << "xab" << 1 << 0 << QList<int> { 1, 2 };
        QTest::newRow("old empty") << ""
                                   << "abc" << 3 << 0 << QList<int> {};
        QTest::newRow("new empty") << "abc"
                                   << "" << 0 << 3 << QList<int> {};
        QTest::newRow("both empty") << ""
                                    << "" << 0 << 0 << QList<int> {};
        QTest::newRow("reversed") << "abcd"
                                  << "dcba" << 0 << 0 << QList<int> { 0, 1, 2, 3 };
        QTest::newRow("replaced") << "abc"
                                  << "xyz" << 3 << 3 << QList<int> {};
        QTest::newRow("mixed") << "abcdef"
                               << "fxbdy" << 2 << 3 << QList<int> { 0, 2, 3 };
    }

    void diffReachesTheNewRows()
    {
        QFETCH(QString, oldRows);
        QFETCH(QString, newRows);
        QFETCH(int, inserts);
        QFETCH(int, removed);
        QFETCH(QList<int>, kept);
        const QList<QObject *> oldList = rows(oldRows);
        const QList<QObject *> newList = rows(newRows);
        const ListRowDiff diff = ListRowDiff::compute(oldList, newList);
        // The right outcome is not enough: removing every row and inserting all the new ones would
        // also pass here. The counts below rule that out.
        QCOMPARE(apply(oldList, newList, diff), newList);
        int insertCount = 0;
        int removeCount = 0;
        for (const ListRowDiff::Step &step : diff.steps) {
            if (step.type == ListRowDiff::Step::Type::Insert)
                ++insertCount;
            // A step may remove a range, so rows are counted, not steps.
            if (step.type == ListRowDiff::Step::Type::Remove)
                removeCount += step.to - step.row + 1;
            // Moves go up or stay in place, never down.
            if (step.type == ListRowDiff::Step::Type::Move)
                QVERIFY(step.to <= step.row);
        }
        QCOMPARE(insertCount, inserts);
        QCOMPARE(removeCount, removed);
        QCOMPARE(diff.keptRows, kept);
    }

    void movesTheRowsThatStay()
    {
        // (a, b, c) to (c, a): c moves up from row 2, a stays at row 1, b goes from the end.
        using Step = ListRowDiff::Step;
        const ListRowDiff diff = ListRowDiff::compute(rows(u"abc"_qs), rows(u"ca"_qs));
        // Played on abc: the first move gives cab, the second leaves a at row 1, and removing row
        // 2 gives ca. A kept row gets a step even when it does not change place.
        const QList<Step> expected { { Step::Type::Move, 2, 0 }, { Step::Type::Move, 1, 1 },
            { Step::Type::Remove, 2, 2 } };
        QCOMPARE(diff.steps, expected);
    }

    void largeListsStayFast()
    {
        std::vector<std::unique_ptr<QObject>> objects;
        QList<QObject *> oldRows;
        for (int i = 0; i < 100000; ++i) {
            objects.push_back(std::make_unique<QObject>());
            oldRows.append(objects.back().get());
        }
        // In reversed order each next row is the last of those left. Searching for it from the top
        // would take about 5 billion comparisons in all.
        QList<QObject *> newRows(oldRows.crbegin(), oldRows.crend());
        QElapsedTimer timer;
        timer.start();
        const ListRowDiff diff = ListRowDiff::compute(oldRows, newRows);
        QVERIFY2(timer.elapsed() < 2000, "the diff of 100,000 reversed rows is not quadratic");
        QCOMPARE(diff.keptRows.size(), newRows.size());
        // The new first row was the last old one, at 99999.
        QCOMPARE(diff.steps.constFirst(), (ListRowDiff::Step { ListRowDiff::Step::Type::Move, 99999, 0 }));
    }

private:
    QList<QObject *> rows(const QString &letters)
    {
        QList<QObject *> result;
        // 'a' is index 0 and 'z' index 25, so the letters must be lower case a to z.
        for (QChar letter : letters)
            result.append(m_objects[letter.unicode() - 'a'].get());
        return result;
    }

    std::array<std::unique_ptr<QObject>, 26> m_objects;
};

// Plain objects need no GUI application.
QTEST_GUILESS_MAIN(ListRowDiffTest)
#include "ListRowDiffTest.moc"
