/*
 * Derives a place's row texts and its stored addition from one placemark, when the item is made
 * and again when the placemark is replaced. Showing the row only looks the addition up; counting
 * on it may create one.
 */
#include "additions/location/LocationItem.h"

#include "additions/AdditionItemDuration.h"
#include "model/AdditionLocationMO.h"
#include "services/DateExtended.h"
#include "services/PlacemarkAddress.h"

#include <QUuid>

LocationItem::LocationItem(const Placemark &placemark, QObject *parent)
    : QObject(parent)
    , m_placemark(placemark)
    , m_internalUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    setup();
}

void LocationItem::setClPlacemark(const Placemark &placemark)
{
    m_placemark = placemark;
    // The texts are derived before the signal goes out, so that a listener reading the title gets
    // the new one.
    setup();
    Q_EMIT listTitleChanged();
}

void LocationItem::setup()
{
    m_addition = AdditionLocationMO::additionForPlacemark(m_placemark, nullptr, AdditionLocationMO::Create::Never);
    const PlacemarkAddress address(m_placemark.addressDictionary);
    m_title = address.name();
    m_subText2 = address.shortAddress();
}

QString LocationItem::subText1() const
{
    return tr("Current Location");
}

QColor LocationItem::subText2Color() const
{
    return DateExtended::disabledControlTextColor();
}

QString LocationItem::subText3() const
{
    return AdditionItemDuration::recordedDurationText(m_addition);
}

AdditionMO *LocationItem::additionForCountingInContext(ManagedObjectContext *context)
{
    return AdditionLocationMO::additionForPlacemark(m_placemark, context, AdditionLocationMO::Create::IfNeeded);
}

void LocationItem::setAddition(AdditionMO *addition)
{
    // Null, or an addition of another class, leaves the item without one, because the cast then
    // gives null.
    m_addition = qobject_cast<AdditionLocationMO *>(addition);
}
