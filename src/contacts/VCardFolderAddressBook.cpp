#include "contacts/VCardFolderAddressBook.h"

#include "contacts/ContactsLog.h"
#include "model/VCardPerson.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct CardSpan {
    qsizetype offset;
    qsizetype size;
};

// The cards of one file, each from its BEGIN line to its END line.
QList<CardSpan> splitCards(const QByteArray &data)
{
    QList<CardSpan> cards;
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
            cards.append({ start, qMin(lineEnd + 1, data.size()) - start });
            start = -1;
        }
        lineStart = lineEnd + 1;
    }
    return cards;
}

QByteArray digestOf(QByteArrayView card)
{
    return QCryptographicHash::hash(card, QCryptographicHash::Sha1);
}

// The file's bytes when it is a regular file within the cap.
std::optional<QByteArray> readCardFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > VCardFolderAddressBook::MaximumFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.read(VCardFolderAddressBook::MaximumFileSize + 1);
    if (data.size() > VCardFolderAddressBook::MaximumFileSize)
        return std::nullopt;
    return data;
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
    watchFiles();
    const auto changed = [this] {
        qCDebug(lcContacts) << "address book folder changed";
        Scheduler::shared()->rearm(this, QStringLiteral("reload"), {}, SettleSeconds, [this] { reload(); });
    };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    startRead();
}

VCardFolderAddressBook::~VCardFolderAddressBook()
{
    // The worker touches nothing of this object; it is waited for so no read outlives the program.
    m_read.waitForFinished();
}

std::optional<QByteArray> VCardFolderAddressBook::cardDataForIdentifier(const QString &identifier)
{
    const auto it = m_cards.constFind(identifier);
    if (it == m_cards.cend())
        return std::nullopt;
    QFile file(it->path);
    if (file.open(QIODevice::ReadOnly) && file.seek(it->offset)) {
        const QByteArray card = file.read(it->size);
        if (card.size() == it->size && digestOf(card) == it->digest)
            return card;
    }
    // The file changed since it was read (a reload follows): the card is looked for in it anew.
    const std::optional<QByteArray> data = readCardFile(it->path);
    if (!data)
        return std::nullopt;
    for (const CardSpan &span : splitCards(*data)) {
        const QByteArray card = data->mid(span.offset, span.size);
        if (VCardPerson::identifierFromData(card) == identifier)
            return card;
    }
    return std::nullopt;
}

VCardFolderAddressBook::Index VCardFolderAddressBook::readFolder(const QString &folder)
{
    Index cards;
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(
        { QStringLiteral("*.vcf"), QStringLiteral("*.vcard") }, QDir::Files | QDir::Readable, QDir::Name);
    int count = 0;
    qint64 total = 0;
    for (const QFileInfo &info : files) {
        if (++count > MaximumFiles) {
            qCWarning(lcContacts) << "address book folder has too many files; the rest are ignored";
            break;
        }
        if (info.size() > MaximumFileSize) {
            qCWarning(lcContacts) << "address book file too large, ignored:" << info.fileName();
            continue;
        }
        if (total + info.size() > MaximumTotalSize) {
            qCWarning(lcContacts) << "address book folder too large; the rest is ignored from" << info.fileName();
            break;
        }
        const std::optional<QByteArray> data = readCardFile(info.filePath());
        if (!data)
            continue;
        total += data->size();
        for (const CardSpan &span : splitCards(*data)) {
            const QByteArrayView card = QByteArrayView(*data).sliced(span.offset, span.size);
            const QString identifier = VCardPerson::identifierFromData(card.toByteArray());
            // The first card of an identifier wins, so a copy elsewhere cannot replace it.
            if (!identifier.isEmpty() && !cards.contains(identifier))
                cards.insert(identifier, { info.filePath(), span.offset, span.size, digestOf(card) });
        }
    }
    return cards;
}

void VCardFolderAddressBook::startRead()
{
    m_readAgain = false;
    m_handled = false;
    const int generation = ++m_generation;
    m_read = QtConcurrent::run([folder = m_folder] { return readFolder(folder); });
    deliverWorkerResult(m_read, this, [this, generation](const Index &index) { handOver(generation, index); });
}

void VCardFolderAddressBook::handOver(int generation, const Index &index)
{
    // Answers of reads already handed over (by waitForReads) are dropped.
    if (generation != m_generation || m_handled)
        return;
    m_handled = true;
    readFinished(index);
}

void VCardFolderAddressBook::waitForReads()
{
    while (isReading()) {
        m_read.waitForFinished();
        handOver(m_generation, m_read.result());
    }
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
    if (isReading()) {
        m_readAgain = true;
        return;
    }
    startRead();
}

void VCardFolderAddressBook::readFinished(const Index &index)
{
    // The folder changed while it was read: read again, and compare with what was there before.
    if (m_readAgain) {
        startRead();
        return;
    }
    QStringList updated;
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        const auto old = m_cards.constFind(it.key());
        if (old != m_cards.cend() && old->digest != it->digest)
            updated.append(it.key());
    }
    m_cards = index;
    // Saving through a temporary file replaces the watched file, so the files are watched anew.
    watchFiles();
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        Q_EMIT loaded();
        return;
    }
    if (updated.isEmpty())
        return;
    updated.sort();
    NotificationCenter::defaultCenter()->post(
        DatabaseChangedExternallyNotification, this, { { UpdatedRecordsKey, updated } });
}
