/*
 * Builds trees of conditions and answers them for single objects with SQL's three-valued logic:
 * true, false, or an empty optional for unknown. The static functions make the nodes, which
 * nothing here changes afterwards; a predicate without a node stands for true. evaluate() walks
 * the tree, reads key paths through StorageValue::resolve and compares values in their stored
 * form. It does not report unsuitable key paths or types; validationError() does that for a given
 * entity.
 */
#include "platform/objectstore/Predicate.h"

#include "platform/objectstore/EntityDescription.h"
#include "platform/objectstore/KeyPath.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ManagedObjectModel.h"
#include "platform/objectstore/StorageValue.h"
#include "platform/objectstore/StoreSchema.h"
#include "platform/objectstore/TextFolding.h"

// Which fields count depends on the kind: a comparison uses keyPath, op, value and options, Any
// uses keyPath and one child, Not one child, And and Or their list of children.
struct Predicate::Node {
    Kind kind = Kind::True;
    QString keyPath;
    Operator op = Operator::Equal;
    QVariant value;
    StringOptions options;
    QList<Predicate> children;
};

namespace {

using Truth = std::optional<bool>;

// Replaces an object pointer by its ID, so the predicate holds no pointer to the object; a null
// pointer becomes a null value. The type must be exactly ManagedObject *, and other values pass
// unchanged.
QVariant objectReference(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<ManagedObject *>()) {
        const ManagedObject *object = value.value<ManagedObject *>();
        return object ? QVariant::fromValue(object->objectID()) : QVariant();
    }
    return value;
}

bool isStringOperator(Predicate::Operator op)
{
    return op == Predicate::Operator::Contains || op == Predicate::Operator::BeginsWith
        || op == Predicate::Operator::EndsWith;
}

// Brings a constant into the form of the operand's stored value: an object ID becomes its primary
// key, an attribute's constant follows the attribute's type, and the rest is read as an integer.
QVariant constantFor(const StorageValue::Operand &operand, const QVariant &value)
{
    if (StorageValue::isNull(value))
        return {};
    if (value.metaType() == QMetaType::fromType<ManagedObjectID>())
        return value.value<ManagedObjectID>().pk();
    if (operand.final == KeyPath::Final::Attribute)
        return StoreSchema::storageForType(operand.type, value);
    return value.toLongLong();
}

// Equal and NotEqual give a definite answer even when a side is null, while the ordering tests
// give unknown. With a null x, both x < 5 and NOT (x < 5) are therefore unknown.
Truth compareValues(Predicate::Operator op, const QVariant &lhs, const QVariant &rhs)
{
    using Op = Predicate::Operator;
    if (op == Op::Equal)
        return StorageValue::compare(lhs, rhs) == 0;
    if (op == Op::NotEqual)
        return StorageValue::compare(lhs, rhs) != 0;
    if (StorageValue::isNull(lhs) || StorageValue::isNull(rhs))
        return std::nullopt;
    const int c = StorageValue::compare(lhs, rhs);
    switch (op) {
    case Op::Less:
        return c < 0;
    case Op::LessOrEqual:
        return c <= 0;
    case Op::Greater:
        return c > 0;
    case Op::GreaterOrEqual:
        return c >= 0;
    default:
        return std::nullopt;
    }
}

Truth truthAnd(Truth a, Truth b)
{
    // Comparing with false is not the same as !a, since an empty optional does not equal false. So
    // false AND unknown is false, and true AND unknown is unknown.
    if (a == false || b == false)
        return false;
    if (!a || !b)
        return std::nullopt;
    return true;
}

QString operatorText(Predicate::Operator op)
{
    switch (op) {
    case Predicate::Operator::Equal:
        return QStringLiteral("==");
    case Predicate::Operator::NotEqual:
        return QStringLiteral("!=");
    case Predicate::Operator::Less:
        return QStringLiteral("<");
    case Predicate::Operator::LessOrEqual:
        return QStringLiteral("<=");
    case Predicate::Operator::Greater:
        return QStringLiteral(">");
    case Predicate::Operator::GreaterOrEqual:
        return QStringLiteral(">=");
    case Predicate::Operator::In:
        return QStringLiteral("IN");
    case Predicate::Operator::Between:
        return QStringLiteral("BETWEEN");
    case Predicate::Operator::Contains:
        return QStringLiteral("CONTAINS");
    case Predicate::Operator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Predicate::Operator::EndsWith:
        return QStringLiteral("ENDSWITH");
    }
    return {};
}

} // namespace

Predicate::Predicate() = default;

// Shapes the constant by operator, so that evaluate() finds a list for In and Between, text for
// the text tests and a single value otherwise. A value that cannot become a list gives an empty
// one, for which In is false.
Predicate Predicate::compare(const QString &keyPath, Operator op, const QVariant &value, StringOptions options)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Comparison;
    node->keyPath = keyPath;
    node->op = op;
    node->options = options;
    if (op == Operator::In || op == Operator::Between) {
        QVariantList values;
        for (const QVariant &v : value.toList())
            values.append(objectReference(v));
        node->value = values;
    } else if (isStringOperator(op)) {
        node->value = value.toString();
    } else {
        node->value = objectReference(value);
    }
    return Predicate(std::move(node));
}

