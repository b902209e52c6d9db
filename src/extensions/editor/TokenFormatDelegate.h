#pragma once

#include "extensions/tokens/TokenKeys.h"

#include <QString>
#include <QVariant>

#include <optional>

// The side of the token fields that the format popovers talk to: the token being edited, and
// one option of it changed at a time. The popovers pass an empty title, so the token keeps its
// name until the popover closes and the fields ask the popover for its updatedTitle.
class TokenFormatDelegate {
public:
    virtual ~TokenFormatDelegate() = default;

    virtual TokenDictionary currentRepresentedTokenObject() const = 0;
    virtual void updateTokenKey(const QString &key, const QVariant &value, const QString &title) = 0;
};

// The popover side. `updatedTitle` is optional: nothing keeps the token's name.
class TokenFormatPopover {
public:
    virtual ~TokenFormatPopover() = default;

    virtual void setDelegate(TokenFormatDelegate *delegate) = 0;
    virtual void setTitleString(const QString &title) = 0;
    virtual std::optional<QString> updatedTitle() const { return std::nullopt; }
};
