/*
 * Exercises the exchange rate sheet on top of a real CurrencyController, with a local fake server
 * in place of the rate service. Pairs and the server address go into the user defaults, the
 * controller holds the live list, and the sheet edits it through its table, menu and buttons. The
 * tests read the controller's list back as short texts. Edits and fetched rates reach that list
 * first; the defaults follow when it is archived.
 */
#include "windows/RatesWindowController.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyController.h"
#include "services/CurrencyListModel.h"
#include "services/ExchangeRateQuery.h"
#include "support/FakeHttpServer.h"
#include "support/PinnedLocale.h"
#include "support/TestEnvironment.h"
#include "widgets/FieldNotice.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

namespace {

// Builds one pair in the form the defaults keep it, under the same keys the fetch test reads back.
QVariantMap stored(const QString &code1, const QString &code2, double rate)
{
    return { { u"CurrencyCode1"_qs, code1 }, { u"CurrencyCode2"_qs, code2 }, { u"Rate"_qs, rate } };
}

// Turns a pair into text such as "USD>EUR:0.72". QString::number keeps six significant digits, so
// 0.00612345 still comes out whole, and a pair without a rate ends in 0.
QStringList describe(const QList<CurrencyItemPtr> &items)
{
    QStringList texts;
    for (const CurrencyItemPtr &item : items)
        texts << item->currencyCode1() + u'>' + item->currencyCode2() + u':' + QString::number(item->rate());
    return texts;
}

} // namespace

class RatesWindowControllerTest : public QObject {
    Q_OBJECT

