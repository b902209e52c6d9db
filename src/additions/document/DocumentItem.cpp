/*
 * Gives each document row its own random identifier and the disabled text colour for its second
 * line.
 */
#include "additions/document/DocumentItem.h"

#include "services/DateExtended.h"

#include <QUuid>

DocumentItem::DocumentItem(QObject *parent)
    : QObject(parent)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

QColor DocumentItem::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}
