/*
 * Checks the list of exchange rates from storage through lookup and network query and back to
 * storage. The controller reads the stored list, or starts from a default pair, and answers
 * lookups from a direct rate or the inverse of the opposite one. For an unknown pair it queries a
 * local fake server, applies the usable rates and archives them; a failure restores the list and
 * is remembered for a while. Answers arrive after the call has returned, so tests advance the
 * manual scheduler for queued work and time-outs and let the event loop turn for the loopback
 * traffic.
 */
#include "services/CurrencyController.h"
#include "platform/UserDefaults.h"
#include "services/ExchangeRateQuery.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using Failure = ExchangeRateQuery::Failure;
using RateAnswer = CurrencyController::RateAnswer;
using RateQueryResult = CurrencyController::RateQueryResult;

namespace {

QVariantMap stored(const QString &code1, const QString &code2, double rate)
{
    return { { u"CurrencyCode1"_qs, code1 }, { u"CurrencyCode2"_qs, code2 }, { u"Rate"_qs, rate } };
}

// Names and rates go into the XML unescaped, so they must not contain markup. Rates are text,
// which lets a test send something like N/A.
QByteArray rateAnswer(const QList<std::pair<QString, QString>> &rates)
{
    QByteArray xml = "<?xml version=\"1.0\"?><query><results>";
    for (const auto &[name, rate] : rates)
        xml += "<rate id=\"x\"><Name>" + name.toUtf8() + "</Name><Rate>" + rate.toUtf8() + "</Rate></rate>";
    return xml + "</results></query>";
}

// Gives one text per pair in list order, such as USD>EUR:0.72; a pair still without a rate ends in
// :0.
QStringList describe(const QList<CurrencyItemPtr> &items)
{
    QStringList texts;
    for (const CurrencyItemPtr &item : items)
        texts << item->currencyCode1() + u'>' + item->currencyCode2() + u':' + QString::number(item->rate());
    return texts;
}

} // namespace

class CurrencyControllerTest : public QObject {
    Q_OBJECT

private:
    UserDefaults *defaults() const { return UserDefaults::standardUserDefaults(); }