    // Its typed and expected rates are American English numbers.
    const PinnedLocale m_pinnedLocale;

private:
    UserDefaults *defaults() const { return UserDefaults::standardUserDefaults(); }
    QList<CurrencyItemPtr> items() const { return m_controller->currencyArray(); }
    // isHidden() tells whether the indicator itself was hidden, whatever the state of the windows
    // around it.
    bool progressShown() const { return !m_sheet->progressIndicator()->isHidden(); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<CurrencyController> m_controller;
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<RatesWindowController> m_sheet;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_server = std::make_unique<FakeHttpServer>();
        // The settings are stored before the controller is built, so it finds them however early
        // it reads. Many tests count on this order of pairs: USD in row 0, GBP in row 1.
        defaults()->setObject(m_server->url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        defaults()->setObject(u"EUR"_qs, CurrencyKeys::DefaultCurrency);
        defaults()->setObject(QVariantList { stored(u"USD"_qs, u"EUR"_qs, 0.72), stored(u"GBP"_qs, u"EUR"_qs, 1.1) },
            CurrencyKeys::Currencies);
        m_controller = std::make_unique<CurrencyController>();
        m_parent = std::make_unique<QWidget>();
        m_parent->show();
        m_sheet = std::make_unique<RatesWindowController>(m_controller.get());
        m_sheet->beginSheet(m_parent.get());
    }
    void cleanup()
    {
        // The sheet goes first, because it was given a plain pointer to the controller and its
        // dialog is a child of the parent widget. The environment goes last.
        m_sheet.reset();
        m_parent.reset();
        m_controller.reset();
        m_server.reset();
        m_env.reset();
    }

    void opensWindowModalOverItsParent()
    {
        QDialog *window = m_sheet->window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        QCOMPARE(window->parentWidget(), m_parent.get());
        QCOMPARE(m_sheet->tableView()->model()->rowCount(), 2);
        // Closing hides the dialog without deleting it, so the pointer can still be asked
        // afterwards.
        m_sheet->closeSheet();
        QVERIFY(!window->isVisible());
    }

    void addsAndRemovesRates()
    {
        m_sheet->addRemoveAction(RatesWindowController::Segment::Add);
        // The new pair repeats the codes and rate of the first one, so the list may hold
        // duplicates.
        QCOMPARE(describe(items()).last(), u"USD>EUR:0.72"_qs);
        QCOMPARE(items().size(), 3);

        m_sheet->currencyMenu()->actions().at(6)->trigger(); // CHF
        // Choosing a currency appends a pair; with no rate known for it, the rate is 0.
        QCOMPARE(describe(items()).last(), u"CHF>EUR:0"_qs);

        QTableView *table = m_sheet->tableView();
        // Rows 0 and 3 of the four are selected, leaving a gap. Once row 0 is gone the old row 3
        // is row 2, so a removal that kept using the old indexes would take the wrong pair or
        // none.
        table->clearSelection();
        table->selectionModel()->select(
            table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(
            table->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_sheet->addRemoveAction(RatesWindowController::Segment::Remove);
        QCOMPARE(describe(items()), (QStringList { u"GBP>EUR:1.1"_qs, u"USD>EUR:0.72"_qs }));
    }

    void editsAreCheckedAndCommittedOnClose()
    {
        QAbstractItemModel *model = m_sheet->tableView()->model();
        // A code of four letters and a negative rate are refused, while " chf " is accepted and
        // stored trimmed and in capitals.
        QVERIFY(!model->setData(model->index(0, 0), u"EURO"_qs));
        QVERIFY(!model->setData(model->index(0, 2), -1.0));
        QVERIFY(model->setData(model->index(0, 0), u" chf "_qs));

        QTableView *table = m_sheet->tableView();
        const QModelIndex rate = model->index(1, 2);
        table->setCurrentIndex(rate);
        table->edit(rate);
        auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(rate));
        QVERIFY(editor);
        QCOMPARE(editor->text(), u"1.1"_qs);
        // The text stays in the open editor and is not committed here, so the new rate can reach
        // the list only through closeSheet().
        editor->setText(u"0.00612345"_qs);
        m_sheet->closeSheet();
        // The first pair changed its code and kept its rate of 0.72.
        QCOMPARE(describe(items()), (QStringList { u"CHF>EUR:0.72"_qs, u"GBP>EUR:0.00612345"_qs }));
    }

    // A rate typed in the sheet beyond any real one, or no number, is refused with a note that
    // says what a rate may be; the pair keeps its rate.
    void impossibleRatesAreRefusedWithAReason_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // 1e39 is past the largest float, about 3.4e38, though a double can hold it.
        QTest::newRow("infinite") << u"1e39"_qs << u"1.1"_qs;
        QTest::newRow("beyond any rate") << u"5e6"_qs << u"1.1"_qs;
        QTest::newRow("too small to mean anything") << u"1e-9"_qs << u"1.1"_qs;
        QTest::newRow("no number") << u"lots"_qs << u"1.1"_qs;
        QTest::newRow("a real rate") << u"0.0061"_qs << u"0.0061"_qs;
        // Zero is accepted, since it marks a pair whose rate is not known yet.
        QTest::newRow("no rate yet") << u"0"_qs << u"0"_qs;
    }
    void impossibleRatesAreRefusedWithAReason()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QTableView *table = m_sheet->tableView();
        const QModelIndex rate = table->model()->index(1, 2);
        table->setCurrentIndex(rate);
        table->edit(rate);
        auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(rate));
        QVERIFY(editor);
        editor->setText(typed);
        // Emits by hand what the delegate sends when editing ends, so the view writes the editor's
        // text to the model.
        Q_EMIT table->itemDelegate()->commitData(editor);
        QCOMPARE(describe(items()).at(1), u"GBP>EUR:"_qs + kept);
        const FieldNotice *notice = FieldNotice::current();
        // A note must appear exactly when the typed text was not taken over.
        QCOMPARE(notice != nullptr, kept != typed);
        // The note has to name the upper limit as the locale writes it, here 1,000,000.
        if (notice)
            QVERIFY2(notice->text().contains(QLocale().toString(1000000.0, 'f', 0)), qPrintable(notice->text()));
        // The note is reached through a static call and could outlast this row, so it is hidden
        // before the next one looks for it.
        FieldNotice::hide();
    }

    void fetchingWithNothingSelectedDoesNothing()
    {
        m_sheet->tableView()->clearSelection();
        m_sheet->retriveSelectedRates();
        // Lets anything already due run, so that a request sent with a short delay would be
        // noticed.
        m_env->advance(0);
        QVERIFY(!m_sheet->isBusy());
        QVERIFY(!progressShown());
        QVERIFY(m_server->requests().isEmpty());
    }

    void fetchShowsProgressAndAppliesRates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("reported");
        QTest::newRow("answered") << 200 << QStringList { u"USD>EUR:0.9"_qs, u"GBP>EUR:1.15"_qs } << false;
        // The failing answer carries the same rates in its body, so unchanged rates show that the
        // status decides and not the text.
        QTest::newRow("failed") << 503 << QStringList { u"USD>EUR:0.72"_qs, u"GBP>EUR:1.1"_qs } << true;
    }
    void fetchShowsProgressAndAppliesRates()
    {
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        QFETCH(bool, reported);
        m_server->setResponse({ status,
            "<query><rate><Name>USD/EUR</Name><Rate>0.9</Rate></rate>"
            "<rate><Name>GBP/EUR</Name><Rate>1.15</Rate></rate></query>" });
        m_sheet->retriveAllRates();
        // Checked before the event loop runs: the sheet turns busy within the call itself.
        QVERIFY(m_sheet->isBusy());
        QVERIFY(progressShown());
        // The answer comes over a real connection, so the event loop has to run until the fetch is
        // over.
        QTRY_VERIFY(!m_sheet->isBusy());
        QVERIFY(!progressShown());
        QCOMPARE(describe(items()), expected);
        QCOMPARE(m_sheet->statusLabel()->text().isEmpty(), !reported);
        QCOMPARE(m_sheet->tableView()->model()->data(m_sheet->tableView()->model()->index(1, 2)).toDouble(),
            reported ? 1.1 : 1.15);

        // Fetched rates live in memory until the list is next archived.
        QCOMPARE(defaults()->arrayForKey(CurrencyKeys::Currencies).at(1).toMap().value(u"Rate"_qs).toDouble(), 1.1);
    }

    // What the user adds in the sheet is kept at quit, with or without a rate yet, and so is a
    // pair the user edited while a conversion's query for it was out; a pair added only for a
    // query that never answered is not.
    void pairsAddedInTheSheetAreKept()
    {
        const auto choose = [this](const QString &code) {
            for (QAction *action : m_sheet->currencyMenu()->actions()) {
                if (action->text() == code)
                    action->trigger();
            }
        };
        choose(u"CHF"_qs);
        choose(u"JPY"_qs);
        // With this response the queries below get no answer and end by their timeout.
        m_server->setResponse({ 200, {}, {}, true });
        m_controller->getRatesForCurrencyCodes({ u"SEK"_qs, u"EUR"_qs }, [](const auto &) {});
        m_controller->getRatesForCurrencyCodes({ u"NOK"_qs, u"EUR"_qs }, [](const auto &) {});
        m_env->advance(0);
        // Two stored pairs, two chosen ones and two for each query: rows 4 and 5 belong to SEK, 6
        // and 7 to NOK. Row 6 is the one edited next.
        QCOMPARE(items().size(), 8);
        QAbstractItemModel *model = m_sheet->tableView()->model();
        QVERIFY(model->setData(model->index(6, 2), 0.09)); // NOK to EUR, by hand
        m_sheet->closeSheet();

        m_controller->archiveCurrencies();
        const QStringList kept { u"USD>EUR:0.72"_qs, u"GBP>EUR:1.1"_qs, u"CHF>EUR:0"_qs, u"JPY>EUR:0"_qs,
            u"NOK>EUR:0.09"_qs };
        // A second controller reads the archived list from the same defaults, as the next launch
        // would. The unanswered pairs are already left out, although the first controller still
        // holds them.
        CurrencyController relaunched;
        QCOMPARE(describe(relaunched.currencyArray()), kept);

        // The queries time out: what they alone added goes, the pair edited by hand stays.
        m_env->advance(ExchangeRateQuery::TimeoutSeconds);
        QTRY_COMPARE(describe(items()), kept);
    }
};

QTEST_MAIN(RatesWindowControllerTest)
#include "RatesWindowControllerTest.moc"
