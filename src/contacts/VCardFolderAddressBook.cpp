#include "contacts/VCardFolderAddressBook.h"

#include "contacts/ContactsLog.h"
#include "model/VCardPerson.h"
#include "platform/AtomicFile.h"
#include "platform/FolderWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/WorkerResult.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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

// The file's bytes when it is a regular file within the cap; else why not, in `reason`.
std::optional<QByteArray> readCardFile(const QString &path, QString *reason = nullptr)
{
    Result<QByteArray> data = AtomicFile::readRegularFile(
        path, VCardFolderAddressBook::MaximumFileSize, AtomicFile::Links::FollowToRegularFile);
    if (!data) {
        if (reason)
            *reason = data.error().failureReason;
        return std::nullopt;
    }
    return std::move(*data);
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
    , m_watcher(new FolderWatcher(this))
{
    watchFolder();
    const auto changed = [this] {
        qCDebug(lcContacts) << "address book folder changed";
        Scheduler::shared()->rearm(this, QStringLiteral("reload"), {}, SettleSeconds, [this] { reload(); });
    };
    connect(m_watcher, &FolderWatcher::folderChanged, this, changed);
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
    const std::optional<QByteArray> data = readCardFile(it->path);
    if (!data)
        return std::nullopt;
    if (const QByteArray card = data->mid(it->offset, it->size);
        card.size() == it->size && digestOf(card) == it->digest)
        return card;
    // The file changed since it was read (a reload follows): the card is looked for in it anew.
    for (const CardSpan &span : splitCards(*data)) {
        const QByteArray card = data->mid(span.offset, span.size);
        if (VCardPerson::identifierFromData(card) == identifier)
            return card;
    }
    return std::nullopt;
}

VCardFolderAddressBook::Index VCardFolderAddressBook::readFolder(const QString &folder, Skipped *skipped)
{
    Index cards;
    QDir dir(folder);
    // Pipes and devices are listed too, so that they are named when they are left out.
    const QFileInfoList files = dir.entryInfoList(
        { QStringLiteral("*.vcf"), QStringLiteral("*.vcard") }, QDir::Files | QDir::System, QDir::Name);
    const auto skip = [skipped](const QString &path, const QString &reason) {
        if (skipped)
            skipped->insert(path, reason);
    };
    int count = 0;
    qint64 total = 0;
    for (const QFileInfo &info : files) {
        if (++count > MaximumFiles) {
            qCWarning(lcContacts) << "address book folder has too many files; the rest are ignored";
            break;
        }
        if (info.size() > MaximumFileSize) {
            skip(info.filePath(), QCoreApplication::translate("AtomicFile", "It is too large."));
            continue;
        }
        if (total + info.size() > MaximumTotalSize) {
            qCWarning(lcContacts) << "address book folder too large; the rest is ignored from" << info.fileName();
            break;
        }
        QString reason;
        const std::optional<QByteArray> data = readCardFile(info.filePath(), &reason);
        if (!data) {
            skip(info.filePath(), reason);
            continue;
        }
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
    m_read = QtConcurrent::run([folder = m_folder] {
        Reading reading;
        reading.cards = readFolder(folder, &reading.skipped);
        return reading;
    });
    deliverWorkerResult(m_read, this, [this, generation](const Reading &reading) { handOver(generation, reading); });
}

void VCardFolderAddressBook::handOver(int generation, const Reading &reading)
{
    // Answers of reads already handed over (by waitForReads) are dropped.
    if (generation != m_generation || m_handled)
        return;
    m_handled = true;
    for (auto it = reading.skipped.cbegin(); it != reading.skipped.cend(); ++it) {
        if (m_reported.value(it.key()) != it.value())
            qCWarning(lcContacts).noquote()
                << "address book file not read, left out:" << it.key() << u'(' + it.value() + u')';
    }
    m_reported = reading.skipped;
    readFinished(reading.cards);
}

void VCardFolderAddressBook::waitForReads()
{
    while (isReading()) {
        m_read.waitForFinished();
        handOver(m_generation, m_read.result());
    }
}

void VCardFolderAddressBook::watchFolder()
{
    // The folder, not each card file: one watch sees files written in place and replaced alike.
    m_watcher->setFolders(QDir(m_folder).exists() ? QStringList { m_folder } : QStringList());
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
    // A folder made since is watched from now on.
    watchFolder();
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
