/*
 * Checks the three steps of an exchange rate query without any network: building the request
 * address, judging what came back, and reading the rates out of the XML. Each step returns either
 * a value or an error whose code is one of the Failure numbers, so the tests look at success first
 * and then at the value or the code.
 */
#include "services/ExchangeRateQuery.h"

#include <QTest>
#include <QUrlQuery>

#include <cmath>

using Failure = ExchangeRateQuery::Failure;

class ExchangeRateQueryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestUrlEncodesTheWholeStatement()
    {
        // pairText() joins two currency codes and puts them in quotes; requestUrl() sets the
        // commas between the pairs.
        const QStringList pairs
            = { ExchangeRateQuery::pairText(u"USD"_qs, u"EUR"_qs), ExchangeRateQuery::pairText(u"EUR"_qs, u"USD"_qs) };
        const Result<QUrl> url = ExchangeRateQuery::requestUrl(u"http://127.0.0.1:8123/rates/"_qs, pairs);
        QVERIFY(url);
        const QByteArray encoded = url->toEncoded();
        // The endpoint ends in a slash, and the path must still follow after just one. The star
        // and the spaces are percent-encoded as well.
        QVERIFY2(encoded.startsWith("http://127.0.0.1:8123/rates/v1/public/yql?q=select%20%2A%20from%20"), encoded);
        QVERIFY2(encoded.contains("in%20%28%22USDEUR%22%2C%22EURUSD%22%29&env="), encoded);
        QVERIFY2(encoded.endsWith("&env=store%3A%2F%2F127.0.0.1%2Falltableswithkeys"), encoded);

        const QUrlQuery query(url.value());
        // Decoding once must give back the plain statement, which shows that nothing was encoded
        // twice.
        QCOMPARE(query.queryItemValue(u"q"_qs, QUrl::FullyDecoded),
            u"select * from yahoo.finance.xchange where pair in (\"USDEUR\",\"EURUSD\")"_qs);
    }

    void requestUrlNeedsAWebEndpoint_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"   "_qs;
        // Without a scheme this parses as a relative path, so it names no host either.
        QTest::newRow("no scheme") << u"rates.example"_qs;
        QTest::newRow("file") << u"file:///etc/passwd"_qs;
        QTest::newRow("no host") << u"http://"_qs;
    }
    void requestUrlNeedsAWebEndpoint()
    {
        QFETCH(QString, endpoint);
        const Result<QUrl> url = ExchangeRateQuery::requestUrl(endpoint, { u"\"USDEUR\""_qs });
        QVERIFY(!url);
        QCOMPARE(url.error().code, int(Failure::NoService));
    }

    void judgeAnswerRejects_data()
    {
        QTest::addColumn<int>("status"); // -1: no response
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("failure");
        // A faultless answer, so that in the rows using it the status alone causes the rejection.
        const QByteArray good = "<query><results><rate id=\"USDEUR\"><Name>USD/EUR</Name><Rate>0.9</Rate></rate>"
                                "</results></query>";
        QTest::newRow("status 429") << 429 << good << int(Failure::RateLimited);
        QTest::newRow("status 500") << 500 << good << int(Failure::HttpStatus);
        // The status claims success, but the text of the page tells of the limit and must decide.
        QTest::newRow("rate limit text") << 200 << QByteArray("<html>429 Too Many Requests</html>")
                                         << int(Failure::RateLimited);
        QTest::newRow("no response") << -1 << QByteArray() << int(Failure::Network);
        QTest::newRow("empty body") << 200 << QByteArray() << int(Failure::EmptyAnswer);
        // The bytes FF and FE cannot occur in UTF-8.
        QTest::newRow("not utf-8") << 200 << QByteArray("<query>\xff\xfe</query>") << int(Failure::NotText);
        // Cut off inside a closing tag, as when a transfer ends early.
        QTest::newRow("broken xml") << 200 << QByteArray("<query><rate id=\"x\"><Name>USD/EUR</Nam")
                                    << int(Failure::BadAnswer);
    }
    void judgeAnswerRejects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, failure);
        // A negative status in the row becomes an absent one, and only then is an error text
        // passed along.
        const auto judged = ExchangeRateQuery::judgeAnswer(status < 0 ? std::nullopt : std::optional<int>(status), body,
            status < 0 ? u"Connection refused"_qs : QString());
        QVERIFY(!judged);
        QCOMPARE(judged.error().code, failure);
    }

    void parseAnswerReadsNamesAndRates()
    {
        // The XML declaration must be the very first thing in the document, so the raw string
        // begins with it directly.
        const QByteArray body = R"(<?xml version="1.0" encoding="UTF-8"?>
<query><results>
  <rate id="USDEUR"><Name>USD/EUR</Name><Rate>0.9123</Rate><Date>1/1/2026</Date></rate>
  <rate id="EURUSD"><Name>EUR to USD</Name><Rate> 1.0961 </Rate></rate>
  <rate id="XXXYYY"><Name>unknown</Name><Rate>N/A</Rate></rate>
  <rate id="GBPEUR"><Name>GBP/EUR</Name><Rate>N/A</Rate></rate>
  <Name>CHF/EUR</Name>
</results></query>)";
        const auto parsed = ExchangeRateQuery::parseAnswer(body);
        QVERIFY(parsed);
        // Five names give three rates: "unknown" names no pair, and the last Name stands outside a
        // rate element.
        QCOMPARE(parsed->size(), 3);
        QCOMPARE(parsed->at(0).id, u"USDEUR"_qs);
        QCOMPARE(parsed->at(0).from, u"USD"_qs);
        QCOMPARE(parsed->at(0).to, u"EUR"_qs);
        QCOMPARE(parsed->at(0).rate, 0.9123);
        // "EUR to USD" is split just like "USD/EUR", and the spaces around 1.0961 are ignored.
        QCOMPARE(parsed->at(1).from, u"EUR"_qs);
        QCOMPARE(parsed->at(1).to, u"USD"_qs);
        QCOMPARE(parsed->at(1).rate, 1.0961);
        QCOMPARE(parsed->at(2).from, u"GBP"_qs);
        // A known pair without a number stays in the list with NaN as its rate. NaN equals
        // nothing, not even itself, hence isnan().
        QVERIFY(std::isnan(parsed->at(2).rate));
    }
};

QTEST_GUILESS_MAIN(ExchangeRateQueryTest)
#include "ExchangeRateQueryTest.moc"
