/*
 * Keeps the named conversions in one process-wide table and supplies CBOR as the default. Lookups
 * hand out copies, so a transformer already fetched keeps working after its name is replaced or
 * removed.
 */
#include "platform/objectstore/ValueTransformer.h"

#include <QCborValue>
#include <QHash>

namespace {
QHash<QString, ValueTransformer> &registry()
{
    // Made on first use, so code that registers during static initialization does not depend on
    // the order of source files.
    static QHash<QString, ValueTransformer> transformers;
    return transformers;
}
} // namespace

void ValueTransformer::registerTransformer(const QString &name, ValueTransformer transformer)
{
    registry().insert(name, std::move(transformer));
}

void ValueTransformer::unregisterTransformer(const QString &name)
{
    registry().remove(name);
}

std::optional<ValueTransformer> ValueTransformer::transformer(const QString &name)
{
    const auto it = registry().constFind(name);
    if (it == registry().cend())
        return std::nullopt;
    return *it;
}

bool ValueTransformer::isRegistered(const QString &name)
{
    return registry().contains(name);
}

std::optional<ValueTransformer> ValueTransformer::transformerOrCbor(const QString &name)
{
    if (name.isEmpty())
        return cbor();
    return transformer(name);
}

ValueTransformer ValueTransformer::cbor()
{
    ValueTransformer t;
    t.forward = [](const QVariant &value) { return QCborValue::fromVariant(value).toCbor(); };
    t.reverse = [](const QByteArray &data) {
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(data, &error);
        // Bytes that do not parse give an invalid QVariant, not a partly read value.
        return error.error == QCborError::NoError ? value.toVariant() : QVariant();
    };
    return t;
}
