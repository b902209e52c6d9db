#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The fields of a person card (vCard 3 or 4) that clients use. The card comes from outside the
// program: sizes are capped and malformed lines are skipped.
struct VCardPerson {
    struct Address {
        QString city;
        QString country;
        bool primary = false;
    };

    // 1 when the card is shown as a company.
    static constexpr int CompanyFlag = 1;
    static constexpr qsizetype MaximumCardSize = 4 * 1024 * 1024;

    QString uid;
    QString formattedName;
    QString firstName;
    QString lastName;
    QString organisation;
    int flags = 0;
    QByteArray imageData;
    QList<Address> addresses;
    QStringList emails;
    QStringList telephones;

    // The first card of the data; nothing when there is none or the data is too large.
    static std::optional<VCardPerson> fromData(const QByteArray &data);
    // The person's identifier in the address book, taken from the card text: the text after
    // "X-ABUID:" up to ":ABPerson", with ":ABPerson" added, else the card's UID. Empty when
    // the card has neither.
    static QString identifierFromData(const QByteArray &data);

    // The primary address, else the first; nothing without addresses.
    std::optional<Address> primaryAddress() const;
};
