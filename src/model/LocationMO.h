#pragma once

#include "model/ModelObject.h"

#include <QList>

#include <optional>

class AdditionLocationMO;

// A place: a point with a radius, named from its geocoded address. Stored accessors only.
class LocationMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Location");

    LocationMO();

    double latitude() const { return doubleValue(ModelKeys::latitude); }
    void setLatitude(double degrees);
    double longitude() const { return doubleValue(ModelKeys::longitude); }
    void setLongitude(double degrees);
    // Metres; nothing until geocoding has answered.
    std::optional<double> radius() const;
    void setRadius(double metres);
    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString userTitle() const { return stringValue(ModelKeys::userTitle); }
    void setUserTitle(const QString &title);
    QVariantMap locationDict() const { return mapValue(ModelKeys::locationDict); }
    void setLocationDict(const QVariantMap &address);
    QList<AdditionLocationMO *> additions() const;

protected:
    void awakeFromInsert() override;
};
