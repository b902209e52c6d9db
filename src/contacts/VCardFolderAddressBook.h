#pragma once

#include "model/AddressBookInterface.h"

#include <QFuture>
#include <QHash>
#include <QObject>

class FolderWatcher;

// The address book as a folder of vCard files (any number of cards per ".vcf" file), keyed by
// the person identifier of each card. Changes of the files are noticed through a watcher and,
// shortly after the last one, posted as "ABDatabaseChangedExternallyNotification" with the
// identifiers of the persons whose cards changed; the folder is watched, not each file. The
// folder is read on a worker thread, each file and the whole read capped; only an index (where
// each card is, and a digest of it) is kept, and a card is read from its file when it is asked
// for.
class VCardFolderAddressBook : public QObject, public AddressBookInterface {
    Q_OBJECT

public:
    // The setting naming the folder.
    static inline const QString ContactsFolderKey = QStringLiteral("ContactsFolder");
    static constexpr qsizetype MaximumFileSize = 16 * 1024 * 1024;
    static constexpr int MaximumFiles = 10000;
    static constexpr qint64 MaximumTotalSize = 64 * 1024 * 1024;
    static constexpr double SettleSeconds = 0.5;

    // The folder from the setting, else "Contacts" in the application's data folder.
    static QString defaultFolder();

    // Starts reading the folder; the cards are there once loaded() is emitted.
    explicit VCardFolderAddressBook(const QString &folder, QObject *parent = nullptr);
    ~VCardFolderAddressBook() override;

    QString folder() const { return m_folder; }
    std::optional<QByteArray> cardDataForIdentifier(const QString &identifier) override;

    // Reads the folder again on a worker; once done, on the main thread, posts the identifiers of
    // changed persons, if any (after the first read, loaded() is emitted instead). A reload asked for while a read
    // runs reads again after it.
    void reload();
    bool hasLoaded() const { return m_loadedOnce; }
    bool isReading() const { return m_read.isValid() && !m_handled; }
    // Waits for the reads underway and hands their answers over (tests).
    void waitForReads();

    // Where a card is: its file, its bytes there and a digest of it.
    struct CardLocation {
        QString path;
        qint64 offset = 0;
        qint64 size = 0;
        QByteArray digest;
    };
    using Index = QHash<QString, CardLocation>;
    // The files left out, each with the reason.
    using Skipped = QHash<QString, QString>;
    static Index readFolder(const QString &folder, Skipped *skipped = nullptr);

Q_SIGNALS:
    void loaded();

private:
    struct Reading {
        Index cards;
        Skipped skipped;
    };
    void startRead();
    void readFinished(const Index &index);
    void handOver(int generation, const Reading &reading);
    void watchFolder();
    void handleChange();

    QString m_folder;
    FolderWatcher *m_watcher = nullptr;
    Index m_cards;
    QFuture<Reading> m_read;
    // Named in the log once, until they change or are read again.
    Skipped m_reported;
    int m_generation = 0;
    bool m_handled = true;
    bool m_readAgain = false;
    bool m_loadedOnce = false;
};
