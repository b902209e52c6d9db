#pragma once

#include "extensions/tokens/TokenKeys.h"
#include "platform/Result.h"

#include <optional>

class QMimeData;

// Token arrays on the clipboard and in drags, between the palette and the token fields: an XML
// property list under a MIME type of our own, so no other program's data is taken for tokens.
class TokenPasteboard
{
public:
    static inline const QString MimeType = QStringLiteral("application/x-vorlo-token-array");

    static Result<QByteArray> dataForTokenArray(const TokenArray &tokens);
    // Nothing unless the data is a property list whose root is an array; elements other than
    // texts and dictionaries are dropped.
    static std::optional<TokenArray> tokenArrayFromData(const QByteArray &data);

    // False when the array cannot be written as a property list.
    static bool writeTokenArray(const TokenArray &tokens, QMimeData *mimeData);
    static std::optional<TokenArray> readTokenArray(const QMimeData *mimeData);
};
