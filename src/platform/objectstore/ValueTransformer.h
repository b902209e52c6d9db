#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Named two-way conversions between an attribute's value and the bytes the store keeps.
// Transformable attributes name one; without a name a value is kept as CBOR.
struct ValueTransformer {
    enum class Storage { Blob, Text }; // Text: the bytes are UTF-8 text, kept in a TEXT column

    std::function<QByteArray(const QVariant &)> forward;
    std::function<QVariant(const QByteArray &)> reverse;
    Storage storage = Storage::Blob;

    // The registry is process-wide; registering a name again replaces it.
    static void registerTransformer(const QString &name, ValueTransformer transformer);
    static void unregisterTransformer(const QString &name);
    static std::optional<ValueTransformer> transformer(const QString &name);
    static bool isRegistered(const QString &name);

    // The transformer for `name`, or the CBOR one when `name` is empty.
    // An unknown name answers nothing.
    static std::optional<ValueTransformer> transformerOrCbor(const QString &name);
    static ValueTransformer cbor();
};
