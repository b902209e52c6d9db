#pragma once

#include "model/CountableItemInterface.h"
#include "model/ListItemInterface.h"
#include "model/ListItemOperations.h"
#include "platform/Placemark.h"

#include <QObject>
#include <QPointer>

#include "model/AdditionLocationMO.h"

// A place near the current position as a row of the search list; counting on it records the
// place. Every update of the places source makes new items.
class LocationItem : public QObject,
                     public ListItemInterface,
                     public ListItemOperations,
                     public CountableItemInterface {
    Q_OBJECT
    // Read by the place's inspector, which knows the item by this property alone.
    Q_PROPERTY(QString shortTitle READ shortTitle)

public:
    explicit LocationItem(const Placemark &placemark, QObject *parent = nullptr);

    Placemark clPlacemark() const { return m_placemark; }
    void setClPlacemark(const Placemark &placemark);
    // The stored start-place addition of this place, when there is one.
    AdditionLocationMO *addition() const override { return m_addition; }
    void setup();

    // The address "Name", or "".
    QString title() const { return m_title; }
    // "Locality" (else "City") and "Country", those present, joined by ", ".
    QString shortTitle() const { return m_subText2; }
    QString sortString() const override { return m_title; }
    QString searchString() const override { return m_title; }

    QString listTitle() const override { return m_title; }
    QString subText1() const override;
    QString subText2() const override { return m_subText2; }
    QColor subText2Color() const override;
    QString subText3() const override;
    QString image() const override { return QStringLiteral("additionLocation"); }
    QString internalUUID() const override { return m_internalUUID; }
    bool isShowingDetails() const override { return m_showingDetails; }
    void setIsShowingDetails(bool showing) override { m_showingDetails = showing; }

    Kind countableKind() const override { return Kind::Location; }
    QString countingTitle() const override { return m_title; }
    AdditionMO *additionForCountingInContext(ManagedObjectContext *context) override;
    void setAddition(AdditionMO *addition) override;

Q_SIGNALS:
    void listTitleChanged();

private:
    Placemark m_placemark;
    QPointer<AdditionLocationMO> m_addition;
    QString m_internalUUID;
    QString m_title;
    QString m_subText2;
    bool m_showingDetails = false;
};
