/*
 * Checks how the list's rows are composed, captioned, filtered, sorted and measured, plus a few
 * drawing sums of the cell view, without a table or a controller. Tests put records and fake
 * source items into a ListRowBuilder::Input, call rows() and compare titles, kinds or the row
 * objects themselves. Rows are plain QObject pointers, so what they show is read through
 * ListItemAccess. When a list is built again, the former rows go back in as oldRows, which lets a
 * row object survive a rebuild. Records live in a store that is made anew for each test.
 */
#include "journal/JournalHeaderItem.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListRowBuilder.h"
#include "mainwindow/ListTableCellView.h"
#include "mainwindow/MNewWorkTime.h"
#include "mainwindow/PlaceholderItem.h"
#include "model/AdditionContextMO.h"
#include "model/ListItemOperations.h"
#include "model/ReportMO.h"
#include "model/TimeRecordMO.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "support/ModelStoreFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using Mode = ListRowBuilder::DisplayMode;
using State = TimeRecordMO::WorkTimeState;

namespace {

// An item of an addition source.
class FakeSourceItem : public QObject, public ListItemInterface, public ListItemOperations {
public:
    // One string serves as title, UUID, search text and sort key, so a test steers filter and
    // order by the title alone. Two items with equal titles share their UUID too and can be told
    // apart by pointer only.
    FakeSourceItem(const QString &title, AdditionMO *addition = nullptr)
        : m_title(title)
        , m_addition(addition)
    {
    }
    QString listTitle() const override { return m_title; }
    QString subText1() const override { return u"Reminders"_qs; }
    QString subText2() const override { return {}; }
    QColor subText2Color() const override { return {}; }
    QString subText3() const override { return {}; }
    QString image() const override { return {}; }
    QString internalUUID() const override { return m_title; }
    bool isShowingDetails() const override { return false; }
    void setIsShowingDetails(bool) override { }
    QString searchString() const override { return m_title; }
    QString sortString() const override { return m_title; }
    AdditionMO *addition() const override { return m_addition; }

private:
    QString m_title;
    AdditionMO *m_addition;
};

QStringList titles(const QList<QObject *> &rows)
{
    QStringList result;
    for (const QObject *row : rows)
        result.append(ListItemAccess::title(row));
    return result;
}

} // namespace

class ListRowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_store = std::make_unique<ModelStoreFixture>(); }
    void cleanup() { m_store.reset(); }

    void trackingShowsRunningThenRecent()
    {
        // All four start at about the same time, so the order of this list, not their dates,
        // stands for newest first. The split takes b (Counting) and c (Idle) into tracking and
        // leaves a and d as recent, each part in its given order: b, c, a, d.
        const QList<TimeRecordMO *> newest { record(u"a"_qs, State::Stopped), record(u"b"_qs, State::Counting),
            record(u"c"_qs, State::Idle), record(u"d"_qs, State::Stopped) };
        ListRowBuilder::Input input;
        ListRowBuilder::sortNewestTimeRecords(newest, &input.tracking, &input.recent);
        const QList<QObject *> rows = ListRowBuilder::rows(input);
        QCOMPARE(titles(rows), (QStringList { u"b"_qs, u"c"_qs, u"a"_qs, u"d"_qs }));
        QCOMPARE(newest.at(1)->subText1(), ListRowBuilder::trackingCaption());
        QCOMPARE(newest.at(2)->subText1(), ListRowBuilder::idleCaption());
        QCOMPARE(newest.at(0)->subText1(), ListRowBuilder::recentCaption());
        // c opens a group of its own although it shares the tracking part with b, as its caption
        // differs. d follows a under the same caption, so it is the one row here that starts no
        // group.
        const QList<bool> tops { ListRowBuilder::topOfGroup(rows, 0, Mode::Tracking),
            ListRowBuilder::topOfGroup(rows, 1, Mode::Tracking), ListRowBuilder::topOfGroup(rows, 2, Mode::Tracking),
            ListRowBuilder::topOfGroup(rows, 3, Mode::Tracking) };
        QCOMPARE(tops, (QList<bool> { true, true, true, false }));
        QCOMPARE(ListRowBuilder::heightForRows(rows, Mode::Tracking), 160.0f);
    }

    // The window is asked for room for every row of a journal: its header is taller than a row.
    void journalHeightHoldsItsHeader()
    {
        JournalHeaderItem header;
        QList<QObject *> rows { &header };
        for (int i = 0; i < 9; ++i)
            rows.append(record(u"week %1"_qs.arg(i), State::Stopped));
        double shown = 0;
        for (const QObject *row : std::as_const(rows))
            shown += ListRowBuilder::rowHeight(row);
        // 64 for the header and 9 times 38 give 406 as drawn. The window asks for 426: ten rows at
        // 40, plus the 26 by which the header exceeds an ordinary row (64 - 38). Without the 26,
        // the 400 would fall 6 short and cut into the last row.
        QCOMPARE(shown, 64.0 + 9 * 38.0);
        QCOMPARE(ListRowBuilder::heightForRows(rows, Mode::Journal), 10 * 40.0f + 26.0f);
    }

    void emptyListsShowTheirPlaceholder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("sourceOffers");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<float>("height");
        // An empty cell identifier means that no row is expected. The heights are the row's own
        // plus 40 for the placeholders (226 + 40, 160 + 40) and plus 2 for the proposal (38 + 2).
        QTest::newRow("tracking") << int(Mode::Tracking) << QString() << false << NoTimeRecordItem::CellIdentifier
                                  << 266.0f;
        QTest::newRow("search, nothing offered")
            << int(Mode::Search) << u"abc"_qs << false << NoAdditionItem::CellIdentifier << 200.0f;
        // Three letters are too few for a proposal, and a source that offered something suppresses
        // the no-addition placeholder even if the search drops it all, so nothing is left to show.
        // The next case has four letters and gets a proposal.
        QTest::newRow("search, everything filtered") << int(Mode::Search) << u"zzz"_qs << true << QString() << 0.0f;
        QTest::newRow("search, proposal")
            << int(Mode::Search) << u"zzzz"_qs << false << ListItemInterface::ListCellIdentifier << 40.0f;
    }

    void emptyListsShowTheirPlaceholder()
    {
        QFETCH(int, mode);
        QFETCH(QString, search);
        QFETCH(bool, sourceOffers);
        QFETCH(QString, cell);
        QFETCH(float, height);
        FakeSourceItem item(u"Dentist"_qs);
        ListRowBuilder::Input input;
        input.mode = Mode(mode);
        input.searchString = search;
        input.owner = &m_owner;
        // sourceItems holds one list per source. Leaving it empty means that nothing was offered,
        // which differs from a list whose items all fail the search.
        if (sourceOffers)
            input.sourceItems.append(QList<QObject *> { &item });
        const QList<QObject *> rows = ListRowBuilder::rows(input);
        QCOMPARE(rows.size(), cell.isEmpty() ? 0 : 1);
        if (!cell.isEmpty()) {
            QCOMPARE(ListItemAccess::cellIdentifier(rows.constFirst()), cell);
            QCOMPARE(ListRowBuilder::rowHeight(rows.constFirst()),
                cell == NoTimeRecordItem::CellIdentifier     ? 226.0
                    : cell == NoAdditionItem::CellIdentifier ? 160.0
                                                             : 38.0);
        }
        QCOMPARE(ListRowBuilder::heightForRows(rows, Mode(mode)), height);
    }

    void searchRequiresEveryWord_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty filters nothing")
            << QString() << QStringList { u"Café Müller"_qs, u"Dentist"_qs, u"Müller report"_qs };
        QTest::newRow("case and diacritics") << u"MULLER"_qs << QStringList { u"Café Müller"_qs, u"Müller report"_qs };
        // Both words must occur, so "Müller report", which has just one of them, drops out. The
        // second space must not count as a word that fails to match.
        QTest::newRow("two words, two spaces") << u"cafe  muller"_qs << QStringList { u"Café Müller"_qs };
        QTest::newRow("one word missing") << u"cafe x"_qs << QStringList {};
    }

    void searchRequiresEveryWord()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        FakeSourceItem dentist(u"Dentist"_qs), cafe(u"Café Müller"_qs), report(u"Müller report"_qs);
        ListRowBuilder::Input input;
        input.mode = Mode::Search;
        input.searchString = search;
        input.owner = &m_owner;
        input.sourceItems.append(QList<QObject *> { &report, &dentist, &cafe });
        QList<QObject *> rows = ListRowBuilder::rows(input);
        // Searches of four characters or more end with a proposal row, here in three of the four
        // cases. It is taken off so that the comparison sees just the filtered and sorted items.
        if (!rows.isEmpty() && ListItemAccess::kind(rows.constLast()) == ListRowKind::NewWorkTime)
            rows.removeLast();
        QCOMPARE(titles(rows), expected);
    }

    void proposalKeepsItsIdentityWhileTyping()
    {
        ListRowBuilder::Input input;
        input.mode = Mode::Search;
        input.owner = &m_owner;
        input.searchString = u"abc"_qs;
        QList<QObject *> rows = ListRowBuilder::rows(input);
        QCOMPARE(ListItemAccess::kind(rows.constFirst()), ListRowKind::NoAddition);

        input.searchString = u"abcd"_qs;
        // The former rows hold just the placeholder here, so a proposal is made. In the next round
        // they hold that proposal, and the builder updates it instead of making another.
        input.oldRows = rows;
        rows = ListRowBuilder::rows(input);
        QCOMPARE(rows.size(), 1);
        auto proposal = qobject_cast<MNewWorkTime *>(rows.constFirst());
        QVERIFY(proposal);
        QCOMPARE(proposal->title(), u"abcd"_qs);
        QCOMPARE(proposal->textString(), u"abcd"_qs);

        // The spy can be attached only now that the proposal exists, and has to be before the next
        // build, which changes the text in place. As the object stays the same, whatever refers to
        // the row by pointer stays valid while the user types.
        QSignalSpy changes(proposal, &MNewWorkTime::valueChanged);
        input.searchString = u"abcde"_qs;
        input.oldRows = rows;
        rows = ListRowBuilder::rows(input);
        QCOMPARE(rows.constLast(), proposal);
        QCOMPARE(proposal->listTitle(), u"abcde"_qs);
        QVERIFY(changes.contains(QVariantList { u"listTitle"_qs }));
        QVERIFY(proposal->internalUUID().isEmpty());
    }

    void itemsCountedInTrackingAreNotOffered()
    {
        TimeRecordMO *running = record(u"running"_qs, State::Counting);
        auto context = context_()->insertNewObject<AdditionContextMO>(AdditionContextMO::EntityName);
        context->setTitle(u"Meeting"_qs);
        // This link is what rules the counted item out: its addition() is the same context object
        // that the running record holds. The search text is empty, so the filter plays no part.
        running->addAdditionsObject(context);
        FakeSourceItem counted(u"Meeting reminder"_qs, context), free(u"Call"_qs);
        ListRowBuilder::Input input;
        input.mode = Mode::Search;
        input.owner = &m_owner;
        input.tracking = { running };
        input.sourceItems = { QList<QObject *> { &counted, &free } };
        QCOMPARE(titles(ListRowBuilder::rows(input)), (QStringList { u"running"_qs, u"Call"_qs }));
    }

    // A source's items come in its own order; the list collates them by the user's language and
    // keeps that order among equal ones (events of one title at different times).
    void sourceItemsAreCollatedAndEqualOnesKeepTheirOrder()
    {
        // Copies the default locale so that it can be put back. That happens before the comparison
        // below, because a failing QCOMPARE returns from the function at once and would leave
        // German set for later tests.
        const QLocale before;
        QLocale::setDefault(QLocale(u"de_DE"_qs));
        std::vector<std::unique_ptr<FakeSourceItem>> items;
        QList<QObject *> offered, calls, meetings;
        // Even numbers give "call", odd ones "Meeting", twenty of each. By character code,
        // "Meeting" and "Zoo" would come before "call" and "Äpfel" last; German collation gives
        // Äpfel, call, Meeting, Zoo. An unstable sort may keep a few equal items in order by
        // chance, but hardly twenty.
        for (int i = 0; i < 40; ++i) {
            items.push_back(std::make_unique<FakeSourceItem>(i % 2 ? u"Meeting"_qs : u"call"_qs));
            offered.append(items.back().get());
            (i % 2 ? meetings : calls).append(items.back().get());
        }
        FakeSourceItem apples(u"Äpfel"_qs), zoo(u"Zoo"_qs);
        offered.insert(7, &zoo);
        offered.insert(20, &apples);
        ListRowBuilder::Input input;
        input.mode = Mode::Search;
        input.owner = &m_owner;
        input.sourceItems.append(offered);
        const QList<QObject *> rows = ListRowBuilder::rows(input);
        QLocale::setDefault(before);
        // Compared by object, not by title: equal titles would hide a change of order among the
        // calls or the meetings.
        QCOMPARE(rows, QList<QObject *> { &apples } + calls + meetings + QList<QObject *> { &zoo });
    }

    void placeholderIdentities()
    {
        NoAdditionItem first, second;
        // Asking twice must give the same UUID, so it cannot be generated per call, while two
        // placeholders of this kind differ from each other.
        QCOMPARE(first.internalUUID(), first.internalUUID());
        QVERIFY(!first.internalUUID().isEmpty());
        QVERIFY(first.internalUUID() != second.internalUUID());
        QVERIFY(NoTimeRecordItem().internalUUID().isEmpty());
        QVERIFY(EmptyTrackingItem().internalUUID().isEmpty());
        QVERIFY(!ListItemAccess::isSelectable(&first));
        QVERIFY(!ListItemAccess::isStartable(&first));
        QVERIFY(!ListItemAccess::menuForItem(&first));
        QVERIFY(!ListItemAccess::removeItem(&first));
    }

    void dayBar_data()
    {
        QTest::addColumn<double>("widthTick");
        QTest::addColumn<double>("endTick");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("end");
        // The cases can be followed by sums: 66 + 250 is 316, and a bar of 100 loses what exceeds
        // that; 20 - 5 leaves 15 with the end raised to 0; 3 - 10 is negative and gives a width of
        // 0.
        QTest::newRow("clipped at the track") << 100.0 << 250.0 << 66.0 << 250.0;
        QTest::newRow("past the day's end") << 20.0 << -5.0 << 15.0 << 0.0;
        QTest::newRow("inside") << 30.0 << 40.0 << 30.0 << 40.0;
        QTest::newRow("wholly past the end") << 3.0 << -10.0 << 0.0 << 0.0;
    }

    void dayBar()
    {
        QFETCH(double, widthTick);
        QFETCH(double, endTick);
        QFETCH(double, width);
        QFETCH(double, end);
        const std::optional<ListTableCellView::Bar> bar = ListTableCellView::barForTicks(widthTick, endTick);
        QVERIFY(bar);
        // startX is compared with the width column: it carries the length left after clipping, not
        // a position.
        QCOMPARE(bar->startX, width);
        QCOMPARE(bar->endX, end);
        // An end of -1 stands for no bar at all, although other negative ends such as -5 still
        // give one.
        QVERIFY(!ListTableCellView::barForTicks(widthTick, -1));
    }

    // A group's caption is drawn whole at the row's right end, however long it is; the title
    // beside it then ends before it.
    void captionsAreNotClipped_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("short") << u"Work"_qs;
        QTest::newRow("a place's") << u"Current Location"_qs;
        QTest::newRow("upper case") << u"CURRENT LOCATION"_qs;
        QTest::newRow("long") << u"Projects of the Landing Page Team"_qs;
    }

    void captionsAreNotClipped()
    {
        QFETCH(QString, caption);
        const QRect row(0, 0, 420, 38);
        const QRect header = ListTableCellView::groupHeaderRect(row, caption);
        // Measured with the cell view's own font, so the check holds whatever font the platform
        // supplies. As the right edge is the same for all captions, a longer one has to grow to
        // the left.
        QVERIFY(header.width() >= QFontMetrics(ListTableCellView::groupHeaderFont()).horizontalAdvance(caption));
        QCOMPARE(header.right(), ListTableCellView::groupHeaderRect(row, u"Work"_qs).right());
        QVERIFY(ListTableCellView::titleRight(row, caption, true) < header.left());
        QVERIFY(
            ListTableCellView::titleRight(row, caption, false) >= ListTableCellView::titleRight(row, caption, true));
    }

    void startImageAndDurationColour_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("image");
        QTest::newRow("counting") << int(State::Counting) << u"stopCounting"_qs;
        QTest::newRow("stopped") << int(State::Stopped) << u"startCounting"_qs;
        QTest::newRow("idle") << int(State::Idle) << u"pauseCounting"_qs;
    }

    void startImageAndDurationColour()
    {
        QFETCH(int, state);
        QFETCH(QString, image);
        TimeRecordMO *work = record(u"w"_qs, State(state));
        QCOMPARE(ListTableCellView::imageStartButtonName(work), image);
        // One colour in all three states, given as 69, 134 and 211 parts of 256, which a float
        // holds exactly.
        QCOMPARE(ListTableCellView::subText3Color(work), QColor::fromRgbF(0.26953125f, 0.5234375f, 0.82421875f));
        MNewWorkTime proposal;
        QVERIFY(ListTableCellView::imageStartButtonName(&proposal).isEmpty());
        QVERIFY(ListTableCellView::subText3Color(&proposal) != ListTableCellView::subText3Color(work));
    }

private:
    // The trailing underscore lets a local named context be initialised from this call. With a
    // method called context that would not compile, as the new local already hides it in its own
    // initialiser.
    ManagedObjectContext *context_() { return m_store->context(); }
    TimeRecordMO *record(const QString &title, State state)
    {
        auto record = context_()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setBuid(ModelObject::newBuid());
        record->setTitle(title);
        record->setCStartDate(Clock::now().addSecs(-600));
        record->setCDuration(300);
        record->setCState(state);
        return record;
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    QObject m_owner;
};

QTEST_MAIN(ListRowsTest)
#include "ListRowsTest.moc"
