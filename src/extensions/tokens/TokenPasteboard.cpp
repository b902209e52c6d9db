/*
 * Carries token arrays through a QMimeData as property list bytes, checking the format and the
 * root type on the way back in.
 */
#include "extensions/tokens/TokenPasteboard.h"

#include "platform/PropertyList.h"

#include <QMimeData>

Result<QByteArray> TokenPasteboard::dataForTokenArray(const TokenArray &tokens)
{
    return PropertyList::toXml(QVariant(tokens));
}

std::optional<TokenArray> TokenPasteboard::tokenArrayFromData(const QByteArray &data)
{
    const Result<QVariant> root = PropertyList::fromData(data);
    if (!root || root.value().typeId() != QMetaType::QVariantList)
        return std::nullopt;
    TokenArray tokens;
    for (const QVariant &element : root.value().toList()) {
        if (element.typeId() == QMetaType::QString || element.typeId() == QMetaType::QVariantMap)
            tokens.append(element);
    }
    // An array whose elements were all dropped comes back empty, not as nullopt.
    return tokens;
}

bool TokenPasteboard::writeTokenArray(const TokenArray &tokens, QMimeData *mimeData)
{
    const Result<QByteArray> data = dataForTokenArray(tokens);
    // Both checks come before setData, so a failed conversion leaves the mime data as it was.
    if (!mimeData || !data)
        return false;
    mimeData->setData(MimeType, data.value());
    return true;
}

std::optional<TokenArray> TokenPasteboard::readTokenArray(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasFormat(MimeType))
        return std::nullopt;
    return tokenArrayFromData(mimeData->data(MimeType));
}
