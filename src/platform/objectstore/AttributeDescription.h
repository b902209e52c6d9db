#pragma once

#include <QFlags>
#include <QString>
#include <QVariant>

enum class AttributeType {
    Integer16,
    Integer32,
    Integer64,
    Double,
    Float,
    Boolean,
    String,
    Date, // QDateTime in UTC; stored as REAL seconds since 1970
    Binary, // QByteArray
    Transformable, // any QVariant, stored through the named ValueTransformer (CBOR when none is named)
};

enum class AttributeOption {
    Required = 0x1, // a save fails while the attribute has no value
    Indexed = 0x2, // the store keeps an index on the column
};
Q_DECLARE_FLAGS(AttributeOptions, AttributeOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AttributeOptions)

// One stored attribute of an entity:
//   {u"cStartDate"_qs, AttributeType::Date, {}, AttributeOption::Indexed}
//   {u"additionalInfo"_qs, AttributeType::Transformable, {}, {}, u"DictToDataTransformer"_qs}
struct AttributeDescription {
    AttributeDescription(const QString &name, AttributeType type, const QVariant &defaultValue = {},
        AttributeOptions options = {}, const QString &transformerName = {})
        : name(name)
        , type(type)
        , defaultValue(defaultValue)
        , optional(!options.testFlag(AttributeOption::Required))
        , indexed(options.testFlag(AttributeOption::Indexed))
        , transformerName(transformerName)
    {
    }

    QString name;
    AttributeType type = AttributeType::String;
    // Value of a new object, and of rows that existed before the attribute was added unless
    // migrationValue says otherwise.
    QVariant defaultValue;
    // When valid: the value that means "as before" for rows stored before the attribute was
    // added (a work-time of an older store was finished, whatever a new one starts as).
    QVariant migrationValue;
    // When not empty: an SQL expression that gives each older row its value where that depends
    // on the row (its "entity" column, other columns, related rows); evaluated in an UPDATE of
    // the root entity's table once every table and column of the model exists. Wins over
    // migrationValue.
    QString migrationExpression;
    bool optional = true;
    bool indexed = false;
    // Only for Transformable: the registered ValueTransformer name; empty means CBOR.
    QString transformerName;
};
