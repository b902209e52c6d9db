#pragma once

#include "additions/AdditionType.h"

#include <memory>

// The documents source. It offers no items and is not in the application's list of sources;
// on first use it switches itself on, which stores {"Activated": YES}.
class AdditionTypeDocument final : public AdditionType {
    Q_OBJECT

public:
    AdditionTypeDocument();

    static AdditionTypeDocument *sharedAdditionType();
    static void setSharedAdditionType(std::unique_ptr<AdditionTypeDocument> source);

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionDocumentIcon"); }
    // No pane of that name exists.
    QString settingsControllerName() const override { return QStringLiteral("AdditionDocumentViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeDocumentSettings"); }
};
