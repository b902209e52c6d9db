/*
 * Finds, creates and refreshes clients from address book cards and works out their totals. A
 * refresh ends in getClientWithvCardData(), which matches a card to a client, overwrites its
 * fields and marks it valid; validateAllClients() and valide() get there through
 * updateRecordsWithRecordIDArray(). The look-ups share fetchClients(), which leaves out defunct
 * clients and falls back on the main context when given none.
 */
#include "model/ClientMO.h"

#include "model/AddressBookInterface.h"
#include "model/ModelLog.h"
#include "model/RateProvider.h"
#include "model/SystemBeepInterface.h"
#include "model/TimeRecordMO.h"
#include "model/TimelineMO.h"
#include "model/VCardPerson.h"
#include "model/WorkTimeTotals.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "services/FormatOptions.h"
#include "services/Formatting.h"
#include "store/ManagedObjectExtended.h"

#include <QAction>
#include <QSet>

namespace K = ModelKeys;

namespace {

// A failed fetch is logged and gives an empty list, so callers see it as no match. The look-ups
// take value(0) of the result, which is null for an empty list.
QList<ClientMO *> fetchClients(ManagedObjectContext *context, const Predicate &predicate)
{
    QList<ClientMO *> result;
    context = ModelObject::contextOrMain(context);
    if (!context)
        return result;
    auto found = context->executeFetchRequest(FetchRequest::forEntity(ClientMO::EntityName,
        predicate && Predicate::equal(K::defunct, false), { { K::title, SortOrder::Ascending } }));
    if (!found) {
        qCWarning(lcModel) << "clients could not be fetched:" << found.error().nativeCode;
        return result;
    }
    for (ManagedObject *object : found.value()) {
        if (auto client = qobject_cast<ClientMO *>(object))
            result.append(client);
    }
    return result;
}

// The flags are compared as a whole, so a card with other flags beside CompanyFlag is titled by
// the person's name. Empty name parts are skipped to avoid a stray space; with neither part the
// title is empty.
QString titleOfPerson(const VCardPerson &person)
{
    if (person.flags == VCardPerson::CompanyFlag)
        return person.organisation;
    QStringList names;
    for (const QString &name : { person.firstName, person.lastName }) {
        if (!name.isEmpty())
            names.append(name);
    }
    return names.join(u' ');
}

// A city and a country give "Berlin - Germany", a city alone gives "Berlin".
QString placeOfPerson(const VCardPerson &person)
{
    if (person.addresses.isEmpty())
        return {};
    QStringList parts;
    if (const auto address = person.primaryAddress()) {
        for (const QString &part : { address->city, address->country }) {
            if (!part.isEmpty())
                parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" - "));
}

} // namespace

ClientMO::ClientMO() = default;

QStringList ClientMO::iCloudAttributeNames()
{
    return { K::buid, K::defunct };
}

ClientMO *ClientMO::getClientWithvCardData(const QByteArray &data, ManagedObjectContext *context)
{
    const QString identifier = VCardPerson::identifierFromData(data);
    const auto person = VCardPerson::fromData(data);
    context = contextOrMain(context);
    if (identifier.isEmpty() || !person || !context) {
        SystemBeepInterface::beepIfInstalled();
        return nullptr;
    }
    const QString title = titleOfPerson(*person);
    // The identifier is tried first because it still matches after the person's name has changed.
    // A client found by title instead takes on the card's identifier below. An empty title is not
    // looked up, since it could match an unrelated client that has no title.
    ClientMO *client = getClientWithAddressbookIdentifier(identifier, context);
    if (!client && !title.isEmpty())
        client = getClientWithTitle(title, context);
    if (!client)
        client = context->insertNewObject<ClientMO>(EntityName);
    if (!client)
        return nullptr;
    client->setAddressbookIdentifier(identifier);
    client->setTitle(title);
    // A card without a picture clears the icon, so an earlier picture does not outlive its removal
    // from the card.
    client->setIcon(person->imageData.isEmpty() ? QImage() : QImage::fromData(person->imageData));
    client->setVCardData(data);
    client->setTitleSub(placeOfPerson(*person));
    client->setValide(true);
    // The sync comes after the setters, so that it works on the card's values and not on the old
    // ones.
    ManagedObjectExtended::sync(client);
    return client;
}

ClientMO *ClientMO::getClientWithAddressbookIdentifier(const QString &identifier, ManagedObjectContext *context)
{
    return fetchClients(context, Predicate::equal(K::addressbookIdentifier, identifier)).value(0);
}

ClientMO *ClientMO::getClientWithTitle(const QString &title, ManagedObjectContext *context)
{
    return fetchClients(context, Predicate::equal(K::title, title)).value(0);
}