    // Asks for codes[0] to codes[1] and waits for the answer, over the loopback network and
    // the manual scheduler.
    RateAnswer fetch(const QStringList &codes)
    {
        std::optional<RateAnswer> answer;
        m_controller->getRatesForCurrencyCodes(codes, [&answer](const RateAnswer &a) { answer = a; });
        m_env->advance(0);
        // QTRY_VERIFY leaves the function it stands in with a plain return, which doesn't compile
        // in one that returns a value; the lambda gives it a void function to leave.
        if (!answer)
            [&] { QTRY_VERIFY(answer.has_value()); }();
        // If no answer came, the rate is -1, which none of the tests expects, so the caller's
        // comparison fails too.
        return answer.value_or(RateAnswer { -1.0, {} });
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<CurrencyController> m_controller;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_server = std::make_unique<FakeHttpServer>();
        // The endpoint comes from the settings, so pointing them at the fake server is enough to
        // keep the queries local.
        defaults()->setObject(m_server->url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        m_controller = std::make_unique<CurrencyController>();
    }
    void cleanup()
    {
        // The controller is released before the server and the environment its queries depend on.
        m_controller.reset();
        m_server.reset();
        m_env.reset();
    }

    void loadsAndNormalisesTheStoredList_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("archiveWrites");
        // With nothing stored, or an empty list, the controller starts from one default pair,
        // which the archive then has to write.
        QTest::newRow("nothing stored") << QVariant() << QStringList { u"USD>EUR:0.72"_qs } << true;
        QTest::newRow("empty list") << QVariant(QVariantList {}) << QStringList { u"USD>EUR:0.72"_qs } << true;
        // This list is already in its final form, so archiving it must not touch the settings.
        QTest::newRow("codes") << QVariant(QVariantList { stored(u"GBP"_qs, u"EUR"_qs, 1.1) })
                               << QStringList { u"GBP>EUR:1.1"_qs } << false;
        // A locale identifier is replaced by the currency of its country: de_DE gives EUR and
        // en_US gives USD.
        QTest::newRow("locale identifiers") << QVariant(QVariantList { stored(u"de_DE"_qs, u"en_US"_qs, 1.2) })
                                            << QStringList { u"EUR>USD:1.2"_qs } << true;
        // A name that is no locale stays as it is, while an entry that isn't a dictionary is
        // dropped: two entries in, one out, and so the archive writes.
        QTest::newRow("no currency kept as stored")
            << QVariant(QVariantList { stored(u"Gold"_qs, u"EUR"_qs, 2.0), QVariant(u"junk"_qs) })
            << QStringList { u"Gold>EUR:2"_qs } << true;
    }
    void loadsAndNormalisesTheStoredList()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, archiveWrites);
        defaults()->setObject(stored, CurrencyKeys::Currencies);

        // The first access loads the list; it comes before the spy, so that the spy counts just
        // what the archive writes.
        QCOMPARE(describe(m_controller->currencyArray()), expected);
        QSignalSpy changed(defaults(), &UserDefaults::valueChanged);
        m_controller->archiveCurrencies();
        QCOMPARE(changed.count(), archiveWrites ? 1 : 0);
        QCOMPARE(defaults()->arrayForKey(CurrencyKeys::Currencies).size(), expected.size());
    }

    void archivingAnEmptyListKeepsTheStoredOne()
    {
        defaults()->setObject(QVariantList { stored(u"GBP"_qs, u"EUR"_qs, 1.1) }, CurrencyKeys::Currencies);
        m_controller->removeItem(m_controller->currencyArray().constFirst());
        QVERIFY(m_controller->currencyArray().isEmpty());
        // An empty list in memory isn't written, so the stored pair is still there afterwards.
        m_controller->archiveCurrencies();
        QCOMPARE(defaults()->arrayForKey(CurrencyKeys::Currencies).size(), 1);
    }

    // A pair added for a query that has not answered has no rate yet; the archive (the quit's)
    // leaves it out instead of storing rate 0.
    void pairsWithoutARateAreNotArchived()
    {
        defaults()->setObject(QVariantList { stored(u"GBP"_qs, u"EUR"_qs, 1.1) }, CurrencyKeys::Currencies);
        // Loads the stored list before the query adds its pairs to it.
        m_controller->currencyArray();
        // The server stays silent, so the pair is still waiting for its rate when the archive
        // runs.
        m_server->setResponse({ 200, {}, {}, true });
        m_controller->getRatesForCurrencyCodes({ u"CHF"_qs, u"EUR"_qs }, [](const RateAnswer &) {});
        m_env->advance(0);
        // The pair is in the list at rate 0 while its query runs; the check makes sure that the
        // archive really has something to leave out.
        QVERIFY(describe(m_controller->currencyArray()).contains(u"CHF>EUR:0"_qs));
        m_controller->archiveCurrencies();
        const QVariantList archived = defaults()->arrayForKey(CurrencyKeys::Currencies);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(archived.constFirst().toMap().value(CurrencyKeys::CurrencyCode1).toString(), u"GBP"_qs);
    }

    // What the rate sheet changes (pairs added, a rate typed or fetched, a pair removed) is in the
    // settings in the next turn of the main loop, as any other setting, not only at the quit.
    void sheetEditsAreArchivedAtOnce()
    {
        // Reads the settings themselves and not the controller's list, so it shows what has
        // actually been written.
        const auto archived = [this] {
            QStringList texts;
            for (const QVariant &entry : defaults()->arrayForKey(CurrencyKeys::Currencies)) {
                const QVariantMap item = entry.toMap();
                texts << item.value(CurrencyKeys::CurrencyCode1).toString() + u'>'
                        + item.value(CurrencyKeys::CurrencyCode2).toString() + u':'
                        + QString::number(item.value(CurrencyKeys::Rate).toDouble());
            }
            return texts;
        };
        defaults()->setObject(QVariantList { stored(u"USD"_qs, u"EUR"_qs, 0.92) }, CurrencyKeys::Currencies);
        const auto swiss = std::make_shared<CurrencyItem>(u"CHF"_qs, u"EUR"_qs, 0.0);
        m_controller->appendItem(swiss);
        // The write is queued for the next turn, which this runs.
        m_env->advance(0);
        // A pair the user appended is stored even at rate 0, unlike one that was added just for a
        // running query.
        QCOMPARE(archived(), (QStringList { u"USD>EUR:0.92"_qs, u"CHF>EUR:0"_qs }));

        swiss->setRate(1.05);
        // The item is changed in place through the shared pointer; this call tells the controller
        // about it, which queues the write.
        m_controller->noteItemChanged(swiss);
        m_env->advance(0);
        QCOMPARE(archived(), (QStringList { u"USD>EUR:0.92"_qs, u"CHF>EUR:1.05"_qs }));

        m_server->setResponse({ 200, rateAnswer({ { u"CHF/EUR"_qs, u"1.07"_qs } }) });
        bool answered = false;
        m_controller->getRatesForCurrencyItems({ swiss }, [&answered](const RateQueryResult &) { answered = true; });
        QTRY_VERIFY(answered);
        // The answer's callback comes first, and the archive may follow a turn later.
        m_env->advance(0);
        QCOMPARE(archived(), (QStringList { u"USD>EUR:0.92"_qs, u"CHF>EUR:1.07"_qs }));

        m_controller->removeItem(m_controller->currencyArray().constFirst());
        m_env->advance(0);
        QCOMPARE(archived(), QStringList { u"CHF>EUR:1.07"_qs });
    }

    void ratesIntoADestinationSkipUnusableRates()
    {
        // Seven entries, two of them usable for EUR. EUR to USD has another destination, the
        // second GBP entry has rate 0 and must not replace 1.1, and the negative, the 5e9 and the
        // infinite rates are refused.
        defaults()->setObject(QVariantList { stored(u"USD"_qs, u"EUR"_qs, 0.72), stored(u"GBP"_qs, u"EUR"_qs, 1.1),
                                  stored(u"EUR"_qs, u"USD"_qs, 1.3), stored(u"GBP"_qs, u"EUR"_qs, 0.0),
                                  stored(u"CHF"_qs, u"EUR"_qs, -2.0), stored(u"NOK"_qs, u"EUR"_qs, 5e9),
                                  stored(u"SEK"_qs, u"EUR"_qs, std::numeric_limits<double>::infinity()) },
            CurrencyKeys::Currencies);
        const QHash<QString, double> expected = { { u"USD"_qs, 0.72 }, { u"GBP"_qs, 1.1 } };
        QCOMPARE(m_controller->ratesForDestinartionCurrency(u"EUR"_qs), expected);
        // A currency converts to itself at 1 without any stored pair.
        QCOMPARE(m_controller->knownFactor(u"EUR"_qs, u"EUR"_qs), std::optional<double>(1.0));
        QCOMPARE(m_controller->knownFactor(u"CHF"_qs, u"EUR"_qs), std::nullopt);
        QCOMPARE(m_controller->knownFactor(u"NOK"_qs, u"EUR"_qs), std::nullopt);
    }

    // A pair stored in one direction only, or without a rate in one, converts the other way
    // through the inverse of the rate it has; the direct rate wins where both are known.
    void aMissingDirectionIsTakenThroughItsInverse_data()
    {
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("expected"); // 0: none known

        const QVariantList usdToEur { stored(u"USD"_qs, u"EUR"_qs, 0.8) };
        QTest::newRow("direct") << usdToEur << u"USD"_qs << u"EUR"_qs << 0.8;
        // 1 / 0.8 = 1.25.
        QTest::newRow("inverse") << usdToEur << u"EUR"_qs << u"USD"_qs << 1.25;
        // A rate of 0 counts as none, so the inverse is used although a direct pair exists.
        QTest::newRow("direct without a rate")
            << QVariantList { stored(u"EUR"_qs, u"USD"_qs, 0.0), stored(u"USD"_qs, u"EUR"_qs, 0.8) } << u"EUR"_qs
            << u"USD"_qs << 1.25;
        // The direct 1.3 differs from the inverse 1.25, so the result shows which one was taken.
        QTest::newRow("both known") << QVariantList { stored(u"USD"_qs, u"EUR"_qs, 0.8),
            stored(u"EUR"_qs, u"USD"_qs, 1.3) }
                                    << u"EUR"_qs << u"USD"_qs << 1.3;
        // A rate that can't be used directly can't be used through its inverse either, so the
        // result isn't -0.5.
        QTest::newRow("inverse unusable")
            << QVariantList { stored(u"CHF"_qs, u"EUR"_qs, -2.0) } << u"EUR"_qs << u"CHF"_qs << 0.0;
        QTest::newRow("other pair") << usdToEur << u"EUR"_qs << u"CHF"_qs << 0.0;
    }
    void aMissingDirectionIsTakenThroughItsInverse()
    {
        QFETCH(QVariantList, list);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, expected);
        defaults()->setObject(list, CurrencyKeys::Currencies);
        m_server->setResponse({ 503, "down" });

        const std::optional<double> factor = m_controller->knownFactor(from, to);
        QCOMPARE(factor.value_or(0.0), expected);
        // For an unknown pair conversionFactor() would start a query, so the checks below hold
        // only where a factor is known.
        if (expected == 0.0)
            return;
        // Nothing is asked for, nothing is added.
        QCOMPARE(m_controller->conversionFactor(from, to), expected);
        m_env->advance(0);
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(m_controller->currencyArray().size(), list.size());
    }

    void fetchAppliesOnlyRequestedPairsAndArchives()
    {
        // The answer holds two pairs nobody asked for, USD/EUR and JPY/EUR, and names one of the
        // wanted pairs in the form "CHF to GBP".
        m_server->setResponse({ 200,
            rateAnswer({ { u"GBP/CHF"_qs, u"1.15"_qs }, { u"CHF to GBP"_qs, u"0.87"_qs }, { u"USD/EUR"_qs, u"0.5"_qs },
                { u"JPY/EUR"_qs, u"0.006"_qs } }) });
        QSignalSpy ratesChanged(m_controller.get(), &CurrencyController::ratesChanged);

        const RateAnswer answer = fetch({ u"GBP"_qs, u"CHF"_qs });
        QVERIFY(!answer.error);
        QCOMPARE(answer.rate, 1.15);
        // USD to EUR keeps 0.72 although the answer said 0.5, and JPY isn't added. Asking by codes
        // also fetches the reverse direction, here CHF to GBP.
        QCOMPARE(describe(m_controller->currencyArray()),
            (QStringList { u"USD>EUR:0.72"_qs, u"GBP>CHF:1.15"_qs, u"CHF>GBP:0.87"_qs }));
        QCOMPARE(defaults()->arrayForKey(CurrencyKeys::Currencies).size(), 3);
        // One signal for the whole answer, though two rates changed.
        QCOMPARE(ratesChanged.count(), 1);

        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request &request = m_server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Vorlo"));
        QVERIFY2(request.target.startsWith("/v1/public/yql?q="), request.target);
        // Percent-decoded this is ("CHFGBP","GBPCHF"): both directions travel in one request.
        QVERIFY2(request.target.contains("%28%22CHFGBP%22%2C%22GBPCHF%22%29"), request.target);
    }

    void failedFetchLeavesTheListAsItWas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sendsLength");
        const auto withRate = [](const QString &rate) {
            return rateAnswer({ { u"GBP/CHF"_qs, rate }, { u"CHF/GBP"_qs, u"0.87"_qs } });
        };
        // The reverse rate alone doesn't help: the pair that was asked for is missing, so the
        // query fails and 0.87 isn't kept.
        QTest::newRow("pair missing") << 200 << rateAnswer({ { u"CHF/GBP"_qs, u"0.87"_qs } }) << true;
        QTest::newRow("rate zero") << 200 << withRate(u"0"_qs) << true;
        QTest::newRow("rate negative") << 200 << withRate(u"-1.15"_qs) << true;
        QTest::newRow("rate not a number") << 200 << withRate(u"N/A"_qs) << true;
        QTest::newRow("rate nan") << 200 << withRate(u"nan"_qs) << true;
        QTest::newRow("rate infinite") << 200 << withRate(u"inf"_qs) << true;
        QTest::newRow("status 429") << 429 << withRate(u"1.15"_qs) << true;
        // The status says success here, so the failure has to be recognised from a body that isn't
        // XML.
        QTest::newRow("rate limit text") << 200 << QByteArray("429 Too Many Requests") << true;
        QTest::newRow("status 500") << 500 << withRate(u"1.15"_qs) << true;
        // The first 60 bytes end inside the first name, right after "GBP/", so the document breaks
        // off with open elements.
        QTest::newRow("broken xml") << 200 << withRate(u"1.15"_qs).left(60) << true;
        // Two MiB of blanks between elements keep the XML well formed, so size is the one reason
        // left to refuse it.
        const QByteArray padding(2 * 1024 * 1024, ' ');
        const QByteArray large = QByteArray(withRate(u"1.15"_qs)).replace("<query>", QByteArray("<query>" + padding));
        QTest::newRow("too large") << 200 << large << true;
        // Without an announced length the size can be noticed only while the body is coming in.
        QTest::newRow("too large, no length") << 200 << large << false;
    }
    void failedFetchLeavesTheListAsItWas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sendsLength);
        m_server->setResponse({ status, body, "text/xml", false, sendsLength });

        const RateAnswer answer = fetch({ u"GBP"_qs, u"CHF"_qs });
        // 1.0 is what a failed query hands out, so the error has to be checked to tell it from a
        // real rate of 1.
        QCOMPARE(answer.rate, 1.0);
        QVERIFY(answer.error);
        QCOMPARE(answer.error->description, u"No exchange rate was found from GBP to CHF."_qs);
        QCOMPARE(describe(m_controller->currencyArray()), QStringList { u"USD>EUR:0.72"_qs });
        // Not even the default pair is written: a failed query leaves the settings untouched.
        QVERIFY(!defaults()->hasStoredValue(CurrencyKeys::Currencies));
        QCOMPARE(m_server->requests().size(), 1);
    }

    void withoutEndpointEveryQueryFailsLater()
    {
        defaults()->removeObjectForKey(CurrencyKeys::ExchangeRateServiceURL);
        // Loads the list before the spy exists, so that loading it can't be counted as a change.
        m_controller->currencyArray();
        QSignalSpy listChanged(m_controller.get(), &CurrencyController::currencyArrayChanged);
        std::optional<RateAnswer> answer;
        m_controller->getRatesForCurrencyCodes(
            { u"GBP"_qs, u"CHF"_qs }, [&answer](const RateAnswer &a) { answer = a; });
        QVERIFY(!answer); // never inside the call
        m_env->advance(0);
        QVERIFY(answer);
        QCOMPARE(answer->rate, 1.0);
        QCOMPARE(answer->error->code, int(Failure::NoService));
        // An unknown pair converts at 1 for the time being.
        QCOMPARE(m_controller->conversionFactor(u"GBP"_qs, u"CHF"_qs), 1.0);
        m_env->advance(0);
        // Without an endpoint the pair isn't added even for a moment, so views of the list have
        // nothing to redraw.
        QCOMPARE(listChanged.count(), 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    void onlyThreeLetterUpperCaseCodesAreAskedFor()
    {
        // The answer offers a rate for usd/EUR too; that item must stay at 0 because it was never
        // asked for.
        m_server->setResponse({ 200, rateAnswer({ { u"GBP/EUR"_qs, u"1.1"_qs }, { u"usd/EUR"_qs, u"0.9"_qs } }) });
        const QList<CurrencyItemPtr> items = { std::make_shared<CurrencyItem>(u"usd"_qs, u"EUR"_qs, 0.0),
            std::make_shared<CurrencyItem>(u"GBP"_qs, u"EUR"_qs, 0.0),
            std::make_shared<CurrencyItem>(u"EU\"R"_qs, u"USD"_qs, 0.0),
            std::make_shared<CurrencyItem>(u"EURO"_qs, u"USD"_qs, 0.0) };
        std::optional<RateQueryResult> result;
        m_controller->getRatesForCurrencyItems(items, [&result](const RateQueryResult &r) { result = r; });
        QTRY_VERIFY(result);

        // A result can carry rates and an error together: one item is answered, and the three with
        // lower case, a quote or four letters are listed as missing.
        QCOMPARE(result->answered, QList<CurrencyItemPtr> { items[1] });
        QCOMPARE(result->missing.size(), 3);
        QCOMPARE(result->error->code, int(Failure::InvalidCode));
        QCOMPARE(items[0]->rate(), 0.0);
        QCOMPARE(m_server->requests().size(), 1);
        // Percent-decoded this is ("GBPEUR"). Asking by items sends just the items' own
        // directions, where asking by codes adds the reverse.
        QVERIFY2(m_server->requests().constFirst().target.contains("%28%22GBPEUR%22%29"),
            m_server->requests().constFirst().target);
    }

    void onePairIsAskedForOnceAndNotRightAfterAFailure()
    {
        m_server->setResponse({ 503, "down" });
        std::optional<RateAnswer> first;
        std::optional<RateAnswer> second;
        m_controller->getRatesForCurrencyCodes({ u"GBP"_qs, u"CHF"_qs }, [&first](const RateAnswer &a) { first = a; });
        // The same pair is asked for while the first query is still running; both callbacks get an
        // answer from the one request.
        m_controller->getRatesForCurrencyCodes(
            { u"GBP"_qs, u"CHF"_qs }, [&second](const RateAnswer &a) { second = a; });
        QTRY_VERIFY(first && second);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(second->rate, 1.0);
        // The pairs added for the query are taken out again, which leaves the default one.
        QCOMPARE(m_controller->currencyArray().size(), 1);

        // One second before the failure is forgotten, both ways of asking are answered from
        // memory, with the original error code and no new request.
        m_env->advance(CurrencyController::FailureCacheSeconds - 1);
        m_controller->requestMissingRate(u"GBP"_qs, u"CHF"_qs);
        QCOMPARE(fetch({ u"GBP"_qs, u"CHF"_qs }).error->code, int(Failure::HttpStatus));
        QCOMPARE(m_server->requests().size(), 1);

        // Now one second past the limit (-1 + 2 = +1), so the pair may be asked for again.
        m_env->advance(2);
        m_server->setResponse({ 200, rateAnswer({ { u"GBP/CHF"_qs, u"1.15"_qs } }) });
        QSignalSpy ratesChanged(m_controller.get(), &CurrencyController::ratesChanged);
        m_controller->requestMissingRate(u"GBP"_qs, u"CHF"_qs);
        QTRY_COMPARE(ratesChanged.count(), 1);
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_controller->knownFactor(u"GBP"_qs, u"CHF"_qs), std::optional<double>(1.15));
    }

    void aComputationAsksOncePerPair()
    {
        m_server->setResponse({ 200,
            rateAnswer({ { u"GBP/CHF"_qs, u"1.15"_qs }, { u"CHF/GBP"_qs, u"0.87"_qs }, { u"JPY/CHF"_qs, u"0.0061"_qs },
                { u"CHF/JPY"_qs, u"163.9"_qs } }) });
        // Two unknown currencies, of which GBP occurs twice, and the destination CHF itself, which
        // needs no query.
        const QList<std::pair<double, QString>> amounts = { { 10.0, u"GBP"_qs }, { 0.1, u"CHF"_qs },
            { 20.0, u"GBP"_qs }, { 1000.0, u"JPY"_qs }, { 0.2, u"CHF"_qs } };
        const auto total = [this, &amounts] {
            double sum = 0.0;
            for (const auto &[amount, currency] : amounts)
                sum += amount * m_controller->conversionFactor(currency, u"CHF"_qs);
            return sum;
        };
        QSignalSpy ratesChanged(m_controller.get(), &CurrencyController::ratesChanged);
        // Unknown rates count as 1 until they arrive: 10 + 0.1 + 20 + 1000 + 0.2 = 1030.3. The
        // second pass finds both queries running and must not start more.
        QCOMPARE(total(), 1030.3);
        QCOMPARE(total(), 1030.3);
        QTRY_COMPARE(ratesChanged.count(), 2);
        QCOMPARE(m_server->requests().size(), 2);
        // With the fetched rates the sum is 34.5 + 6.1 + 0.3 = 40.9, and the rates are now known,
        // so no further request goes out.
        QCOMPARE(total(), 30 * 1.15 + 1000 * 0.0061 + 0.1 + 0.2);
        QCOMPARE(m_server->requests().size(), 2);
    }

    void silentServiceTimesOut()
    {
        m_server->setResponse({ 200, {}, {}, true });
        std::optional<RateAnswer> answer;
        m_controller->getRatesForCurrencyCodes(
            { u"GBP"_qs, u"CHF"_qs }, [&answer](const RateAnswer &a) { answer = a; });
        // The clock moves only after the request has reached the server, so it is the waiting for
        // a reply that times out.
        QTRY_COMPARE(m_server->requests().size(), 1);
        // One second short of the limit nothing is reported; the next second ends the query.
        m_env->advance(ExchangeRateQuery::TimeoutSeconds - 1);
        QVERIFY(!answer);
        m_env->advance(1);
        QTRY_VERIFY(answer);
        QCOMPARE(answer->rate, 1.0);
        QCOMPARE(answer->error->code, int(Failure::TimedOut));
        QCOMPARE(m_controller->runningQueryCount(), 0);
        // The query is no longer counted as running and its pairs are gone, so just the default
        // pair remains.
        QCOMPARE(m_controller->currencyArray().size(), 1);
    }
};

QTEST_GUILESS_MAIN(CurrencyControllerTest)
#include "CurrencyControllerTest.moc"
