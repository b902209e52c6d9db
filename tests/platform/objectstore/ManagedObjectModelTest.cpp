/*
 * Checks how a model is resolved, without opening any store: entity descriptions are added to a
 * ManagedObjectModel, and resolve() either links them or returns an error. One test resolves the
 * shared test model and follows inheritance and inverses through it. The other builds a small
 * model of three entities from scratch for each data row, bends one detail of it and expects
 * resolve() to name that fault.
 */
#include "StoreTestModel.h"

#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/StoreError.h"

#include <QTest>

namespace {
using T = AttributeType;
using K = RelationshipKind;

// Only the parent's name is recorded here, so it may refer to an entity that is added later or
// does not exist; resolve() is what looks it up.
EntityDescription entity(const QString &name, const QString &parent = {})
{
    EntityDescription description(name);
    description.setParentEntityName(parent);
    return description;
}
} // namespace

class ManagedObjectModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subentitiesInheritEverything();
    void inconsistentModelsAreRejected_data();
    void inconsistentModelsAreRejected();
};

void ManagedObjectModelTest::subentitiesInheritEverything()
{
    auto model = StoreTestModel::make();
    QVERIFY(model->resolve());
    const EntityDescription *addition = model->entity(u"Addition"_qs);
    const EntityDescription *place = model->entity(u"AdditionPlace"_qs);
    const EntityDescription *journey = model->entity(u"AdditionJourney"_qs);
    QVERIFY(addition->isAbstract());
    // The parent is the entity directly above, the root the topmost one. Both are compared as
    // pointers into the model, so the model has to outlive them.
    QCOMPARE(journey->parentEntity(), place);
    QCOMPARE(journey->rootEntity(), addition);
    QVERIFY(
        journey->attribute(u"buid"_qs) && journey->attribute(u"placeName"_qs) && journey->attribute(u"distance"_qs));
    QVERIFY(journey->relationship(u"timeRecords"_qs));
    // Inheritance runs downwards only: the journey's own key must not leak into its parent.
    QVERIFY(!place->attribute(u"distance"_qs));
    // The order counts in this comparison: the entity itself comes first, and a parent comes
    // before its children.
    QCOMPARE(addition->selfAndDescendantNames(),
        (QStringList { u"Addition"_qs, u"AdditionEvent"_qs, u"AdditionPlace"_qs, u"AdditionJourney"_qs }));
    QVERIFY(journey->isKindOf(addition));
    QVERIFY(!addition->isKindOf(journey));

    const EntityDescription *record = model->entity(u"Record"_qs);
    // This mapping tells which derived keys need a change signal when a stored key is written.
    QCOMPARE(record->keysAffectedBy(u"cDuration"_qs), QStringList { u"duration"_qs });
    // The object belongs to no context here, so the test owns and deletes it.
    std::unique_ptr<ManagedObject> made(record->createObject());
    QVERIFY(qobject_cast<RecordObject *>(made.get()));
    // The inverse is declared on the abstract root, and the same pointer is expected back. A
    // relationship without an inverse, such as keywords, gives null.
    QCOMPARE(model->inverse(record, record->relationship(u"additions"_qs)), addition->relationship(u"timeRecords"_qs));
    QVERIFY(!model->inverse(record, record->relationship(u"keywords"_qs)));
}

void ManagedObjectModelTest::inconsistentModelsAreRejected_data()
{
    // `fault` selects the one detail the test bends; `reason` is a fragment that must occur in the
    // error's failure reason. Rewording those messages therefore means changing these rows too.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown parent") << QByteArray("parent") << u"unknown parent"_qs;
    QTest::newRow("inheritance cycle") << QByteArray("cycle") << u"inherits from itself"_qs;
    QTest::newRow("key repeated in a sub-entity") << QByteArray("repeat") << u"repeats the key name"_qs;
    QTest::newRow("reserved key") << QByteArray("reserved") << u"cannot use the key pk"_qs;
    QTest::newRow("unknown destination") << QByteArray("destination") << u"unknown destination"_qs;
    QTest::newRow("unknown inverse") << QByteArray("inverse") << u"unknown inverse"_qs;
    QTest::newRow("inverse pointing elsewhere") << QByteArray("mismatch") << u"disagree"_qs;
    QTest::newRow("index over a to-many") << QByteArray("index") << u"names no column cs"_qs;
}

void ManagedObjectModelTest::inconsistentModelsAreRejected()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, reason);
    ManagedObjectModel model;
    // For the cycle A names B as its parent while B already names A. For the unknown parent A
    // names an entity that is never added. Otherwise A has no parent.
    EntityDescription a = entity(u"A"_qs, fault == "parent" ? u"Missing"_qs : fault == "cycle" ? u"B"_qs : QString());
    a.addAttribute({ fault == "reserved" ? u"pk"_qs : u"name"_qs, T::String });
    EntityDescription b = entity(u"B"_qs, u"A"_qs);
    // B inherits `name` from A, so declaring it again is the repeated key.
    b.addAttribute({ fault == "repeat" ? u"name"_qs : u"other"_qs, T::String });
    EntityDescription c = entity(u"C"_qs);
    c.addRelationship(
        { u"a"_qs, fault == "destination" ? u"Nowhere"_qs : u"A"_qs, fault == "inverse" ? u"nothing"_qs : u"cs"_qs });
    // When C's side is the broken one, A's side names no inverse. Otherwise the two sides would
    // not match either, and that could be reported instead of the fault under test.
    const bool brokenSide = fault == "destination" || fault == "inverse";
    a.addRelationship({ u"cs"_qs, u"C"_qs,
        fault == "mismatch" ? u"other"_qs
            : brokenSide    ? QString()
                            : u"a"_qs,
        K::ToMany });
    // Present for every row, so that in the mismatch row A's `cs` names an inverse that does
    // exist: `a` points to `cs`, but `cs` points to `other`.
    c.addRelationship({ u"other"_qs, u"A"_qs });
    // `name` has a column to index, but a to-many relationship has none in its own entity's table.
    if (fault == "index")
        a.addIndex({ u"byName"_qs, { u"name"_qs, u"cs"_qs } });
    // The descriptions are moved into the model, so every change to them has to come before this
    // point.
    model.addEntity(std::move(a));
    model.addEntity(std::move(b));
    model.addEntity(std::move(c));
    auto resolved = model.resolve();
    QVERIFY(!resolved);
    QCOMPARE(resolved.error().code, int(StoreError::InvalidRequest));
    QVERIFY2(resolved.error().failureReason.contains(reason), qPrintable(resolved.error().failureReason));
    // A failed resolve() must not leave the model marked as usable.
    QVERIFY(!model.isResolved());
}

QTEST_GUILESS_MAIN(ManagedObjectModelTest)
#include "ManagedObjectModelTest.moc"
