#include "contacts/VCardFolderAddressBook.h"

#include "contacts/ContactsLog.h"
#include "model/VCardPerson.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QStandardPaths>

namespace {

// The cards of one file, each from its BEGIN line to its END line.
QList<QByteArray> splitCards(const QByteArray &data)
{
    QList<QByteArray> cards;
    qsizetype start = -1;
    qsizetype lineStart = 0;
    while (lineStart < data.size()) {
        qsizetype lineEnd = data.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = data.size();
        const QByteArray line = data.mid(lineStart, lineEnd - lineStart).trimmed().toUpper();
        if (line == "BEGIN:VCARD")
            start = lineStart;
        else if (line == "END:VCARD" && start >= 0) {
            cards.append(data.mid(start, qMin(lineEnd + 1, data.size()) - start));
            start = -1;
        }
        lineStart = lineEnd + 1;
    }
    return cards;
}

} // namespace

QString VCardFolderAddressBook::defaultFolder()
{
    const QString setting = UserDefaults::standardUserDefaults()->stringForKey(ContactsFolderKey);
    if (!setting.isEmpty())
        return setting;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Contacts");
}

VCardFolderAddressBook::VCardFolderAddressBook(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_watcher(new QFileSystemWatcher(this))
{
    m_cards = readFolder();
    watchFiles();
    const auto changed = [this] {
        qCDebug(lcContacts) << "address book folder changed";
        Scheduler::shared()->rearm(this, QStringLiteral("reload"), {}, SettleSeconds, [this] { reload(); });
    };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
}

std::optional<QByteArray> VCardFolderAddressBook::cardDataForIdentifier(const QString &identifier)
{
    const auto it = m_cards.constFind(identifier);
    if (it == m_cards.cend())
        return std::nullopt;
    return *it;
}

QHash<QString, QByteArray> VCardFolderAddressBook::readFolder() const
{
    QHash<QString, QByteArray> cards;
    QDir dir(m_folder);
    const QFileInfoList files = dir.entryInfoList(
        { QStringLiteral("*.vcf"), QStringLiteral("*.vcard") }, QDir::Files | QDir::Readable, QDir::Name);
    int count = 0;
    for (const QFileInfo &info : files) {
        if (++count > MaximumFiles) {
            qCWarning(lcContacts) << "address book folder has too many files; the rest are ignored";
            break;
        }
        if (info.size() > MaximumFileSize) {
            qCWarning(lcContacts) << "address book file too large, ignored:" << info.fileName();
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.read(MaximumFileSize + 1);
        if (data.size() > MaximumFileSize)
            continue;
        for (const QByteArray &card : splitCards(data)) {
            const QString identifier = VCardPerson::identifierFromData(card);
            // The first card of an identifier wins, so a copy elsewhere cannot replace it.
            if (!identifier.isEmpty() && !cards.contains(identifier))
                cards.insert(identifier, card);
        }
    }
    return cards;
}

void VCardFolderAddressBook::watchFiles()
{
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!QDir(m_folder).exists())
        return;
    m_watcher->addPath(m_folder);
    QStringList files;
    const QFileInfoList entries
        = QDir(m_folder).entryInfoList({ QStringLiteral("*.vcf"), QStringLiteral("*.vcard") }, QDir::Files);
    for (const QFileInfo &info : entries.mid(0, MaximumFiles))
        files.append(info.filePath());
    if (!files.isEmpty())
        m_watcher->addPaths(files);
}

void VCardFolderAddressBook::reload()
{
    const QHash<QString, QByteArray> cards = readFolder();
    QStringList updated;
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        const auto old = m_cards.constFind(it.key());
        if (old != m_cards.cend() && *old != it.value())
            updated.append(it.key());
    }
    m_cards = cards;
    // Saving through a temporary file replaces the watched file, so the files are watched anew.
    watchFiles();
    if (updated.isEmpty())
        return;
    updated.sort();
    NotificationCenter::defaultCenter()->post(
        DatabaseChangedExternallyNotification, this, { { UpdatedRecordsKey, updated } });
}
