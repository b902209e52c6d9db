/*
 * Builds the conversions between the model's colour, dictionary, list and image values and their
 * stored bytes, and registers each under its fixed name. In each pair forward makes the bytes and
 * reverse reads them back. Input of the wrong kind gives empty bytes on the way out and an invalid
 * value on the way in, so bad data reads as no value.
 */
#include "model/ModelTransformerRegistry.h"

#include "model/ColorString.h"
#include "model/ModelCbor.h"
#include "model/ModelKeys.h"
#include "platform/objectstore/ValueTransformer.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace {

ValueTransformer colorTransformer()
{
    ValueTransformer transformer;
    // Declares the stored form as text, matching the UTF-8 bytes that forward returns.
    transformer.storage = ValueTransformer::Storage::Text;
    // The model holds the colour text (see ColorString::normalized); a QColor set directly
    // is written as its text.
    transformer.forward = [](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QColor) {
            const QColor color = value.value<QColor>();
            return color.isValid() ? ColorString::fromColor(color).toUtf8() : QByteArray();
        }
        return ColorString::normalized(value.toString()).toUtf8();
    };
    transformer.reverse = [](const QByteArray &data) {
        // Stored text is normalised again on reading, so text that ColorString does not accept
        // comes back as no colour.
        const QString text = ColorString::normalized(QString::fromUtf8(data));
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    return transformer;
}

// Dictionaries and lists: each accepts only its own kind of value.
ValueTransformer containerTransformer(QMetaType::Type type)
{
    ValueTransformer transformer;
    transformer.forward = [type](const QVariant &value) {
        if (!value.isValid() || value.metaType().id() != type)
            return QByteArray();
        return ModelCbor::encode(value);
    };
    transformer.reverse = [type](const QByteArray &data) {
        const QVariant value = ModelCbor::decode(data);
        // CBOR can hold any kind of value, so the decoded type is checked too: a stored list read
        // through the dictionary transformer gives nothing. Undecodable data is invalid and fails
        // the same test.
        return value.metaType().id() == type ? value : QVariant();
    };
    return transformer;
}

ValueTransformer imageTransformer()
{
    ValueTransformer transformer;
    transformer.forward = [](const QVariant &value) {
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return QByteArray();
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // JPEG at 50 on a scale of 0 to 100 loses detail and has no transparency, so an image read
        // back does not match the original pixel for pixel.
        writer.setQuality(50);
        writer.setProgressiveScanWrite(true);
        // A failed write may leave part of an image in the buffer; returning empty bytes keeps
        // that fragment out of the store.
        if (!writer.write(image))
            return QByteArray();
        return data;
    };
    transformer.reverse = [](const QByteArray &data) {
        QImage image;
        if (data.isEmpty() || !image.loadFromData(data))
            return QVariant();
        return QVariant::fromValue(image);
    };
    return transformer;
}

} // namespace

namespace ModelTransformerRegistry {

void registerAll()
{
    // The names must equal the transformer names of the model's attributes. RecordDictionary drops
    // a list or image value when it finds no transformer under the name.
    ValueTransformer::registerTransformer(ModelTransformers::ColorToDataTransformer, colorTransformer());
    ValueTransformer::registerTransformer(ModelTransformers::DictToDataTransformer,
                                          containerTransformer(QMetaType::QVariantMap));
    ValueTransformer::registerTransformer(ModelTransformers::ArrayToDataTransformer,
                                          containerTransformer(QMetaType::QVariantList));
    ValueTransformer::registerTransformer(ModelTransformers::ImageToDataTransformer, imageTransformer());
}

} // namespace ModelTransformerRegistry
