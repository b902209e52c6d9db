#pragma once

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
    Date,   // QDateTime in UTC; stored as REAL seconds since 1970
    Binary, // QByteArray
    Transformable, // any QVariant, stored through the named ValueTransformer (CBOR when none is named)
};

// One stored attribute of an entity. Built with designated initialisers:
//   {.name = u"cStartDate"_qs, .type = AttributeType::Date, .indexed = true}
struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::String;
    // Value of a new object and of rows that existed before the attribute was added.
    QVariant defaultValue;
    bool optional = true;
    // The store keeps an index on the column.
    bool indexed = false;
    // Only for Transformable: the registered ValueTransformer name; empty means CBOR.
    QString transformerName;
};
