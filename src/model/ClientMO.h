#pragma once

#include "model/ModelObject.h"

#include <QImage>
#include <QList>
#include <QStringList>

class TimelineMO;

// A customer taken from a person card of the address book and attached to timelines.
class ClientMO : public ModelObject
{
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Client");

    static QStringList iCloudAttributeNames();

    ClientMO();

    QString title() const { return stringValue(ModelKeys::title); }
    void setTitle(const QString &title);
    QString titleSub() const { return stringValue(ModelKeys::titleSub); }
    void setTitleSub(const QString &text);
    QImage icon() const { return value(ModelKeys::icon).value<QImage>(); }
    void setIcon(const QImage &image);
    QString addressbookIdentifier() const { return stringValue(ModelKeys::addressbookIdentifier); }
    void setAddressbookIdentifier(const QString &identifier);
    QByteArray vCardData() const { return value(ModelKeys::vCardData).toByteArray(); }
    void setVCardData(const QByteArray &data);
    QString clientID() const { return stringValue(ModelKeys::clientID); }
    void setClientID(const QString &number);
    QList<TimelineMO *> timelines() const;

protected:
    void awakeFromInsert() override;
};
