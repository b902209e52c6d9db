#pragma once

#include "model/ModelKeys.h"
#include "platform/objectstore/ManagedObject.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

class ManagedObjectContext;

// The common base of the program's entity classes: record identity and soft deletion, typed
// reads of stored keys, and the default context of the model's class operations.
class ModelObject : public ManagedObject
{
    Q_OBJECT

public:
    // A new record identity: upper-case hexadecimal in groups 8-4-4-4-12.
    static QString newBuid();
    // True for text in that form (either case).
    static bool isBuidShaped(const QString &text);
    // `context`, or the main-queue context of the shared store controller when it is null
    // (which may itself be null when the store cannot be opened).
    static ManagedObjectContext *contextOrMain(ManagedObjectContext *context);

    // Empty / false for the entities without identity (ExtensionIdentifier, Keyword).
    QString buid() const { return stringValue(ModelKeys::buid); }
    void setBuid(const QString &buid);
    bool defunct() const { return boolValue(ModelKeys::defunct); }
    void setDefunct(bool defunct);

protected:
    QString stringValue(const QString &key) const { return value(key).toString(); }
    bool boolValue(const QString &key) const { return value(key).toBool(); }
    int intValue(const QString &key) const { return value(key).toInt(); }
    float floatValue(const QString &key) const { return value(key).toFloat(); }
    double doubleValue(const QString &key) const { return value(key).toDouble(); }
    QDateTime dateValue(const QString &key) const { return value(key).toDateTime(); }
    QVariantMap mapValue(const QString &key) const { return value(key).toMap(); }
    // An empty text is stored as none, so that "no title" has one form.
    void setOptionalString(const QString &key, const QString &text);
    // Sets the key only when the value differs, so that an unchanged write marks nothing.
    void setValueIfChanged(const QString &key, const QVariant &newValue);
    // Gives a synced record its identity when it is inserted.
    void assignNewBuid();
};
