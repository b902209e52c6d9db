#pragma once

#include "additions/AdditionType.h"

#include <QList>

#include <memory>
#include <optional>

class AdditionContextMO;
class ManagedObjectContext;

// The contexts source: offers the user's favourite contexts (records of the store) to the
// main list and lists every context for its settings pane. On by default: without stored
// settings it switches itself on, which stores {"Activated": YES} at once.
class AdditionTypeContext final : public AdditionType {
    Q_OBJECT

public:
    AdditionTypeContext();

    static AdditionTypeContext *sharedAdditionType();
    static void setSharedAdditionType(std::unique_ptr<AdditionTypeContext> source);

    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionContextIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionContextViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeContextSettings"); }
    // Stores the settings and posts "ModelChangedNotification".
    using AdditionType::archiveAdditionType;

    // The favourite contexts that are not soft-deleted, in no set order; nothing when the
    // fetch fails. A null context takes the main context.
    std::optional<QList<AdditionContextMO *>> arrayWithContextsInContext(ManagedObjectContext *context);
    // Every context that is not soft-deleted, favourites first, then by title; of the main
    // context. Empty when the fetch fails.
    QList<AdditionContextMO *> settingsDisplayArray();
};
