/*
 * Checks that fetches and counts give the same answer whether SQL or memory works them out, that
 * grouped sums add up saved rows correctly, and that date ranges are read through an index. Before
 * a test runs, init() opens a fresh store and fill() saves five records, which the tests then name
 * by their sequence, 1 to 5. The agreement tests run one request twice: over saved rows, then in a
 * second context whose records all carry an unsaved change. The plan tests match the text of
 * SQLite's query plan. Most expected lists follow from the values in fill(), so changing a row
 * there means reworking them.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/EntityDescription.h"

#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"
#include "platform/objectstore/SqliteDatabase.h"
#include "platform/objectstore/StoreError.h"

#include <QTest>

#include "support/TestEnvironment.h"

using namespace StoreTestModel;

// Lets a Predicate be stored in a QVariant, which is how QTest carries the predicate column of
// dateRangesUseTheDateIndex_data() to QFETCH.
Q_DECLARE_METATYPE(Predicate)

namespace {
using Op = Predicate::Operator;
using SO = Predicate::StringOption;

// Keeps the order of the fetch, so comparing the result with an expected list checks the sort as
// well as the choice of rows.
QList<int> sequences(const QList<ManagedObject *> &objects)
{
    QList<int> result;
    for (const ManagedObject *object : objects)
        result.append(object->value(u"sequence"_qs).toInt());
    return result;
}

// Takes the list by value, so the caller's own list keeps its order.
QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// Five saved records; see fill().
struct Fixture {
    // IDs rather than object pointers, because the objects belong to the context inside fill(),
    // which ends with that call. An ID can be used in a predicate or looked up in another context
    // of the same store.
    ManagedObjectID garden, kitchen, event, journey, place, keyword;
};
} // namespace

// QTest calls init() and cleanup() around each data row, not just around each function. A test may
// therefore edit, delete or mass-insert records, or reopen the store, without the next row
// noticing.
class FetchRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // QTest calls a slot ending in _data first, before init(), and then the slot of the same name
    // once for each row it added. The table can therefore hold plain values, but nothing that
    // comes from the store.
    void predicatesAgreeInSqlAndMemory_data();
    void predicatesAgreeInSqlAndMemory();
    void sortsAgreeInSqlAndMemory_data();
    void sortsAgreeInSqlAndMemory();
    void fetchSeesUnsavedChanges();
    void subentitiesAreIncludedOrNot();
    void groupedSumsCountSavedRows();
    void groupedSumsByDateRangeAndRelatedObject();
    void groupedSumsKeepTheOrderOfSql();
    void badRequestsAreErrors_data();
    void badRequestsAreErrors();
    void periodSumsReadOneIndexAndSortNothing_data();
    void periodSumsReadOneIndexAndSortNothing();
    void dateRangesUseTheDateIndex_data();
    void dateRangesUseTheDateIndex();

private:
    void fill();

    // Declared in the order they are made. Members are destroyed in reverse, so even without
    // cleanup() the store would go before the folder its path comes from, and the environment
    // last.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Folder> m_folder;
    std::unique_ptr<PersistentStoreCoordinator> m_store;
    Fixture m_fixture;
};

void FetchRequestTest::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_folder = std::make_unique<Folder>();
    m_store = open(m_folder->storePath());
    // A failed check in init() makes QTest skip the test function for this row, so the tests can
    // use m_store without checking it again.
    QVERIFY(m_store);
    fill();
}

void FetchRequestTest::cleanup()
{
    // The reverse of init(): the store has to let go of its file before the folder goes.
    m_store.reset();
    m_folder.reset();
    m_env.reset();
}

void FetchRequestTest::fill()
{
    // A context of its own, gone when fill() returns. The tests open new contexts and so start
    // from what was saved, not from objects still in memory.
    ManagedObjectContext context(m_store.get());
    ManagedObject *acme = context.insertNewObject(u"Client"_qs);
    acme->setValue(u"name"_qs, u"Acme"_qs);
    ManagedObject *garden = context.insertNewObject(u"Timeline"_qs);
    // Only Garden gets a client. That is why the two-step path timeline.client.name finds just the
    // records of Garden, 1 and 4.
    garden->setValue(u"title"_qs, u"Garden"_qs);
    garden->setToOne(u"client"_qs, acme);
    ManagedObject *kitchen = context.insertNewObject(u"Timeline"_qs);
    kitchen->setValue(u"title"_qs, u"Kitchen"_qs);
    ManagedObject *event = context.insertNewObject(u"AdditionEvent"_qs);
    event->setValue(u"eventTitle"_qs, u"meeting"_qs);
    ManagedObject *journey = context.insertNewObject(u"AdditionJourney"_qs);
    journey->setValue(u"placeName"_qs, u"road"_qs);
    ManagedObject *place = context.insertNewObject(u"AdditionPlace"_qs);
    place->setValue(u"placeName"_qs, u"office"_qs);
    ManagedObject *keyword = context.insertNewObject(u"Keyword"_qs);

    // Plain values stand for nil here: a null pointer for title, currency, note or timeline, and 0
    // for billedDay. A state or duration of 0 is a real value and is stored as such.
    struct Row {
        const char16_t *title;
        int day;
        double duration;
        int state;
        int billedDay;
        const char16_t *currency;
        ManagedObject *timeline;
        QList<ManagedObject *> additions;
        const char16_t *note;
        bool defunct;
    };
    // The rows are chosen so that conditions tell them apart. Row 3 has neither currency nor
    // timeline, row 5 has no title and is the only defunct one, and rows 2, 4 and 5 share state 1
    // to give a tie. "Café" and "CAFE" differ in case and accent, and "Ärger" begins with a letter
    // outside ASCII.
    const QList<Row> rows {
        { u"Alpha", 1, 600, 0, 0, u"EUR", garden, { event }, u"Café au lait", false },
        { u"beta", 2, 1800, 1, 3, u"USD", kitchen, { journey }, nullptr, false },
        { u"Gamma", 15, 3600, 2, 0, nullptr, nullptr, {}, u"CAFE", false },
        { u"Ärger", 31, 0, 1, 31, u"EUR", garden, { event, journey }, u"über", false },
        { nullptr, 40, 7200, 1, 0, u"EUR", kitchen, {}, nullptr, true },
    };
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        // Sequences start at 1, so the number in an expected list is the row's position in the
        // table above, counted from one.
        record->setValue(u"sequence"_qs, i + 1);
        if (row.title)
            record->setValue(u"title"_qs, QString::fromUtf16(row.title));
        record->setValue(u"cStartDate"_qs, date(row.day));
        record->setValue(u"cDuration"_qs, row.duration);
        record->setValue(u"cState"_qs, row.state);
        // The attribute is left unset rather than given some early date, so that the nil tests on
        // billed have rows 1, 3 and 5 to find.
        if (row.billedDay)
            record->setValue(u"billed"_qs, date(row.billedDay));
        if (row.currency)
            record->setValue(u"currency"_qs, QString::fromUtf16(row.currency));
        record->setToOne(u"timeline"_qs, row.timeline);
        record->setToMany(u"additions"_qs, row.additions);
        if (row.note)
            record->setValue(u"note"_qs, QString::fromUtf16(row.note));
        record->setValue(u"defunct"_qs, row.defunct);
        // The same rate for all five, so grouping by currency and revenueBase together gives no
        // more groups than currency alone.
        record->setValue(u"revenueBase"_qs, 60);
        // Just the first record has the keyword, which gives the test of a to-many without inverse
        // exactly one match.
        if (i == 0)
            record->addObject(u"keywords"_qs, keyword);
    }
    QVERIFY(context.save());
    // Read after the save, so these are the IDs of saved objects, which other contexts can find in
    // the store.
    m_fixture = { garden->objectID(), kitchen->objectID(), event->objectID(), journey->objectID(), place->objectID(),
        keyword->objectID() };
}

void FetchRequestTest::predicatesAgreeInSqlAndMemory_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<int>>("expected");
    // Lists are in ascending sequence, as the request sorts by it. A comparison with nil is
    // unknown, and so is its negation: "not of an unknown" negates billed > day 2, which is true
    // for rows 2 and 4 and unknown for 1, 3 and 5, so nothing matches. Not-equal is the exception
    // and counts nil as different, even through a missing timeline (row 3). A nil inside an
    // in-list matches nothing, so row 3 stays out there.
    const QList<std::pair<const char *, QList<int>>> cases {
        { "title == beta", { 2 } },
        { "title != beta (nil is unequal)", { 1, 3, 4, 5 } },
        { "billed == nil", { 1, 3, 5 } },
        { "billed != nil", { 2, 4 } },
        { "date before", { 1, 2 } },
        { "one month", { 1, 2, 3, 4 } },
        { "between", { 1, 2, 3 } },
        { "in list", { 1, 3 } },
        { "in list with nil", { 2 } },
        { "not of an unknown", {} },
        { "empty in list", {} },
        { "to-one key path", { 1, 4 } },
        { "two to-one steps", { 1, 4 } },
        { "to-one object", { 2, 5 } },
        { "to-one nil", { 3 } },
        { "to-one key path != through nil", { 2, 3, 5 } },
        { "to-many contains", { 1, 4 } },
        { "any with a condition", { 2, 4 } },
        { "not any", { 2, 3, 5 } },
        { "to-many without inverse", { 1 } },
        { "and, or with unknown", { 1, 2, 4 } },
        { "contains", { 1 } },
        { "contains, case-insensitive", { 1, 3 } },
        { "contains, case- and diacritic-insensitive", { 1, 3 } },
        { "begins with, diacritic-insensitive", { 4 } },
        { "begins with", { 1 } },
        { "ends with", { 1 } },
    };
    // The name is both the row's label and a column, because the test looks up its predicate by
    // it.
    for (const auto &[name, expected] : cases)
        QTest::newRow(name) << QByteArray(name) << expected;
}

void FetchRequestTest::predicatesAgreeInSqlAndMemory()
{
    QFETCH(QByteArray, name);
    QFETCH(QList<int>, expected);
    const Fixture &f = m_fixture;
    // The predicates are built here and not in the data table because several need IDs from
    // m_fixture, which is filled only in init(), after the _data slot has run. The keys must match
    // the names there letter for letter.
    const QHash<QByteArray, Predicate> predicates {
        { "title == beta", Predicate::equal(u"title"_qs, u"beta"_qs) },
        { "title != beta (nil is unequal)", Predicate::notEqual(u"title"_qs, u"beta"_qs) },
        { "billed == nil", Predicate::isNil(u"billed"_qs) },
        { "billed != nil", Predicate::isNotNil(u"billed"_qs) },
        { "date before", Predicate::compare(u"cStartDate"_qs, Op::Less, date(15)) },
        { "one month",
            Predicate::compare(u"cStartDate"_qs, Op::GreaterOrEqual, date(1, 0))
                && Predicate::compare(u"cStartDate"_qs, Op::Less, date(32, 0)) },
        { "between", Predicate::between(u"cDuration"_qs, 600, 3600) },
        { "in list", Predicate::in(u"cState"_qs, { 0, 2 }) },
        { "in list with nil", Predicate::in(u"currency"_qs, { u"USD"_qs, QVariant() }) },
        { "not of an unknown", !Predicate::compare(u"billed"_qs, Op::Greater, date(2)) },
        { "empty in list", Predicate::in(u"cState"_qs, {}) },
        { "to-one key path", Predicate::equal(u"timeline.title"_qs, u"Garden"_qs) },
        { "two to-one steps", Predicate::equal(u"timeline.client.name"_qs, u"Acme"_qs) },
        { "to-one object", Predicate::equal(u"timeline"_qs, QVariant::fromValue(f.kitchen)) },
        { "to-one nil", Predicate::isNil(u"timeline"_qs) },
        { "to-one key path != through nil", Predicate::notEqual(u"timeline.title"_qs, u"Garden"_qs) },
        { "to-many contains", Predicate::toManyContains(u"additions"_qs, f.event) },
        { "any with a condition", Predicate::any(u"additions"_qs, Predicate::equal(u"placeName"_qs, u"road"_qs)) },
        { "not any", !Predicate::any(u"additions"_qs, Predicate::equal(u"eventTitle"_qs, u"meeting"_qs)) },
        { "to-many without inverse", Predicate::toManyContains(u"keywords"_qs, f.keyword) },
        { "and, or with unknown",
            Predicate::equal(u"defunct"_qs, false)
                && (Predicate::equal(u"cState"_qs, 1) || Predicate::equal(u"currency"_qs, u"EUR"_qs)) },
        { "contains", Predicate::contains(u"note"_qs, u"af"_qs) },
        { "contains, case-insensitive", Predicate::contains(u"note"_qs, u"caf"_qs, SO::CaseInsensitive) },
        { "contains, case- and diacritic-insensitive",
            Predicate::contains(u"note"_qs, u"cafe"_qs, SO::CaseInsensitive | SO::DiacriticInsensitive) },
        { "begins with, diacritic-insensitive",
            Predicate::beginsWith(u"title"_qs, u"arg"_qs, SO::CaseInsensitive | SO::DiacriticInsensitive) },
        { "begins with", Predicate::beginsWith(u"title"_qs, u"Al"_qs) },
        { "ends with", Predicate::compare(u"note"_qs, Op::EndsWith, u"lait"_qs) },
    };
    // QHash::value() gives a default Predicate for an absent key, so a mistyped name would
    // otherwise test the wrong condition.
    QVERIFY(predicates.contains(name));
    const Predicate predicate = predicates.value(name);
    const FetchRequest request = FetchRequest::forEntity(u"Record"_qs, predicate, { { u"sequence"_qs } });

    // In SQL over saved rows.
    ManagedObjectContext sqlContext(m_store.get());
    auto sqlResult = sqlContext.executeFetchRequest(request);
    // error() is read only when the fetch failed, as a successful result has none.
    QVERIFY2(sqlResult, qPrintable(sqlResult ? QString() : sqlResult.error().displayText()));
    QCOMPARE(sequences(*sqlResult), expected);
    QCOMPARE(*sqlContext.countForFetchRequest(request), expected.size());

    // In memory, through the same fetch, once every record has an unsaved change.
    ManagedObjectContext memoryContext(m_store.get());
    auto all = memoryContext.executeFetchRequest(FetchRequest::forEntity(u"Record"_qs));
    QVERIFY(all);
    QList<int> evaluated;
    for (ManagedObject *record : *all) {
        // The snapshot plays no part in any of the predicates, so writing it marks the record as
        // changed without altering which rows should match.
        record->setValue(u"snapshot"_qs, QByteArray("touched"));
        if (predicate.evaluateWithObject(record))
            evaluated.append(record->value(u"sequence"_qs).toInt());
    }
    // The fetch of all records asked for no order, so the matches are sorted before they are
    // compared.
    QCOMPARE(sorted(evaluated), expected);
    // The request is the same as for SQL, but now all its candidates have unsaved changes. This
    // checks that the fetch and the count reach the same answer as evaluating the predicate record
    // by record.
    auto memoryResult = memoryContext.executeFetchRequest(request);
    QVERIFY(memoryResult);
    QCOMPARE(sequences(*memoryResult), expected);
    QCOMPARE(*memoryContext.countForFetchRequest(request), expected.size());
}

void FetchRequestTest::sortsAgreeInSqlAndMemory_data()
{
    QTest::addColumn<QList<SortDescriptor>>("sort");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("expected");
    // A limit of 0 means no limit: this row still expects all five records.
    QTest::newRow("start date, newest first") << QList<SortDescriptor> { { u"cStartDate"_qs, SortOrder::Descending } }
                                              << 0 << 0 << QList<int> { 5, 4, 3, 2, 1 };
    // Row 3 has no timeline and comes first. Then come Garden's rows 1 and 4 and Kitchen's 2 and
    // 5, each pair in order of start date.
    QTest::newRow("through to-one, nil first") << QList<SortDescriptor> { { u"timeline.title"_qs },
        { u"cStartDate"_qs } } << 0 << 0 << QList<int> { 3, 1, 4, 2, 5 };
    // Nil, Alpha, Gamma, beta, Ärger: capitals sort before small letters, and Ä comes after all of
    // ASCII. A locale-aware comparison in memory would give another order and fail here.
    QTest::newRow("texts by code point") << QList<SortDescriptor> { { u"title"_qs } } << 0 << 0
                                         << QList<int> { 5, 1, 3, 2, 4 };
    // Newest first is 5, 4, 3, 2, 1. Skipping one and taking two leaves 4 and 3, so the offset
    // applies before the limit.
    QTest::newRow("offset and limit") << QList<SortDescriptor> { { u"cStartDate"_qs, SortOrder::Descending } } << 1 << 2
                                      << QList<int> { 4, 3 };
    // State 0 is row 1 alone, and state 1 is shared by rows 2, 4 and 5. The limit of 3 cuts
    // through that tie, so the result is settled only if equal keys fall back to the order of the
    // objects' identity.
    QTest::newRow("ties by identity") << QList<SortDescriptor> { { u"cState"_qs } } << 0 << 3 << QList<int> { 1, 2, 4 };
}

void FetchRequestTest::sortsAgreeInSqlAndMemory()
{
    QFETCH(QList<SortDescriptor>, sort);
    QFETCH(int, offset);
    QFETCH(int, limit);
    QFETCH(QList<int>, expected);
    FetchRequest request = FetchRequest::forEntity(u"Record"_qs, {}, sort);
    request.fetchOffset = offset;
    request.fetchLimit = limit;
    ManagedObjectContext sqlContext(m_store.get());
    QCOMPARE(sequences(*sqlContext.executeFetchRequest(request)), expected);

    ManagedObjectContext memoryContext(m_store.get());
    const auto all = memoryContext.executeFetchRequest(FetchRequest::forEntity(u"Record"_qs));
    QVERIFY(all);
    // Moves the work into memory as in predicatesAgreeInSqlAndMemory(). None of the sort keys is
    // touched.
    for (ManagedObject *record : *all)
        record->setValue(u"snapshot"_qs, QByteArray("touched"));
    QCOMPARE(sequences(*memoryContext.executeFetchRequest(request)), expected);
}

void FetchRequestTest::fetchSeesUnsavedChanges()
{
    ManagedObjectContext context(m_store.get());
    // Fetches through the same context, so it sees that context's own edits. It gives null when no
    // record has the sequence, and each one has to be looked up before it is deleted.
    const auto bySequence = [&](int sequence) {
        auto found = context.executeFetchRequest(
            FetchRequest::forEntity(u"Record"_qs, Predicate::equal(u"sequence"_qs, sequence)));
        return found->isEmpty() ? nullptr : found->first();
    };
    bySequence(3)->setValue(u"cState"_qs, 1); // now matches
    bySequence(2)->setValue(u"cState"_qs, 0); // no longer matches
    context.deleteObject(bySequence(4)); // gone
    // The state is not set here. The record is still expected among those with state 1, so the
    // test relies on the model's default for cState, and likewise on defunct being false by
    // default.
    ManagedObject *added = context.insertNewObject(u"Record"_qs);
    added->setValue(u"sequence"_qs, 6);
    added->setValue(u"cStartDate"_qs, date(5));
    added->setToOne(u"timeline"_qs, context.objectWithID(m_fixture.garden));
    ManagedObject *ignored = context.insertNewObject(u"Record"_qs);
    ignored->setValue(u"sequence"_qs, 7);
    ignored->setValue(u"defunct"_qs, true);

    FetchRequest request = FetchRequest::forEntity(u"Record"_qs,
        Predicate::equal(u"cState"_qs, 1) && Predicate::equal(u"defunct"_qs, false),
        { { u"cStartDate"_qs, SortOrder::Descending } });
    // Row 3 (day 15) now matches and comes before the new record 6 (day 5). Row 2 changed state,
    // row 4 is deleted, and rows 5 and 7 are defunct.
    QCOMPARE(sequences(*context.executeFetchRequest(request)), (QList<int> { 3, 6 }));
    QCOMPARE(*context.countForFetchRequest(request), 2);
    request.fetchOffset = 1;
    request.fetchLimit = 1;
    QCOMPARE(sequences(*context.executeFetchRequest(request)), QList<int> { 6 });
    // The count obeys offset and limit too: of the two matches one is skipped, which leaves one.
    QCOMPARE(*context.countForFetchRequest(request), 1);

    // A to-many test sees the unsaved link as well.
    const FetchRequest timelines
        = FetchRequest::forEntity(u"Timeline"_qs, Predicate::toManyContains(u"timeRecords"_qs, added));
    auto found = context.executeFetchRequest(timelines);
    QVERIFY(found);
    QCOMPARE(found->size(), 1);
    QCOMPARE(found->first()->objectID(), m_fixture.garden);

    // Saved rows read before stay the same objects.
    QCOMPARE(bySequence(3), bySequence(3));
}

void FetchRequestTest::subentitiesAreIncludedOrNot()
{
    ManagedObjectContext context(m_store.get());
    QVERIFY(!context.insertNewObject(u"Addition"_qs)); // abstract
    context.insertNewObject(u"AdditionJourney"_qs); // unsaved, counted in memory
    // Fetches and counts the same request and returns -1 when the fetch fails or the two disagree,
    // so one comparison with the expected number covers both.
    const auto count = [&](const QString &entity, SubentityInclusion inclusion) {
        FetchRequest request = FetchRequest::forEntity(entity);
        request.subentities = inclusion;
        auto fetched = context.executeFetchRequest(request);
        const int counted = *context.countForFetchRequest(request);
        return fetched && int(fetched->size()) == counted ? counted : -1;
    };
    // Three saved additions and the unsaved journey. A journey is also a kind of place, so
    // AdditionPlace gives 3 with its sub-entities (the place and two journeys) and 1 without.
    QCOMPARE(count(u"Addition"_qs, SubentityInclusion::Include), 4);
    QCOMPARE(count(u"AdditionPlace"_qs, SubentityInclusion::Include), 3);
    QCOMPARE(count(u"AdditionPlace"_qs, SubentityInclusion::Exclude), 1);
    QCOMPARE(count(u"AdditionJourney"_qs, SubentityInclusion::Include), 2);
    QCOMPARE(count(u"AdditionEvent"_qs, SubentityInclusion::Include), 1);
    auto places
        = context.executeFetchRequest(FetchRequest::forEntity(u"AdditionPlace"_qs, {}, { { u"placeName"_qs } }));
    QVERIFY(places);
    QCOMPARE(places->at(2)->entity()->name(), u"AdditionJourney"_qs); // "road" after "office", nil first
}

void FetchRequestTest::groupedSumsCountSavedRows()
{
    ManagedObjectContext context(m_store.get());
    // This record has no currency. Were it counted, it would join the nil group below and turn its
    // 3600 into 1003600.
    context.insertNewObject(u"Record"_qs)->setValue(u"cDuration"_qs, 1e6); // unsaved: not counted

    auto byCurrency = context.sums(
        u"Record"_qs, u"cDuration"_qs, { u"currency"_qs, u"revenueBase"_qs }, Predicate::equal(u"defunct"_qs, false));
    QVERIFY(byCurrency);
    // The live rows are 1 to 4: nil has row 3, EUR has rows 1 and 4 (600 + 0), and USD has row 2.
    // Row 5 is EUR as well, but defunct.
    QCOMPARE(byCurrency->size(), 3);
    QCOMPARE(byCurrency->at(0).groupValues.value(u"currency"_qs), QVariant()); // nil first
    QCOMPARE(byCurrency->at(0).sum, 3600.0);
    QCOMPARE(byCurrency->at(1).groupValues.value(u"currency"_qs).toString(), u"EUR"_qs);
    QCOMPARE(byCurrency->at(1).groupValues.value(u"revenueBase"_qs).toFloat(), 60.0f);
    QCOMPARE(byCurrency->at(1).sum, 600.0);
    QCOMPARE(byCurrency->at(1).count, 2);
    QCOMPARE(byCurrency->at(2).sum, 1800.0);

    auto byTimeline = context.sums(u"Record"_qs, u"cDuration"_qs, { u"timeline"_qs });
    QVERIFY(byTimeline);
    QCOMPARE(byTimeline->size(), 3);
    // Groups by a to-one carry the object's ID and follow its order, so Kitchen, inserted after
    // Garden, is last. With no predicate the defunct row 5 counts too: 1800 + 7200 = 9000.
    QCOMPARE(byTimeline->at(2).groupValues.value(u"timeline"_qs).value<ManagedObjectID>(), m_fixture.kitchen);
    QCOMPARE(byTimeline->at(2).sum, 9000.0);

    // Without group keys there is a single total. It comes back even when no row matches, with sum
    // and count 0, so the caller need not treat an empty result apart.
    auto total = context.sums(u"Record"_qs, u"cDuration"_qs, {}, Predicate::equal(u"timeline.title"_qs, u"Garden"_qs));
    QVERIFY(total);
    QCOMPARE(total->size(), 1);
    QCOMPARE(total->first().sum, 600.0);
    QCOMPARE(total->first().count, 2);
    auto none = context.sums(u"Record"_qs, u"cDuration"_qs, {}, Predicate::equal(u"title"_qs, u"nothing"_qs));
    QCOMPARE(none->first().sum, 0.0);
    QCOMPARE(none->first().count, 0);
}

void FetchRequestTest::groupedSumsByDateRangeAndRelatedObject()
{
    ManagedObjectContext context(m_store.get());
    GroupedSumRequest request;
    request.entityName = u"Record"_qs;
    request.sumKey = u"cDuration"_qs;
    request.groupByKeys = { u"timeline"_qs };
    request.predicate = Predicate::equal(u"defunct"_qs, false);
    // Days 1-9 and 10-31; the defunct row of day 40 would lie outside anyway.
    request.bucketKey = u"cStartDate"_qs;
    // Three bounds make two ranges, numbered 0 and 1. The lower bound belongs to its range: row 1
    // starts exactly at date(1) and is expected in range 0.
    request.bucketBounds = { date(1), date(10), date(32) };
    // The related object by the row's sequence: exactly the entity named, sub-entities not.
    request.relatedKey = u"additions"_qs;
    request.relatedSelectorKey = u"sequence"_qs;
    // Sequence 3 is missing from the map, so row 3 gets no related object. It still has its own
    // group, as rows without a match are kept in the sums.
    request.relatedEntities = { { 1, u"AdditionEvent"_qs }, { 2, u"AdditionJourney"_qs }, { 4, u"AdditionPlace"_qs } };
    const auto sums = context.sums(request);
    QVERIFY(sums);
    struct Expected {
        int bucket;
        ManagedObjectID timeline;
        ManagedObjectID related;
        double sum;
    };
    // Ordered by range, then by timeline with nil first. Each group holds a single row, which is
    // why the loop below expects a count of 1 throughout.
    const QList<Expected> expected {
        { 0, m_fixture.garden, m_fixture.event, 600 }, { 0, m_fixture.kitchen, m_fixture.journey, 1800 },
        { 1, {}, {}, 3600 }, { 1, m_fixture.garden, {}, 0 }, // its journey is a place's sub-entity: no match
    };
    QCOMPARE(sums->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const GroupedSum &sum = sums->at(i);
        QCOMPARE(sum.bucket, expected.at(i).bucket);
        QCOMPARE(sum.groupValues.value(u"timeline"_qs).value<ManagedObjectID>(), expected.at(i).timeline);
        QCOMPARE(sum.groupValues.value(u"additions"_qs).value<ManagedObjectID>(), expected.at(i).related);
        QCOMPARE(sum.sum, expected.at(i).sum);
        QCOMPARE(sum.count, 1);
    }
    // Fewer than two bounds make no range; a range needs a date.
    request.bucketBounds = { date(1) };
    QVERIFY(context.sums(request)->isEmpty());
    request.bucketKey = u"title"_qs;
    request.bucketBounds = { date(1), date(2) };
    QVERIFY(!context.sums(request));
}

void FetchRequestTest::groupedSumsKeepTheOrderOfSql()
{
    // Short and long texts, and a number stored as a whole or as a real, are grouped and ordered as
    // SQL compares them.
    ManagedObjectContext context(m_store.get());
    // Several titles share a long beginning or are a prefix of another, so a comparison that looks
    // only at the first few bytes would put them in the wrong order. "Kitchen garden" appears
    // twice to give a group with a count of 2.
    const QStringList titles { u"Kitchen"_qs, u"Kitchens"_qs, u"Kitchen garden"_qs, u"Kit"_qs, u"Kitchen garden"_qs,
        u"Küche"_qs, u"K"_qs, u"Kitchen gardens, and the shed behind them"_qs };
    for (const QString &title : titles) {
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        record->setValue(u"title"_qs, title);
        record->setValue(u"cDuration"_qs, 60);
        // Titles of odd length get the whole number 60 and the others 60.5: "Kitchen" has 7
        // letters and gets 60, "Kitchens" has 8 and gets 60.5.
        record->setValue(u"revenueBase"_qs, title.size() % 2 ? 60.0 : 60.5);
    }
    QVERIFY(context.save());
    // No predicate, as the SQL below has none either: both sides include the five rows of fill(),
    // even the defunct one.
    auto sums = context.sums(u"Record"_qs, u"cDuration"_qs, { u"title"_qs, u"revenueBase"_qs });
    QVERIFY(sums);
    QStringList grouped;
    for (const GroupedSum &sum : *sums) {
        grouped.append(sum.groupValues.value(u"title"_qs).toString() + u'|'
            + QString::number(sum.groupValues.value(u"revenueBase"_qs).toDouble()) + u'|' + QString::number(sum.count));
    }
    QStringList ordered;
    auto statement = m_store->database().prepare(
        u"SELECT title, revenueBase, count(*) FROM Record GROUP BY title, revenueBase ORDER BY title, revenueBase"_qs);
    QVERIFY(statement);
    // A step that fails ends the loop just as the last row does. The shorter list then shows up in
    // the comparison.
    while (statement->step().valueOr(false)) {
        ordered.append(statement->columnText(0) + u'|' + QString::number(statement->columnDouble(1)) + u'|'
            + QString::number(statement->columnInt64(2)));
    }
    // Compares the lists in order and without sorting them, since the order is what this test is
    // about.
    QCOMPARE(grouped, ordered);
}

void FetchRequestTest::badRequestsAreErrors_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("keyPath");
    // Chooses where the key path goes in the request: into the predicate or into the sort.
    QTest::addColumn<int>("kind"); // 0 predicate, 1 sort
    QTest::newRow("unknown entity") << u"Nothing"_qs << u"title"_qs << 0;
    QTest::newRow("unknown key") << u"Record"_qs << u"nothing"_qs << 0;
    QTest::newRow("to-many inside a key path") << u"Record"_qs << u"additions.buid"_qs << 0;
    QTest::newRow("to-many compared") << u"Record"_qs << u"additions"_qs << 0;
    QTest::newRow("transformable compared") << u"Record"_qs << u"additionalInfo"_qs << 0;
    QTest::newRow("sort by unknown key") << u"Record"_qs << u"timeline.nothing"_qs << 1;
    QTest::newRow("sort by transformable") << u"Record"_qs << u"additionalInfo"_qs << 1;
}

void FetchRequestTest::badRequestsAreErrors()
{
    QFETCH(QString, entity);
    QFETCH(QString, keyPath);
    QFETCH(int, kind);
    ManagedObjectContext context(m_store.get());
    const FetchRequest request = kind == 0 ? FetchRequest::forEntity(entity, Predicate::equal(keyPath, 1))
                                           : FetchRequest::forEntity(entity, {}, { { keyPath } });
    auto fetched = context.executeFetchRequest(request);
    QVERIFY(!fetched);
    QCOMPARE(fetched.error().code, int(StoreError::InvalidRequest));
    // A count does not depend on the order of the rows, so it need not reject a bad sort key. A
    // bad predicate must fail here as it does in the fetch.
    QVERIFY(!context.countForFetchRequest(request) || kind == 1);
}

void FetchRequestTest::dateRangesUseTheDateIndex_data()
{
    const QDateTime from(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC);
    const Predicate month = Predicate::compare(u"cStartDate"_qs, Op::GreaterOrEqual, from)
        && Predicate::compare(u"cStartDate"_qs, Op::Less, to);
    const Predicate live = Predicate::equal(u"defunct"_qs, false);
    const Predicate stopped = Predicate::notEqual(u"cState"_qs, 2);
    const Predicate noTimeline = Predicate::isNil(u"timeline"_qs);
    QTest::addColumn<Predicate>("predicate");
    QTest::addColumn<int>("count");
    // One row every five minutes is 12 an hour, so the 31 days of March hold 31 * 24 * 12 = 8928.
    // The figure is exact, so the live rows of fill() must stay outside that month.
    constexpr int monthRows = 31 * 24 * 12;
    QTest::newRow("month of live rows") << (month && live) << monthRows;
    QTest::newRow("report's filters") << Predicate::andPredicate({ live, stopped, month }) << monthRows;
    // The two bounds sit in different branches of the condition, yet must still be used together
    // as one range on the index.
    QTest::newRow("bounds apart in nested conditions")
        << Predicate::andPredicate({ Predicate::compare(u"cStartDate"_qs, Op::GreaterOrEqual, from) && live,
               stopped && Predicate::compare(u"cStartDate"_qs, Op::Less, to) })
        << monthRows;
    // None of the inserted rows has a timeline, so this condition narrows nothing, and an index on
    // timeline would lead through the whole history.
    QTest::newRow("month without a timeline") << (month && live && noTimeline) << monthRows;
    // between() includes both ends. Ending one second early leaves out the row at midnight on 1
    // April and keeps the last one of March, at 23:55, so the count stays the same.
    QTest::newRow("between") << (Predicate::between(u"cStartDate"_qs, from, to.addSecs(-1)) && live) << monthRows;
}

// A period of a long history is read through the date's index, whatever else the condition
// names: not through an index on a column of little choice (defunct, state, timeline), which
// walks every row.
void FetchRequestTest::dateRangesUseTheDateIndex()
{
    QFETCH(Predicate, predicate);
    QFETCH(int, count);
    {
        // 100 000 rows, one every five minutes from 2026-01-01 on.
        SqliteDatabase &db = m_store->database();
        // Written straight to the table, past the object layer. Keys start at 1001 and sequences
        // at 101 to stay clear of the saved fixture. State 1 and defunct 0 are the same in all
        // rows, so an index on either would narrow nothing.
        QVERIFY(db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                        u"INSERT INTO Record (pk, buid, cStartDate, cDuration, cState, defunct, sequence) "
                        u"SELECT 1000 + i, 'U' || i, 1767225600 + i * 300, 300, 1, 0, 100 + i FROM n"_qs));
    }
    // Replaced before the context below is made, because a context is given a plain pointer to the
    // store.
    m_store.reset();
    m_store = open(m_folder->storePath());
    QVERIFY(m_store);
    ManagedObjectContext context(m_store.get());
    for (const QList<SortDescriptor> &order :
        { QList<SortDescriptor> {}, QList<SortDescriptor> { { u"cStartDate"_qs } } }) {
        const FetchRequest request = FetchRequest::forEntity(u"Record"_qs, predicate, order);
        const QString plan = context.queryPlanForFetchRequest(request)->join(u'\n');
        QVERIFY2(plan.contains(u"USING INDEX Record_cStartDate_index (cStartDate>"_qs), qPrintable(plan));
        // With no order asked for, rows come back by key, and what the date index yields must be
        // sorted in a temporary B-tree. Ordered by start date, the index already delivers them in
        // sequence and no sort may appear.
        QCOMPARE(plan.contains(u"TEMP B-TREE"_qs), order.isEmpty()); // by key, else by the index
        QCOMPARE(context.executeFetchRequest(request)->size(), count);
        QCOMPARE(*context.countForFetchRequest(request), count);
    }

    const FetchRequest byBuid = FetchRequest::forEntity(u"Record"_qs, Predicate::equal(u"buid"_qs, u"U777"_qs));
    QVERIFY(
        context.queryPlanForFetchRequest(byBuid)->join(u'\n').contains(u"USING INDEX Record_buid_index (buid=?)"_qs));
    // U777 was inserted with i = 777 and so has sequence 100 + 777 = 877.
    QCOMPARE(sequences(*context.executeFetchRequest(byBuid)), QList<int> { 877 });
}

void FetchRequestTest::periodSumsReadOneIndexAndSortNothing_data()
{
    QTest::addColumn<QStringList>("groupBy");
    QTest::addColumn<bool>("byMonth");
    QTest::addColumn<bool>("related");
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("groups");
    // Three groups: in the first month the record with the event stands apart from the seven
    // without, and the second month forms one group.
    QTest::newRow("months by timeline and rate, with the main addition")
        << QStringList { u"currency"_qs, u"revenueBase"_qs, u"timeline"_qs } << true << true
        << u"COVERING INDEX Record_totals_index"_qs << 3;
    // COVERING in SQLite's plan means that the index holds all the columns needed, so the rows
    // themselves are not read.
    QTest::newRow("the period by currency")
        << QStringList { u"currency"_qs } << false << false << u"COVERING INDEX Record_totals_index"_qs << 2;
    QTest::newRow("months by a column the index lacks")
        << QStringList { u"title"_qs } << true << false << u"INDEX Record_cStartDate_index"_qs << 2;
}

// A year's sums by month read the year's entries of one index (of the rows themselves only
// where it lacks a column) and sort nothing; the main addition of a row is looked for among the
// row's own links.
void FetchRequestTest::periodSumsReadOneIndexAndSortNothing()
{
    QFETCH(QStringList, groupBy);
    QFETCH(bool, byMonth);
    QFETCH(bool, related);
    QFETCH(QString, index);
    QFETCH(int, groups);
    // A store of its own, so that the five records of fill() do not enter the counts. Folder,
    // store and context are declared in this order so that they are destroyed in reverse.
    Folder folder;
    auto store = open(folder.storePath(), 2);
    QVERIFY(store);
    ManagedObjectContext context(store.get());
    ManagedObject *garden = context.insertNewObject(u"Timeline"_qs);
    ManagedObject *event = context.insertNewObject(u"AdditionEvent"_qs);
    // Days 1, 5, 9 and so on to 57 make 15 records. Eight fall before day 30 and seven after day
    // 32, so currency and title change exactly where the month does and add no groups of their
    // own.
    for (int day = 1; day <= 60; day += 4) {
        ManagedObject *record = context.insertNewObject(u"Record"_qs);
        record->setValue(u"cStartDate"_qs, date(day));
        record->setValue(u"cDuration"_qs, 600);
        record->setValue(u"currency"_qs, day < 30 ? u"EUR"_qs : u"USD"_qs);
        record->setValue(u"title"_qs, day < 30 ? u"early"_qs : u"late"_qs);
        record->setValue(u"sequence"_qs, 1);
        record->setToOne(u"timeline"_qs, garden);
        // Day 9 alone has the event, so exactly one record has a related object to find.
        if (day == 9)
            record->addObject(u"additions"_qs, event);
    }
    QVERIFY(context.save());

    GroupedSumRequest request;
    request.entityName = u"Record"_qs;
    request.sumKey = u"cDuration"_qs;
    request.groupByKeys = groupBy;
    request.predicate = Predicate::equal(u"defunct"_qs, false) && Predicate::notEqual(u"cState"_qs, 2);
    if (byMonth) {
        request.bucketKey = u"cStartDate"_qs;
        request.bucketBounds = { date(1), date(32), date(60) };
    } else {
        // Without months the period is an ordinary condition on the date. The plan must show the
        // same range on the index as when the bounds come from the buckets.
        request.predicate = request.predicate && Predicate::compare(u"cStartDate"_qs, Op::GreaterOrEqual, date(1))
            && Predicate::compare(u"cStartDate"_qs, Op::Less, date(60));
    }
    if (related) {
        request.relatedKey = u"additions"_qs;
        request.relatedSelectorKey = u"sequence"_qs;
        request.relatedEntities = { { 1, u"AdditionEvent"_qs } };
    }
    const QString plan = context.queryPlanForSums(request)->join(u'\n');
    // Both bounds must appear as limits on the index. With only the lower one, the scan would run
    // on to the end of the history.
    QVERIFY2(plan.contains(u"USING "_qs + index + u" (cStartDate>? AND cStartDate<?)"_qs), qPrintable(plan));
    QVERIFY2(!plan.contains(u"TEMP B-TREE"_qs), qPrintable(plan));
    // The link table must be entered by the record's key, so that a record costs a look at its own
    // links and not a scan of them all.
    if (related)
        QVERIFY2(plan.contains(u"INDEX Addition_timeRecords_Record_index (Record=?)"_qs), qPrintable(plan));
    const auto sums = context.sums(request);
    QVERIFY(sums);
    QCOMPARE(sums->size(), groups);
    qint64 counted = 0;
    for (const GroupedSum &sum : *sums) {
        counted += sum.count;
        QCOMPARE(sum.sum, 600.0 * double(sum.count));
        // The group with the event is the only one with a count of 1. The others have seven
        // records each and must have no related object.
        if (related)
            QCOMPARE(sum.groupValues.value(u"additions"_qs).value<ManagedObjectID>().isNull(), sum.count != 1);
    }
    // The groups together hold each of the 15 records once: none is lost between the months or
    // counted twice through its links.
    QCOMPARE(counted, 15);
}

// Runs on a QCoreApplication, so unlike a test with windows this one needs no display.
QTEST_GUILESS_MAIN(FetchRequestTest)
#include "FetchRequestTest.moc"