QList<ClientMO *> ClientMO::allClientsInContext(ManagedObjectContext *context)
{
    // fetchClients() already excludes defunct clients; the same condition is passed again because
    // it needs a predicate, and it narrows nothing further.
    return fetchClients(context, Predicate::equal(K::defunct, false));
}

// The actions get no parent, so deleting them falls to the caller. Each carries its client as a
// plain pointer, which must not be used once that client object is gone.
QList<QAction *> ClientMO::allClientMenuItemArray()
{
    QList<QAction *> items;
    for (ClientMO *client : allClientsInContext(nullptr)) {
        auto *item = new QAction(client->title());
        item->setObjectName(QStringLiteral("addClient"));
        item->setData(QVariant::fromValue(client));
        items.append(item);
    }
    return items;
}

// Only refreshes clients that exist: an identifier that no client has is skipped, and so is one
// without a card in the address book.
void ClientMO::updateRecordsWithRecordIDArray(const QStringList &identifiers)
{
    const auto book = AddressBookInterface::shared();
    for (const QString &identifier : identifiers) {
        ClientMO *client = getClientWithAddressbookIdentifier(identifier, nullptr);
        if (!client || !book)
            continue;
        const auto card = book->cardDataForIdentifier(identifier);
        if (!card)
            continue;
        // The card must still name the same person; one that lost its identifier is not imported.
        if (VCardPerson::identifierFromData(*card) != identifier)
            continue;
        // Passing the client's own context lets the look-up by identifier find this same client
        // again instead of inserting a second one elsewhere.
        getClientWithvCardData(*card, client->managedObjectContext());
    }
}

void ClientMO::validateAllClients()
{
    QStringList identifiers;
    for (ClientMO *client : allClientsInContext(nullptr)) {
        if (!client->addressbookIdentifier().isEmpty())
            identifiers.append(client->addressbookIdentifier());
    }
    if (!identifiers.isEmpty())
        updateRecordsWithRecordIDArray(identifiers);
}

// While the flag is unset, each call tries one refresh from the address book, and
// getClientWithvCardData() sets the flag on the client it updates. With no identifier, no address
// book or no card the answer stays false, and a later call tries again.
bool ClientMO::valide()
{
    if (m_valide)
        return true;
    if (!addressbookIdentifier().isEmpty())
        updateRecordsWithRecordIDArray({ addressbookIdentifier() });
    return m_valide;
}

namespace {
// The work-times of every timeline of the client, by the rule of a timeline's own totals.
WorkTimeTotals totalsOf(const ClientMO *client)
{
    // The key path leads from a work-time through its timeline to the client, so a single
    // predicate covers all of the client's timelines. The client is compared by object ID.
    return WorkTimeTotals::compute(client->managedObjectContext(),
        Predicate::equal(ModelKeys::timeline % u'.' % ModelKeys::client, QVariant::fromValue(client->objectID())));
}
} // namespace

QString ClientMO::totalRevenue() const
{
    CurrencyRateProvider rates;
    return totalsOf(this).revenueText(rates);
}

QString ClientMO::totalWorkingHours() const
{
    return totalsOf(this).workingHoursText();
}

void ClientMO::setTitle(const QString &title)
{
    setValueIfChanged(K::title, title);
}

void ClientMO::setTitleSub(const QString &text)
{
    setOptionalString(K::titleSub, text);
}

void ClientMO::setIcon(const QImage &image)
{
    // A null image is stored as an empty value, so a client without a picture has no icon value at
    // all.
    setValue(K::icon, image.isNull() ? QVariant() : QVariant::fromValue(image));
}

void ClientMO::setAddressbookIdentifier(const QString &identifier)
{
    setOptionalString(K::addressbookIdentifier, identifier);
}

void ClientMO::setVCardData(const QByteArray &data)
{
    // Empty data clears the stored card instead of saving a zero-length one.
    setValueIfChanged(K::vCardData, data.isEmpty() ? QVariant() : QVariant(data));
}

void ClientMO::setClientID(const QString &number)
{
    setOptionalString(K::clientID, number);
}

QList<TimelineMO *> ClientMO::timelines() const
{
    QList<TimelineMO *> result;
    for (ManagedObject *object : toMany(K::timelines)) {
        if (auto typed = qobject_cast<TimelineMO *>(object))
            result.append(typed);
    }
    return result;
}

// A new client gets its buid here, so code that inserts one, such as getClientWithvCardData(),
// does not assign it.
void ClientMO::awakeFromInsert()
{
    assignNewBuid();
}
