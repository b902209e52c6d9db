#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The user's address book as the clients need it: the card of a person by identifier.
// Installed at launch; with none installed no card is ever found.
class AddressBookInterface {
public:
    // Posted on the default centre when another program changed the address book.
    static inline const QString DatabaseChangedExternallyNotification
        = QStringLiteral("ABDatabaseChangedExternallyNotification");
    // User information: the identifiers of the changed persons (a QStringList).
    static inline const QString UpdatedRecordsKey = QStringLiteral("ABUpdatedRecords");

    virtual ~AddressBookInterface() = default;

    static std::shared_ptr<AddressBookInterface> shared() { return s_shared; }
    static void setShared(std::shared_ptr<AddressBookInterface> book) { s_shared = std::move(book); }

    // The card data of the person with that identifier; nothing when there is none.
    virtual std::optional<QByteArray> cardDataForIdentifier(const QString &identifier) = 0;

private:
    static inline std::shared_ptr<AddressBookInterface> s_shared;
};
