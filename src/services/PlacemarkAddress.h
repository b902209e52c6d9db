#pragma once

#include <QString>
#include <QVariantMap>

namespace PlacemarkKeys {
inline const QString Name = QStringLiteral("Name");
inline const QString Locality = QStringLiteral("Locality");
inline const QString City = QStringLiteral("City");
inline const QString Country = QStringLiteral("Country");
} // namespace PlacemarkKeys

// Titles made from a geocoded place's address dictionary (a place's locationDict). Each title
// joins the parts that are present and not empty with ", "; no parts give "".
class PlacemarkAddress {
public:
    explicit PlacemarkAddress(const QVariantMap &address = {});

    // Name, then Locality (or City when it has none), then Country: the title of a place.
    QString fullTitle() const;
    // Name alone: the title a timeline place takes.
    QString name() const;
    // Locality (or City), then Country.
    QString shortAddress() const;

private:
    QString part(const QString &key) const;
    QString localityOrCity() const;

    QVariantMap m_address;
};
