#pragma once

#include "model/ModelObject.h"

#include <QImage>
#include <QList>
#include <QStringList>

class ManagedObjectContext;
class QAction;
class TimelineMO;

// A customer taken from a person card of the address book and attached to timelines.
class ClientMO : public ModelObject {
    Q_OBJECT

public:
    static inline const QString EntityName = QStringLiteral("Client");

    static QStringList iCloudAttributeNames();

    // The client for the card, created or updated from its fields and marked valid; null (after
    // the system beep) when the card carries no address-book identifier. A null context means
    // the main context, here and below.
    static ClientMO *getClientWithvCardData(const QByteArray &data, ManagedObjectContext *context = nullptr);
    // The first live client with that identifier (or title); null when none or the fetch fails.
    static ClientMO *getClientWithAddressbookIdentifier(
        const QString &identifier, ManagedObjectContext *context = nullptr);
    static ClientMO *getClientWithTitle(const QString &title, ManagedObjectContext *context = nullptr);
    // The live clients by title; empty when there are none or the fetch fails.
    static QList<ClientMO *> allClientsInContext(ManagedObjectContext *context = nullptr);
    // One action per client, titled as the client, object name "addClient", data the client.
    // The caller owns the actions.
    static QList<QAction *> allClientMenuItemArray();
    // Re-imports the cards of the clients with these identifiers from the installed address book.
    static void updateRecordsWithRecordIDArray(const QStringList &identifiers);
    static void validateAllClients();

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

    // True once the card was imported or found again in this run; asks the address book again
    // while false.
    bool valide();
    void setValide(bool valide) { m_valide = valide; }

    // Over the work-times of all the client's timelines, by the rule of a timeline's totals
    // (WorkTimeTotals): the revenue in the default currency, empty when a rate is missing.
    QString totalRevenue() const;
    QString totalWorkingHours() const;

protected:
    void awakeFromInsert() override;

private:
    // Not stored: every client loaded from the store starts as not valid.
    bool m_valide = false;
};
