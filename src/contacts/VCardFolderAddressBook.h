#pragma once

#include "model/AddressBookInterface.h"

#include <QHash>
#include <QObject>

class QFileSystemWatcher;

// The address book as a folder of vCard files (any number of cards per ".vcf" file), keyed by
// the person identifier of each card. Changes of the files are noticed through a watcher and,
// shortly after the last one, posted as "ABDatabaseChangedExternallyNotification" with the
// identifiers of the persons whose cards changed.
class VCardFolderAddressBook : public QObject, public AddressBookInterface {
    Q_OBJECT

public:
    // The setting naming the folder.
    static inline const QString ContactsFolderKey = QStringLiteral("ContactsFolder");
    static constexpr qsizetype MaximumFileSize = 16 * 1024 * 1024;
    static constexpr int MaximumFiles = 10000;
    static constexpr double SettleSeconds = 0.5;

    // The folder from the setting, else "Contacts" in the application's data folder.
    static QString defaultFolder();

    explicit VCardFolderAddressBook(const QString &folder, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    std::optional<QByteArray> cardDataForIdentifier(const QString &identifier) override;

    // Reads the folder again and posts the identifiers of changed persons, if any.
    void reload();

private:
    QHash<QString, QByteArray> readFolder() const;
    void watchFiles();
    void handleChange();

    QString m_folder;
    QFileSystemWatcher *m_watcher = nullptr;
    QHash<QString, QByteArray> m_cards;
};
