/*
 * Runs the journal of one report through two states, first with no rate from francs to euros and
 * then with one, and compares the header, the total and the group rows. Setup stores an hour of
 * work in each currency and gives a list controller the journal as its row source; the rows are
 * then awaited while the event loop runs. The test enters the rate through the shared currency
 * controller alone, and the journal must follow from there.
 */
#include "../model/ReportTestStore.h"
#include "journal/JournalHeaderItem.h"
#include "mainwindow/ListCountingActions.h"
#include "mainwindow/ListItemAccess.h"
#include "mainwindow/ListJournalRows.h"
#include "mainwindow/ListViewController.h"
#include "model/TimeRecordGroupItem.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyItem.h"
#include "services/MissingRateText.h"

#include <QLabel>
#include <QTest>

namespace {
// The list controller takes its counting actions in the constructor. Nothing is counted here, so
// starting answers null and the other calls do nothing.
class NoCounting : public ListCountingActions {
public:
    TimeRecordMO *startWithItem(QObject *) override { return nullptr; }
    void stopTimeRecord(TimeRecordMO *, TimeRecordMO::StopMode) override { }
    void resolveIdleTimeRecord(TimeRecordMO *) override { }
    void setSelectedTableItem(QObject *) override { }
};

const QString Mark = QString(QChar(MissingRateText::Mark));
} // namespace

// The journal of a euro report that holds Swiss francs, while no rate between the two is known:
// its header and the francs' group row are marked and name the pair; entering the rate computes
// the journal again, converted and unmarked.
class ListJournalRatesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ReportTestStore::pinLocale(); }

    void init()
    {
        m_store = std::make_unique<ReportTestStore>();
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(CurrencyKeys::ExchangeRateServiceURL);
        defaults->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        // The one stored rate joins dollars and euros, so it gives no way from francs to euros.
        defaults->setObject(QVariantList { QVariantMap { { u"CurrencyCode1"_qs, u"USD"_qs },
                                { u"CurrencyCode2"_qs, u"EUR"_qs }, { u"Rate"_qs, 0.8 } } },
            CurrencyKeys::Currencies);
        // One record of 3600 seconds per currency, each on its own timeline, which later gives two
        // group rows.
        for (const QString &currency : { u"EUR"_qs, u"CHF"_qs }) {
            m_store->workTime(currency, ReportTestStore::local(2026, 3, 17, 9), 3600,
                m_store->timeline(currency.toLower()), currency);
        }
        ReportMO *report = ReportMO::createReportType(1, m_store->context);
        report->setDateOffset(-1);
        report->setGroupBy(1);
        QVERIFY(CoreDataController::sharedCoreDataController()->saveChangesWaitInContext(m_store->context));

        m_list = std::make_unique<ListViewController>(std::make_shared<NoCounting>());
        m_journal = std::make_shared<ListJournalRows>(m_list.get());
        m_list->setJournalSource(m_journal);
        m_journal->setCurrentReport(report);
        m_list->setDisplayMode(ListViewController::DisplayMode::Journal);
        // The rows may arrive after the mode is set, so the header row is awaited before a view is
        // asked for it.
        QTRY_VERIFY(header());
        m_headerView = m_journal->headerView(header(), nullptr);
        QVERIFY(m_headerView);
        m_headerView->resize(380, 64);
        QTRY_COMPARE(groups().size(), 2);
    }

    void cleanup()
    {
        // The header view was made without a parent, so the test deletes it itself, while the list
        // and the journal still exist.
        delete m_headerView;
        m_list.reset();
        m_journal.reset();
        m_store.reset();
    }

    void missingRateIsMarkedUntilTheRateIsEntered()
    {
        // This label is looked up once and read again after the rate is entered, so the header
        // view has to update it in place.
        QLabel *mark = m_headerView->findChild<QLabel *>(u"journalRateMark"_qs);
        QVERIFY(mark);
        QVERIFY(!mark->isHidden());
        QVERIFY2(mark->toolTip().contains(u"CHF to EUR"_qs), qPrintable(mark->toolTip()));
        QVERIFY(mark->toolTip().contains(u"Exchange Rates"_qs));
        // Unconverted, a franc counts as a euro: 60 + 60.
        QVERIFY(qAbs(header()->report()->totalRevenue() - 120) < 0.01);
        for (TimeRecordGroupItem *group : groups()) {
            // The first record tells which group this is. Comparing with `francs` checks both
            // ways: the euro group must carry neither mark nor tooltip.
            const bool francs = group->timeRecordArray().value(0)->currency() == u"CHF"_qs;
            QCOMPARE(group->subText2().endsWith(Mark), francs);
            QCOMPARE(group->toolTip().contains(u"CHF to EUR"_qs), francs);
            QCOMPARE(ListItemAccess::toolTip(group).isEmpty(), !francs);
        }

        // The user enters the rate in the rate sheet.
        auto item = std::make_shared<CurrencyItem>(u"CHF"_qs, u"EUR"_qs, 0.0);
        // The item joins the controller with rate 0, then gets its rate, and the change is
        // announced last, when 0.5 can be read from it.
        CurrencyController::sharedCurrencyController()->appendItem(item);
        item->setRate(0.5);
        CurrencyController::sharedCurrencyController()->noteItemChanged(item);

        QTRY_VERIFY(mark->isHidden());
        QVERIFY(mark->toolTip().isEmpty());
        // Read without waiting: once the mark is hidden, the total must be converted too, 60 + 60
        // * 0.5 = 90.
        QVERIFY(qAbs(header()->report()->totalRevenue() - 90) < 0.01);
        QTRY_COMPARE(groups().size(), 2);
        // The groups are collected anew, as computing the journal again may have replaced the row
        // objects.
        for (TimeRecordGroupItem *group : groups()) {
            QVERIFY2(!group->subText2().contains(Mark), qPrintable(group->subText2()));
            QVERIFY(group->toolTip().isEmpty());
        }
    }

private:
    // Searches the current rows at each call, so it can be polled; null until a header row is
    // there.
    JournalHeaderItem *header() const
    {
        for (QObject *row : m_list->tableSourceArray()) {
            if (auto item = qobject_cast<JournalHeaderItem *>(row))
                return item;
        }
        return nullptr;
    }
    QList<TimeRecordGroupItem *> groups() const
    {
        QList<TimeRecordGroupItem *> result;
        for (QObject *row : m_list->tableSourceArray()) {
            if (auto group = qobject_cast<TimeRecordGroupItem *>(row))
                result.append(group);
        }
        return result;
    }

    std::unique_ptr<ReportTestStore> m_store;
    std::unique_ptr<ListViewController> m_list;
    std::shared_ptr<ListJournalRows> m_journal;
    QWidget *m_headerView = nullptr;
};

QTEST_MAIN(ListJournalRatesTest)
#include "ListJournalRatesTest.moc"
