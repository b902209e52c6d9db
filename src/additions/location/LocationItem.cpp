#include "additions/location/LocationItem.h"

#include "model/AdditionLocationMO.h"
#include "model/TimeRecordMO.h"
#include "services/DateExtended.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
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
    if (!m_addition)
        return {};
    double seconds = 0;
    for (const TimeRecordMO *record : m_addition->timeRecords())
        seconds += record->cDuration();
    if (seconds == 0)
        return {};
    return Formatting::stringForDuration(seconds,
        { { FormatOptions::CustomUnits, 0 }, { FormatOptions::Style, 1 },
            { FormatOptions::UnitsFormat, QStringLiteral("wk:day:hr:min:sec") } });
}

AdditionMO *LocationItem::additionForCountingInContext(ManagedObjectContext *context)
{
    return AdditionLocationMO::additionForPlacemark(m_placemark, context, AdditionLocationMO::Create::IfNeeded);
}

void LocationItem::setAddition(AdditionMO *addition)
{
    m_addition = qobject_cast<AdditionLocationMO *>(addition);
}
