/*
 * Makes and checks record identities and writes stored keys for the entity classes. The setters,
 * except assignNewBuid, go through setValueIfChanged, which reads the old value first and leaves
 * an equal one alone.
 */
#include "model/ModelObject.h"

#include "store/CoreDataController.h"

#include <QRegularExpression>
#include <QUuid>

QString ModelObject::newBuid()
{
    // QUuid writes lower-case digits; the upper-case form matters because identities are compared
    // as plain text elsewhere.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool ModelObject::isBuidShaped(const QString &text)
{
    // \A and \z bind the whole text, so a trailing line break is refused, which $ would let
    // through. Being static, the pattern is built once.
    static const QRegularExpression shape(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return shape.match(text).hasMatch();
}

ManagedObjectContext *ModelObject::contextOrMain(ManagedObjectContext *context)
{
    if (context)
        return context;
    return CoreDataController::sharedCoreDataController()->mainQueueContext();
}

void ModelObject::setBuid(const QString &buid)
{
    setValueIfChanged(ModelKeys::buid, buid);
}

void ModelObject::setDefunct(bool defunct)
{
    setValueIfChanged(ModelKeys::defunct, defunct);
}

void ModelObject::setOptionalString(const QString &key, const QString &text)
{
    setValueIfChanged(key, text.isEmpty() ? QVariant() : QVariant(text));
}

void ModelObject::setValueIfChanged(const QString &key, const QVariant &newValue)
{
    const QVariant old = value(key);
    // Presence is compared before content: absent and present differ, two absent values are equal,
    // and only two present values are compared with each other.
    if (old.isValid() == newValue.isValid() && (!old.isValid() || old == newValue))
        return;
    setValue(key, newValue);
}

void ModelObject::assignNewBuid()
{
    setValue(ModelKeys::buid, newBuid());
}
