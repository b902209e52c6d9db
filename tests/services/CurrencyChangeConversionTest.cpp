/*
 * Checks what happens to an owner's amount when its currency is switched. The conversion reaches
 * the owner through accessor functions and takes its rates from a CurrencyController, which reads
 * the stored list and asks a local fake server for what is missing. With a known rate the currency
 * and the amount change within the call; otherwise the currency changes first and the amount
 * follows once the query has ended, or stays as it was if the query fails. Queued work and
 * time-outs run only when m_env is advanced.
 */
#include "services/CurrencyChangeConversion.h"
#include "platform/UserDefaults.h"
#include "services/CurrencyController.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QVariantMap stored(const QString &code1, const QString &code2, double rate)
{
    return { { u"CurrencyCode1"_qs, code1 }, { u"CurrencyCode2"_qs, code2 }, { u"Rate"_qs, rate } };
}

// What a preference pane or inspector keeps: an amount in a currency.
struct Owner {
    QString currency = u"EUR"_qs;
    double amount = 80.0;
    // Counts the setter's calls, so that a switch to the same currency can be seen to do nothing.
    int currencyChanges = 0;
};

} // namespace

class CurrencyChangeConversionTest : public QObject {
    Q_OBJECT

private:
    UserDefaults *defaults() const { return UserDefaults::standardUserDefaults(); }

    // The accessors hold a reference to the owner, so the owner has to outlive the conversion; the
    // tests declare it first for that reason. The conversion also uses m_controller, which stays
    // alive until cleanup().
    std::unique_ptr<CurrencyChangeConversion> makeConversion(Owner &owner)
    {
        auto conversion = std::make_unique<CurrencyChangeConversion>(m_controller.get());
        conversion->setAmountAccessors(
            [&owner] { return owner.amount; }, [&owner](double amount) { owner.amount = amount; });
        conversion->setCurrencySetter([&owner](const QString &code) {
            owner.currency = code;
            ++owner.currencyChanges;
        });
        return conversion;
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<CurrencyController> m_controller;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_server = std::make_unique<FakeHttpServer>();
        defaults()->setObject(m_server->url().toString(), CurrencyKeys::ExchangeRateServiceURL);
        // Two unrelated rates, so that a test can tell the direct one from the inverse: EUR to USD
        // is 1.1, while 1 / 0.72 would give about 1.39.
        defaults()->setObject(QVariantList { stored(u"USD"_qs, u"EUR"_qs, 0.72), stored(u"EUR"_qs, u"USD"_qs, 1.1) },
            CurrencyKeys::Currencies);
        m_controller = std::make_unique<CurrencyController>();
    }
    void cleanup()
    {
        // The controller is released before the server it queries and the environment whose clock
        // it runs on.
        m_controller.reset();
        m_server.reset();
        m_env.reset();
    }

