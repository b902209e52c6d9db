/*
 * Reads single entries of an address dictionary and joins the present ones into titles. The titles
 * go through part(), so a missing key, a blank value and spaces around a value are dealt with in
 * one place.
 */
#include "services/PlacemarkAddress.h"

#include <QStringList>

namespace {

QString joined(std::initializer_list<QString> parts)
{
    // Empty parts go before the join, so "Oslo" without a country stays "Oslo", not "Oslo, ".
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(u", "_qs);
}

} // namespace

PlacemarkAddress::PlacemarkAddress(const QVariantMap &address)
    : m_address(address)
{
}

QString PlacemarkAddress::part(const QString &key) const
{
    return m_address.value(key).toString().trimmed();
}

QString PlacemarkAddress::localityOrCity() const
{
    const QString locality = part(PlacemarkKeys::Locality);
    return locality.isEmpty() ? part(PlacemarkKeys::City) : locality;
}

QString PlacemarkAddress::fullTitle() const
{
    return joined({ part(PlacemarkKeys::Name), localityOrCity(), part(PlacemarkKeys::Country) });
}

QString PlacemarkAddress::name() const
{
    return part(PlacemarkKeys::Name);
}

QString PlacemarkAddress::shortAddress() const
{
    return joined({ localityOrCity(), part(PlacemarkKeys::Country) });
}