// Both bounds are inclusive, as evaluate() tests them with >= and <=.
Predicate Predicate::between(const QString &keyPath, const QVariant &lower, const QVariant &upper)
{
    return compare(keyPath, Operator::Between, QVariantList { lower, upper });
}

Predicate Predicate::contains(const QString &keyPath, const QString &text, StringOptions options)
{
    return compare(keyPath, Operator::Contains, text, options);
}

Predicate Predicate::beginsWith(const QString &keyPath, const QString &text, StringOptions options)
{
    return compare(keyPath, Operator::BeginsWith, text, options);
}

Predicate Predicate::any(const QString &relationshipKeyPath, const Predicate &condition)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Any;
    node->keyPath = relationshipKeyPath;
    node->children = { condition };
    return Predicate(std::move(node));
}

Predicate Predicate::toManyContains(const QString &relationshipKeyPath, const ManagedObject *object)
{
    return toManyContains(relationshipKeyPath, object ? object->objectID() : ManagedObjectID());
}

Predicate Predicate::toManyContains(const QString &relationshipKeyPath, const ManagedObjectID &objectID)
{
    return any(relationshipKeyPath, equal(QStringLiteral("self"), QVariant::fromValue(objectID)));
}

// TRUE children are dropped because they cannot change the result: of {TRUE, p} only p is left,
// and it is returned without an And around it. An empty list gives TRUE.
Predicate Predicate::andPredicate(const QList<Predicate> &predicates)
{
    QList<Predicate> children;
    for (const Predicate &p : predicates) {
        if (!p.isTrue())
            children.append(p);
    }
    if (children.isEmpty())
        return Predicate();
    if (children.size() == 1)
        return children.first();
    auto node = std::make_shared<Node>();
    node->kind = Kind::And;
    node->children = children;
    return Predicate(std::move(node));
}

