#pragma once

#include "model/AdditionMO.h"

// A context: a reusable label of the user's own that work-times are counted on. New contexts
// are favourites, so that a context made by continuing a work-time is offered in the main list.
class AdditionContextMO : public AdditionMO
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("AdditionContext");

    AdditionContextMO();

    static QStringList iCloudAttributeNames();

    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString note() const { return stringValue(ModelKeys::note); }
    void setNote(const QString &note);
    // True while the context is offered in the main list.
    bool favorite() const { return boolValue(ModelKeys::favorite); }
    void setFavorite(bool favorite);

    // Seconds over the linked work-times that are not soft-deleted (running ones live).
    double cDuration() const;

    QStringList menuItemsForAddition() const override;
    bool additionMenuActionForTag(int tag) override;
    // Takes the context out of the main list (it stays with its work-times); answers true.
    bool removeItem();

protected:
    std::optional<QVariant> computedValue(const QString &key) const override;
};
