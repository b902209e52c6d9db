/*
 * Gives the tracking placeholder its subtitle colour and the search placeholder an identifier that
 * stays stable per object.
 */
#include "mainwindow/PlaceholderItem.h"

#include "services/DateExtended.h"

#include <QUuid>

QColor EmptyTrackingItem::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}

QString NoAdditionItem::internalUUID() const
{
    if (m_internalUUID.isEmpty())
        m_internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_internalUUID;
}