// One TRUE alternative makes the whole TRUE. An empty list, unlike in andPredicate, becomes an Or
// without children, which evaluates to false.
Predicate Predicate::orPredicate(const QList<Predicate> &predicates)
{
    for (const Predicate &p : predicates) {
        if (p.isTrue())
            return Predicate();
    }
    if (predicates.size() == 1)
        return predicates.first();
    auto node = std::make_shared<Node>();
    node->kind = Kind::Or;
    node->children = predicates;
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicate(const Predicate &predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    node->children = { predicate };
    return Predicate(std::move(node));
}

// Looks only at the form; a comparison that happens to hold for every object is not recognised as
// TRUE.
bool Predicate::isTrue() const
{
    return !m_node || m_node->kind == Kind::True;
}

Predicate::Kind Predicate::kind() const
{
    // Without a node, this and the accessors below return defaults, so a default-constructed
    // predicate can be asked too.
    return m_node ? m_node->kind : Kind::True;
}

QString Predicate::keyPath() const
{
    return m_node ? m_node->keyPath : QString();
}

Predicate::Operator Predicate::op() const
{
    return m_node ? m_node->op : Operator::Equal;
}

QVariant Predicate::value() const
{
    return m_node ? m_node->value : QVariant();
}

Predicate::StringOptions Predicate::options() const
{
    return m_node ? m_node->options : StringOptions();
}

QList<Predicate> Predicate::subpredicates() const
{
    return m_node ? m_node->children : QList<Predicate>();
}

// Unknown counts as false, just as a WHERE clause leaves such rows out.
bool Predicate::evaluateWithObject(const ManagedObject *object) const
{
    return evaluate(object).value_or(false);
}

std::optional<bool> Predicate::evaluate(const ManagedObject *object) const
{
    switch (kind()) {
    case Kind::True:
        return true;
    case Kind::And: {
        Truth result = true;
        for (const Predicate &child : m_node->children)
            result = truthAnd(result, child.evaluate(object));
        return result;
    }
    case Kind::Or: {
        Truth result = false;
        for (const Predicate &child : m_node->children) {
            const Truth t = child.evaluate(object);
            if (t == true)
                return true;
            // Remembers the unknown but goes on, since a later true child still decides: unknown
            // OR true is true.
            if (!t)
                result = std::nullopt;
        }
        return result;
    }
    case Kind::Not: {
        // NOT of unknown stays unknown, so an object can fail both a test and its negation.
        const Truth t = m_node->children.first().evaluate(object);
        return t ? Truth(!*t) : std::nullopt;
    }
    case Kind::Any: {
        const StorageValue::Operand operand = StorageValue::resolve(object, m_node->keyPath);
        const Predicate &condition = m_node->children.first();
        // A member whose test is unknown is no match, and Any itself is never unknown. Without
        // members it is false, so NOT ANY is then true.
        for (const ManagedObject *member : operand.members) {
            if (condition.evaluate(member) == true)
                return true;
        }
        return false;
    }
    case Kind::Comparison:
        break;
    }

    const StorageValue::Operand operand = StorageValue::resolve(object, m_node->keyPath);
    const QVariant &lhs = operand.value;
    switch (m_node->op) {
    case Operator::In: {
        const QVariantList values = m_node->value.toList();
        // Comes before the null test: IN over an empty list is false even for a null value.
        if (values.isEmpty())
            return false;
        if (StorageValue::isNull(lhs))
            return std::nullopt;
        bool sawNull = false;
        // A match wins over a null in the list: 1 IN (1, null) is true, but 2 IN (1, null) is
        // unknown.
        for (const QVariant &v : values) {
            const QVariant rhs = constantFor(operand, v);
            if (StorageValue::isNull(rhs))
                sawNull = true;
            else if (StorageValue::compare(lhs, rhs) == 0)
                return true;
        }
        return sawNull ? Truth() : Truth(false);
    }
    case Operator::Between: {
        // value() gives a null for a missing bound. With bounds 1 and null, 5 is unknown, while 0
        // is false because it already fails the lower bound.
        const QVariantList bounds = m_node->value.toList();
        const QVariant lower = constantFor(operand, bounds.value(0));
        const QVariant upper = constantFor(operand, bounds.value(1));
        return truthAnd(
            compareValues(Operator::GreaterOrEqual, lhs, lower), compareValues(Operator::LessOrEqual, lhs, upper));
    }
    case Operator::Contains:
    case Operator::BeginsWith:
    case Operator::EndsWith: {
        if (StorageValue::isNull(lhs))
            return std::nullopt;
        // Both sides are folded with the same options; otherwise an unfolded needle would be
        // looked for in folded text.
        const int fold = int(m_node->options.toInt());
        const QString text = TextFolding::fold(lhs.toString(), fold);
        const QString needle = TextFolding::fold(m_node->value.toString(), fold);
        if (m_node->op == Operator::Contains)
            return text.contains(needle);
        if (m_node->op == Operator::BeginsWith)
            return text.startsWith(needle);
        return text.endsWith(needle);
    }
    // The six comparison operators end up here; the others have returned above.
    default:
        return compareValues(m_node->op, lhs, constantFor(operand, m_node->value));
    }
}

// Returns the first problem met on the way down the tree, or an empty text when there is none.
QString Predicate::validationError(const EntityDescription *entity) const
{
    switch (kind()) {
    case Kind::True:
        return {};
    case Kind::And:
    case Kind::Or:
    case Kind::Not:
        for (const Predicate &child : m_node->children) {
            if (const QString error = child.validationError(entity); !error.isEmpty())
                return error;
        }
        return {};
    case Kind::Any: {
        auto path = KeyPath::resolve(entity, m_node->keyPath);
        if (!path)
            return path.error().failureReason;
        if (path->final != KeyPath::Final::ToMany)
            return m_node->keyPath % u": ANY needs a to-many relationship";
        // The condition is about the members, so its key paths are checked against the destination
        // entity.
        const EntityDescription *destination = entity->model()->entity(path->relationship->destinationEntity);
        return m_node->children.first().validationError(destination);
    }
    case Kind::Comparison:
        break;
    }
    auto path = KeyPath::resolve(entity, m_node->keyPath);
    if (!path)
        return path.error().failureReason;
    if (path->final == KeyPath::Final::ToMany)
        return m_node->keyPath % u": a to-many relationship is tested with ANY or toManyContains";
    if (path->final == KeyPath::Final::Attribute) {
        const AttributeType type = path->attribute->type;
        if (type == AttributeType::Transformable)
            return m_node->keyPath % u": transformable values cannot be compared";
        if (isStringOperator(m_node->op) && type != AttributeType::String)
            return m_node->keyPath % u": text tests need a text attribute";
    } else if (isStringOperator(m_node->op)) {
        return m_node->keyPath % u": text tests need a text attribute";
    }
    // compare() takes a list of any length, so the count is checked here; evaluate() would read a
    // missing bound as null and ignore a third.
    if (m_node->op == Operator::Between && m_node->value.toList().size() != 2)
        return m_node->keyPath % u": BETWEEN needs two bounds";
    return {};
}

// Shows the form of the predicate without its constants: a comparison gives the type in place of
// the value, as in name == <QString>.
QString Predicate::description() const
{
    switch (kind()) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        for (const Predicate &child : m_node->children)
            parts.append(u'(' % child.description() % u')');
        return parts.join(kind() == Kind::And ? u" AND " : u" OR ");
    }
    case Kind::Not:
        return u"NOT (" % m_node->children.first().description() % u')';
    case Kind::Any:
        return u"ANY " % m_node->keyPath % u" (" % m_node->children.first().description() % u')';
    case Kind::Comparison:
        break;
    }
    const QString value = StorageValue::isNull(m_node->value)
        ? QStringLiteral("nil")
        : u'<' % QString::fromLatin1(m_node->value.typeName()) % u'>';
    return m_node->keyPath % u' ' % operatorText(m_node->op) % u' ' % value;
}
