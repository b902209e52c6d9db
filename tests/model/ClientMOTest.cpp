/*
 * Checks clients made from vCards: which fields become identifier, title and subtitle, when a card
 * is refused, when two cards lead to one client, how the address book refreshes clients, and how
 * totals over their timelines are formed. Each test starts with a new store and two shared fakes,
 * one counting beeps and one standing for the address book. Most cards are built as text by card()
 * and handed to getClientWithvCardData(), which returns the client, or beeps and returns null. The
 * totals tests hang timelines and work-times on such a client and compare its totals with texts
 * from Formatting.
 */
#include "model/ClientMO.h"
#include "model/AddressBookInterface.h"
#include "model/SystemBeepInterface.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VCardPerson.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "support/ModelStoreFixture.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

class CountingBeep : public SystemBeepInterface {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Holds cards by identifier and logs in asked each identifier looked for, misses included, so a
// test can see whether and how often the address book was consulted.
class FakeAddressBook : public AddressBookInterface {
public:
    std::optional<QByteArray> cardDataForIdentifier(const QString &identifier) override
    {
        asked.append(identifier);
        if (!cards.contains(identifier))
            return std::nullopt;
        return cards.value(identifier);
    }
    QHash<QString, QByteArray> cards;
    QStringList asked;
};

// Builds a minimal card. An empty uid leaves the UID line out, and extra goes in unchanged before
// END:VCARD, so it must hold complete lines that end in CRLF.
QByteArray card(const QString &uid, const QString &n, const QString &extra = {})
{
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    if (!uid.isEmpty())
        text += QStringLiteral("UID:") + uid + QStringLiteral("\r\n");
    text += QStringLiteral("N:") + n + QStringLiteral("\r\n") + extra + QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}

} // namespace

class ClientMOTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_store = std::make_unique<ModelStoreFixture>();
        m_beep = std::make_shared<CountingBeep>();
        SystemBeepInterface::setShared(m_beep);
        m_book = std::make_shared<FakeAddressBook>();
        AddressBookInterface::setShared(m_book);
    }
    void cleanup()
    {
        // The shared fakes are taken out before the store goes; m_beep and m_book keep the objects
        // alive until the next init() replaces them.
        AddressBookInterface::setShared(nullptr);
        SystemBeepInterface::setShared(nullptr);
        m_store.reset();
    }

    void cardFields_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("titleSub");
        QTest::newRow("first and last name")
            << card(u"u-1"_qs, u"Gruber;Anna;;;"_qs) << u"u-1"_qs << u"Anna Gruber"_qs << QString();
        QTest::newRow("last name only, no leading blank")
            << card(u"u-2"_qs, u"Gruber;;;;"_qs) << u"u-2"_qs << u"Gruber"_qs << QString();
        // The escaped semicolon belongs to the company name, while the plain one ends it, so the
        // result is "Acme; Sons" without "Sales".
        QTest::newRow("company shown as company")
            << card(u"u-3"_qs, u"Gruber;Anna;;;"_qs, u"ORG:Acme\\; Sons;Sales\r\nX-ABShowAs:COMPANY\r\n"_qs)
            << u"u-3"_qs << u"Acme; Sons"_qs << QString();
        QTest::newRow("kind org") << card(u"u-4"_qs, u"Gruber;Anna;;;"_qs, u"ORG:Acme\r\nKIND:org\r\n"_qs) << u"u-4"_qs
                                  << u"Acme"_qs << QString();
        // A line break followed by a blank continues the line, so "Wi" and "en" join to "Wien".
        // The preferred address wins although it comes second, and its "item1." prefix does not
        // hide the field.
        QTest::newRow("primary address, folded line") << card(u"u-5"_qs, u"Gruber;Anna;;;"_qs,
            u"ADR;TYPE=work:;;Hauptstr. 1;Linz;;4020;Austria\r\n"
            "item1.ADR;TYPE=home,pref:;;Ring 2;Wi\r\n en;;1010;Austria\r\n"_qs)
                                                      << u"u-5"_qs << u"Anna Gruber"_qs << u"Wien - Austria"_qs;
        // Without a city the separator goes too, leaving "Austria" and not " - Austria".
        QTest::newRow("address without city") << card(u"u-6"_qs, u"Gruber;Anna;;;"_qs, u"ADR:;;;;;;Austria\r\n"_qs)
                                              << u"u-6"_qs << u"Anna Gruber"_qs << u"Austria"_qs;
        // With no UID the whole X-ABUID value serves as identifier, its ":ABPerson" end included.
        QTest::newRow("identifier from X-ABUID")
            << card(QString(), u"Gruber;Anna;;;"_qs, u"X-ABUID:ABC-123:ABPerson\r\n"_qs) << u"ABC-123:ABPerson"_qs
            << u"Anna Gruber"_qs << QString();
        // A line without a colon, one without a name and one of bare semicolons are passed over,
        // and the rest of the card still counts.
        QTest::newRow("malformed lines skipped")
            << card(u"u-7"_qs, u"Gruber;Anna;;;"_qs, u"no colon here\r\n:novalue\r\n;;;\r\n"_qs) << u"u-7"_qs
            << u"Anna Gruber"_qs << QString();
    }
    void cardFields()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, identifier);
        QFETCH(QString, title);
        QFETCH(QString, titleSub);
        ClientMO *client = ClientMO::getClientWithvCardData(data, m_store->context());
        QVERIFY(client);
        QCOMPARE(client->addressbookIdentifier(), identifier);
        QCOMPARE(client->title(), title);
        QCOMPARE(client->titleSub(), titleSub);
        QCOMPARE(client->vCardData(), data);
        // The address book fake holds no card here, so a client just made from card data is valid
        // without one.
        QVERIFY(client->valide());
        QCOMPARE(m_beep->beeps, 0);
    }

    void cardWithoutIdentifierBeeps_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no uid") << card(QString(), u"Gruber;Anna;;;"_qs);
        // Nothing stands before ":ABPerson", so this value gives no identifier.
        QTest::newRow("empty X-ABUID") << card(QString(), u"Gruber;Anna;;;"_qs, u"X-ABUID::ABPerson\r\n"_qs);
        // UID and N are present, but without the BEGIN and END lines the text is refused.
        QTest::newRow("not a card") << QByteArray("UID:u-1\r\nN:Gruber;Anna\r\n");
        QTest::newRow("oversized") << QByteArray(VCardPerson::MaximumCardSize + 1, 'x');
    }
    void cardWithoutIdentifierBeeps()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!ClientMO::getClientWithvCardData(data, m_store->context()));
        // A refused card gives exactly one beep and leaves no half-made client in the context.
        QCOMPARE(m_beep->beeps, 1);
        QVERIFY(ClientMO::allClientsInContext(m_store->context()).isEmpty());
    }

    void photoBecomesIcon()
    {
        // Unequal sides show that the icon keeps both the width and the height of the picture.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString photo = QStringLiteral("PHOTO:data:image/png;base64,") + QString::fromLatin1(png.toBase64());
        ClientMO *client = ClientMO::getClientWithvCardData(
            card(u"u-1"_qs, u"Gruber;Anna"_qs, photo + u"\r\n"_qs), m_store->context());
        QCOMPARE(client->icon().size(), QSize(4, 3));
    }

    void sameCardOrSameTitleGivesOneClient()
    {
        ClientMO *first = ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context());
        QCOMPARE(ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context()), first);
        // A new UID with a known title does not make a second client: the existing one is returned
        // and its identifier moves from u-1 to u-2.
        ClientMO *second = ClientMO::getClientWithvCardData(card(u"u-2"_qs, u"Gruber;Anna"_qs), m_store->context());
        QCOMPARE(second, first);
        QCOMPARE(first->addressbookIdentifier(), u"u-2"_qs);
        ClientMO::getClientWithvCardData(card(u"u-3"_qs, u"Berger;Bea"_qs), m_store->context());
        const auto all = ClientMO::allClientsInContext(m_store->context());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all[0]->title(), u"Anna Gruber"_qs);
        const QList<QAction *> items = ClientMO::allClientMenuItemArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1]->text(), u"Bea Berger"_qs);
        // The menu action carries its client in data(), at the same position as in
        // allClientsInContext(). The test deletes the returned actions itself.
        QCOMPARE(items[1]->data().value<ClientMO *>(), all[1]);
        qDeleteAll(items);
    }

    void reimportFollowsTheAddressBook()
    {
        ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context());
        ClientMO::getClientWithvCardData(card(u"u-2"_qs, u"Berger;Bea"_qs), m_store->context());
        QVERIFY(m_store->save());
        // After the restart both clients come from the store, so they are looked up again by
        // identifier and their validity no longer rests on a card just imported.
        m_store->restart();
        ClientMO *anna = ClientMO::getClientWithAddressbookIdentifier(u"u-1"_qs, m_store->context());
        ClientMO *bea = ClientMO::getClientWithAddressbookIdentifier(u"u-2"_qs, m_store->context());
        QVERIFY(anna && bea);

        // Only u-1 gets a card, with a changed family name; u-2 stays absent, as a person removed
        // from the address book would be.
        m_book->cards.insert(u"u-1"_qs, card(u"u-1"_qs, u"Gruber-Huber;Anna"_qs));
        ClientMO::validateAllClients();
        QCOMPARE(anna->title(), u"Anna Gruber-Huber"_qs);
        QVERIFY(anna->valide());
        // A person gone from the address book stays, not valid, and is looked for each time.
        m_book->asked.clear();
        QVERIFY(!bea->valide());
        QVERIFY(!bea->valide());
        // Two entries for two calls: a miss is not remembered, so valide() goes back to the
        // address book.
        QCOMPARE(m_book->asked, (QStringList { u"u-2"_qs, u"u-2"_qs }));
        QCOMPARE(bea->title(), u"Bea Berger"_qs);

        // Identifiers without a client are skipped.
        m_book->asked.clear();
        ClientMO::updateRecordsWithRecordIDArray({ u"nobody"_qs });
        // The client is looked up first, so an unknown identifier causes no address book request.
        QVERIFY(m_book->asked.isEmpty());
    }

    void totalsCoverLiveWorkTimesOfAllTimelines()
    {
        UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        ClientMO *client = ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context());
        for (int i = 0; i < 2; ++i) {
            auto *timeline = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
            timeline->setClient(client);
            // The live work-times are 1 h for 100 and 2 h for 200, hence 3 h and 300 below; the
            // defunct hours and their 999 must not show.
            addRecord(timeline, 3600 * (i + 1), 100 * (i + 1), false);
            addRecord(timeline, 3600, 999, true);
        }
        QCOMPARE(client->totalWorkingHours(),
            Formatting::stringForDuration(3 * 3600,
                { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
                    { FormatOptions::UnitsFormat, u"wk:day:hr:min"_qs } }));
        QCOMPARE(client->totalRevenue(),
            Formatting::stringForRevenue(300,
                { { FormatOptions::CurrenctSymbol, u"EUR"_qs }, { FormatOptions::Decimals, 2 },
                    { FormatOptions::ThousandsSeperator, true } }));
    }

    // A client's totals follow its timelines' rule: the same work-times, counting ones with
    // their live duration, each amount converted into the default currency, and no sum where an
    // amount has no known rate.
    void totalsFollowTheTimelinesRule_data()
    {
        QTest::addColumn<QVariantList>("rates");
        QTest::addColumn<QString>("revenue");
        // One GBP is worth 1.2 EUR, so the sum is 100 + 20 * 1.2 + 30 = 154.
        const QVariantMap pound { { u"CurrencyCode1"_qs, u"GBP"_qs }, { u"CurrencyCode2"_qs, u"EUR"_qs },
            { u"Rate"_qs, 1.2 } };
        QTest::newRow("known rate") << QVariantList { pound }
                                    << Formatting::stringForRevenue(154,
                                           { { FormatOptions::CurrenctSymbol, u"EUR"_qs },
                                               { FormatOptions::Decimals, 2 },
                                               { FormatOptions::ThousandsSeperator, true } });
        // Without a rate for GBP the whole text is empty, although 130 EUR are known.
        QTest::newRow("no rate") << QVariantList {} << QString();
    }
    void totalsFollowTheTimelinesRule()
    {
        QFETCH(QVariantList, rates);
        QFETCH(QString, revenue);
        UserDefaults *defaults = UserDefaults::standardUserDefaults();
        defaults->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);
        defaults->setObject(rates, u"Currencies"_qs);
        ClientMO *client = ClientMO::getClientWithvCardData(card(u"u-1"_qs, u"Gruber;Anna"_qs), m_store->context());
        auto *line = m_store->context()->insertNewObject<TimelineMO>(TimelineMO::EntityName);
        line->setClient(client);
        const auto add = [&](double seconds, float base, bool fixed, const QString &currency,
                             TimeRecordMO::WorkTimeState state = TimeRecordMO::WorkTimeState::Stopped) {
            auto *record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
            // Starting `seconds` before now makes the counting work-time's elapsed time 1800 s,
            // the same as its set duration.
            record->setCStartDate(Clock::now().addSecs(-qint64(seconds)));
            record->setCDuration(float(seconds));
            record->setCState(state);
            record->setRevenueBase(base);
            record->setRevenueFixed(fixed);
            record->setCurrency(currency);
            record->setTimeline(line);
        };
        // A base that is not fixed is an hourly rate: 60 over 1800 s gives 30. A fixed base is the
        // amount itself, whatever the duration.
        add(3600, 100, false, u"EUR"_qs); // 100 EUR
        add(600, 20, true, u"GBP"_qs); // 20 GBP
        add(1800, 60, false, u"EUR"_qs, TimeRecordMO::WorkTimeState::Counting); // 30 EUR so far
        QVERIFY(m_store->save());

        QCOMPARE(line->totalRevenue(), revenue);
        QCOMPARE(client->totalRevenue(), revenue);
        QCOMPARE(client->totalWorkingHours(), line->totalWorkingHours());
        // 3600 + 600 + 1800 = 6000 s. Hours need no currency, so they are the same in both rows.
        QCOMPARE(client->totalWorkingHours(),
            Formatting::stringForDuration(6000,
                { { FormatOptions::CustomUnits, 1 }, { FormatOptions::Style, 1 },
                    { FormatOptions::UnitsFormat, u"wk:day:hr:min"_qs } }));
    }

private:
    void addRecord(TimelineMO *timeline, float seconds, float amount, bool defunct)
    {
        auto *record = m_store->context()->insertNewObject<TimeRecordMO>(TimeRecordMO::EntityName);
        record->setCStartDate(Clock::now());
        record->setCDuration(seconds);
        record->setCState(TimeRecordMO::WorkTimeState::Stopped);
        record->setRevenueBase(amount);
        // Fixed, so the amount does not depend on seconds, and in EUR, the default set by the
        // test, so no conversion is involved.
        record->setRevenueFixed(true);
        record->setCurrency(u"EUR"_qs);
        record->setTimeline(timeline);
        record->setDefunct(defunct);
    }

    std::unique_ptr<ModelStoreFixture> m_store;
    std::shared_ptr<CountingBeep> m_beep;
    std::shared_ptr<FakeAddressBook> m_book;
};

QTEST_MAIN(ClientMOTest)
#include "ClientMOTest.moc"