    void knownRateConvertsAtOnce()
    {
        Owner owner;
        auto conversion = makeConversion(owner);
        QSignalSpy busy(conversion.get(), &CurrencyChangeConversion::busyChanged);

        conversion->changeCurrency(u"EUR"_qs, u"EUR"_qs);
        QCOMPARE(owner.currencyChanges, 0);

        conversion->changeCurrency(u"EUR"_qs, u"USD"_qs);
        QCOMPARE(owner.currency, u"USD"_qs);
        // 80 × 1.1 = 88, at the direct rate; the inverse of USD to EUR would have given about 111.
        QCOMPARE(owner.amount, 88.0);
        QCOMPARE(busy.count(), 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Only CHF to EUR is known: a switch from EUR to CHF divides by it.
    void aRateKnownTheOtherWayConvertsAtOnce()
    {
        // Replaces the list from init() before the controller is first asked for a rate.
        defaults()->setObject(QVariantList { stored(u"CHF"_qs, u"EUR"_qs, 1.25) }, CurrencyKeys::Currencies);
        Owner owner;
        auto conversion = makeConversion(owner);
        QSignalSpy notFound(conversion.get(), &CurrencyChangeConversion::rateNotFound);
        conversion->changeCurrency(u"EUR"_qs, u"CHF"_qs);
        // Runs whatever the switch may have queued, so that a late notice or request would be
        // caught by the checks below.
        m_env->advance(0);
        QCOMPARE(owner.currency, u"CHF"_qs);
        // 80 / 1.25 = 64.
        QCOMPARE(owner.amount, 64.0);
        QCOMPARE(notFound.count(), 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    // A converted amount beyond any real one is not taken: the amount stays, and the owner is
    // told why.
    void anAmountTooLargeInTheNewCurrencyStays()
    {
        Owner owner;
        owner.amount = 99'000'000.0;
        auto conversion = makeConversion(owner);
        QSignalSpy outOfRange(conversion.get(), &CurrencyChangeConversion::amountOutOfRange);
        // 99,000,000 × 1.1 = 108,900,000, which is refused. The currency changes all the same;
        // only the number is kept.
        conversion->changeCurrency(u"EUR"_qs, u"USD"_qs); // at 1.1
        QCOMPARE(owner.currency, u"USD"_qs);
        QCOMPARE(owner.amount, 99'000'000.0);
        QCOMPARE(outOfRange.count(), 1);
        // The third argument of the signal is the message for the user.
        QVERIFY(outOfRange.constFirst().at(2).toString().contains(u"not converted"_qs));
    }

    void missingRateIsFetched_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withEndpoint");
        QTest::addColumn<double>("expectedAmount");
        QTest::addColumn<bool>("storedZeroRate");
        QTest::addColumn<int>("expectedItems");
        // The list starts with two pairs, and an answer adds EUR to GBP and GBP to EUR, which
        // makes 4. A failed query leaves the 2.
        QTest::newRow("answered") << 200 << true << 96.0 << false << 4;
        QTest::newRow("service down") << 503 << true << 80.0 << false << 2;
        QTest::newRow("no endpoint") << 200 << false << 80.0 << false << 2;
        // A stored rate of 0 counts as missing, so it is asked for as well. The user's pair stays
        // when the query fails (2 + 1 = 3), and an answer fills it in and adds the reverse (4).
        QTest::newRow("stored rate 0, service down") << 503 << true << 80.0 << true << 3;
        QTest::newRow("stored rate 0, answered") << 200 << true << 96.0 << true << 4;
    }
    void missingRateIsFetched()
    {
        QFETCH(int, status);
        QFETCH(bool, withEndpoint);
        QFETCH(double, expectedAmount);
        QFETCH(bool, storedZeroRate);
        QFETCH(int, expectedItems);
        if (storedZeroRate)
            m_controller->appendItem(std::make_shared<CurrencyItem>(u"EUR"_qs, u"GBP"_qs, 0.0));
        // At 1.2 the owner's 80 becomes 96; the reverse rate isn't used for the amount.
        m_server->setResponse({ status,
            "<query><rate><Name>EUR/GBP</Name><Rate>1.2</Rate></rate>"
            "<rate><Name>GBP/EUR</Name><Rate>0.8</Rate></rate></query>" });
        if (!withEndpoint)
            defaults()->removeObjectForKey(CurrencyKeys::ExchangeRateServiceURL);
        // 80 is the amount the owner starts with, so an unchanged expectation marks the rows where
        // no rate arrives.
        const bool converts = expectedAmount != 80.0;

        Owner owner;
        auto conversion = makeConversion(owner);
        QSignalSpy busy(conversion.get(), &CurrencyChangeConversion::busyChanged);
        QSignalSpy notFound(conversion.get(), &CurrencyChangeConversion::rateNotFound);
        QSignalSpy finished(conversion.get(), &CurrencyChangeConversion::conversionFinished);

        conversion->changeCurrency(u"EUR"_qs, u"GBP"_qs);
        // The new currency is set before the rate is known; until then the owner has the old
        // amount under the new code and isBusy() tells it so.
        QCOMPARE(owner.currency, u"GBP"_qs);
        QVERIFY(conversion->isBusy());
        m_env->advance(0);
        // advance() moves only the scheduler; the reply comes over a real loopback socket and
        // needs the event loop to turn.
        QTRY_COMPARE(finished.count(), 1);

        QVERIFY(!conversion->isBusy());
        // One change to busy and one back, also when the query fails.
        QCOMPARE(busy.count(), 2);
        QCOMPARE(owner.amount, expectedAmount);
        QCOMPARE(m_controller->currencyArray().size(), expectedItems);
        QCOMPARE(notFound.count(), converts ? 0 : 1);
        if (!converts)
            QCOMPARE(notFound.constFirst().at(2).toString(), u"No exchange rate was found from EUR to GBP."_qs);
        if (converts)
            QCOMPARE(defaults()->arrayForKey(CurrencyKeys::Currencies).size(), expectedItems);
    }

    void droppedConversionLeavesTheAmountAlone()
    {
        // With the last field set the server takes the request but sends no reply, which keeps the
        // query open.
        m_server->setResponse({ 200, {}, {}, true });
        Owner owner;
        auto conversion = makeConversion(owner);
        conversion->changeCurrency(u"EUR"_qs, u"GBP"_qs);
        // Waits until the request has arrived, so that the conversion is dropped while its query
        // is really under way.
        QTRY_COMPARE(m_server->requests().size(), 1);
        // The query belongs to the controller and goes on; its end must not reach the owner
        // through the dropped conversion.
        conversion.reset();
        m_server->setResponse({});
        m_env->advance(30); // the query times out with nobody left to tell
        QCOMPARE(owner.amount, 80.0);
        // The pairs added for the query are gone again once it has failed, which leaves the two
        // stored ones.
        QCOMPARE(m_controller->currencyArray().size(), 2);
    }
};

QTEST_GUILESS_MAIN(CurrencyChangeConversionTest)
#include "CurrencyChangeConversionTest.moc"
