#pragma once

#include "platform/objectstore/ManagedObjectID.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class EntityDescription;
class ManagedObject;

// A condition on objects of one entity, built in code as a tree. The same tree compiles to SQL
// with bound parameters (for the store) and evaluates in memory (for a context's unsaved
// objects); both follow SQL's rules, so they agree:
//  - `==` and `!=` treat a missing value as a value of its own (nil == nil holds, nil != 5 holds);
//  - an ordering, IN, BETWEEN or text test on a missing value is unknown, and NOT of unknown
//    stays unknown: an object matches only when the whole condition is true.
// Key paths may go through to-one relationships ("timeline.title"); "self" is the object.
// A value that is a ManagedObject (pointer) is taken by its ManagedObjectID.
// Dates compare to the millisecond, texts by code point unless folded by StringOption.
class Predicate {
public:
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        In, // value is a QVariantList
        Between, // value is a QVariantList of two: lower and upper bound, both included
        Contains, // text
        BeginsWith,
        EndsWith,
    };
    enum class StringOption { CaseInsensitive = 0x1, DiacriticInsensitive = 0x2 };
    Q_DECLARE_FLAGS(StringOptions, StringOption)

    enum class Kind { True, Comparison, And, Or, Not, Any };

    // The empty predicate: every object matches.
    Predicate();

    static Predicate compare(const QString &keyPath, Operator op, const QVariant &value, StringOptions options = {});
    static Predicate equal(const QString &keyPath, const QVariant &value)
    {
        return compare(keyPath, Operator::Equal, value);
    }
    static Predicate notEqual(const QString &keyPath, const QVariant &value)
    {
        return compare(keyPath, Operator::NotEqual, value);
    }
    static Predicate isNil(const QString &keyPath) { return compare(keyPath, Operator::Equal, QVariant()); }
    static Predicate isNotNil(const QString &keyPath) { return compare(keyPath, Operator::NotEqual, QVariant()); }
    static Predicate in(const QString &keyPath, const QVariantList &values)
    {
        return compare(keyPath, Operator::In, values);
    }
    static Predicate between(const QString &keyPath, const QVariant &lower, const QVariant &upper);
    static Predicate contains(const QString &keyPath, const QString &text, StringOptions options = {});
    static Predicate beginsWith(const QString &keyPath, const QString &text, StringOptions options = {});
    // `relationshipKeyPath` ends in a to-many relationship; true when one member meets `condition`.
    static Predicate any(const QString &relationshipKeyPath, const Predicate &condition);
    // The to-many relationship holds `object`.
    static Predicate toManyContains(const QString &relationshipKeyPath, const ManagedObject *object);
    static Predicate toManyContains(const QString &relationshipKeyPath, const ManagedObjectID &objectID);

    static Predicate andPredicate(const QList<Predicate> &predicates);
    static Predicate orPredicate(const QList<Predicate> &predicates);
    static Predicate notPredicate(const Predicate &predicate);

    friend Predicate operator&&(const Predicate &a, const Predicate &b) { return andPredicate({ a, b }); }
    friend Predicate operator||(const Predicate &a, const Predicate &b) { return orPredicate({ a, b }); }
    friend Predicate operator!(const Predicate &a) { return notPredicate(a); }

    bool isTrue() const;
    Kind kind() const;
    // For Comparison and Any: the key path; for Comparison: the operator, value and options.
    QString keyPath() const;
    Operator op() const;
    QVariant value() const;
    StringOptions options() const;
    // For And, Or, Not (one) and Any (one: the member condition).
    QList<Predicate> subpredicates() const;

    // True only when the object meets the whole condition.
    bool evaluateWithObject(const ManagedObject *object) const;
    // SQL's three-valued answer: nothing when unknown.
    std::optional<bool> evaluate(const ManagedObject *object) const;

    // Checks every key path against `entity`: known keys, to-one steps before the last, a to-many
    // only where `any` expects one. The error says which key failed.
    QString validationError(const EntityDescription *entity) const;

    // A readable form for logs; values are shown by type only, never their text.
    QString description() const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node)
        : m_node(std::move(node))
    {
    }
    std::shared_ptr<const Node> m_node;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Predicate::StringOptions)
