/*
 * Keeps a sorted set of file names without duplicates in memory and mirrors it in a text file: a
 * header line with the package path, then one name per line. A load has to come first, as it sets
 * the package that later rewrites put in the header. Additions are appended, so the file may be
 * out of order until it is loaded or rewritten; other changes replace it whole. A failed write is
 * only logged and the names in memory stay.
 */
#include "store/SyncLedger.h"

#include "platform/AtomicFile.h"
#include "store/StoreLog.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using SyncPackage::FileName;

namespace {

const QByteArray PackagePrefix = QByteArrayLiteral("package\t");
// A ledger of four million names; beyond that it is not one this program wrote.
constexpr qint64 MaximumLedgerBytes = 4'000'000LL * 48;

// The closing newline is part of what load compares, so a ledger kept for "/a/bc" is not taken for
// one of "/a/b".
QByteArray header(const QString &package)
{
    return PackagePrefix + package.toUtf8() + '\n';
}

void sortUnique(std::vector<FileName> &names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

} // namespace

SyncLedger::SyncLedger(const QString &filePath)
    : m_path(filePath)
{
}

void SyncLedger::load(const QString &packagePath)
{
    m_package = packagePath;
    m_names.clear();
    const QFileInfo info(m_path);
    // A link whose target is gone also answers false to exists(); the second test sends it to the
    // read below instead of treating it as a first use.
    if (!info.exists() && !info.isSymLink()) {
        rewrite();
        return;
    }
    const Result<QByteArray> data = AtomicFile::readRegularFile(m_path, MaximumLedgerBytes);
    if (!data) {
        qCWarning(lcStore) << "the record sync's ledger could not be read; it starts empty:"
                           << data.error().failureReason;
        rewrite();
        return;
    }
    const QByteArray &text = data.value();
    const QByteArray expected = header(packagePath);
    if (!text.startsWith(expected)) {
        // Kept for another package, or damaged: this package starts afresh.
        rewrite();
        return;
    }
    m_names.reserve(size_t(text.size() / 47));
    qsizetype start = expected.size();
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            break; // the last line was cut short
        // A line that does not parse is passed over, and the names after it are still read.
        if (const auto name = FileName::parse(QString::fromLatin1(text.constData() + start, end - start)))
            m_names.push_back(*name);
        start = end + 1;
    }
    sortUnique(m_names);
    // What comes next is appended after a whole line.
    if (!text.endsWith('\n'))
        rewrite();
}

void SyncLedger::clear()
{
    m_names.clear();
    rewrite();
}

bool SyncLedger::contains(const FileName &name) const
{
    return std::binary_search(m_names.cbegin(), m_names.cend(), name);
}

void SyncLedger::add(std::vector<FileName> names)
{
    sortUnique(names);
    std::vector<FileName> fresh;
    std::set_difference(names.cbegin(), names.cend(), m_names.cbegin(), m_names.cend(), std::back_inserter(fresh));
    if (fresh.empty())
        return;
    // With a and c held, adding b and c leaves only b as fresh: the list becomes a, c, b and the
    // merge from middle makes it a, b, c. This keeps the order that contains and missingFrom
    // search by.
    const auto middle = m_names.insert(m_names.end(), fresh.cbegin(), fresh.cend());
    std::inplace_merge(m_names.begin(), middle, m_names.end());
    append(fresh);
}

std::vector<FileName> SyncLedger::missingFrom(const std::vector<FileName> &present) const
{
    // The caller must pass `present` sorted in the same order, as it is not sorted here.
    std::vector<FileName> missing;
    std::set_difference(
        m_names.cbegin(), m_names.cend(), present.cbegin(), present.cend(), std::back_inserter(missing));
    return missing;
}

void SyncLedger::replace(std::vector<FileName> present)
{
    sortUnique(present);
    if (present == m_names)
        return;
    m_names = std::move(present);
    rewrite();
}

void SyncLedger::rewrite()
{
    QByteArray text = header(m_package);
    text.reserve(text.size() + qsizetype(m_names.size()) * 47);
    for (const FileName &name : m_names)
        text += name.fileName().toLatin1() + '\n';
    const Result<void> written = AtomicFile::write(m_path, text, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written)
        qCWarning(lcStore) << "the record sync's ledger could not be saved:" << written.error().failureReason;
}

void SyncLedger::append(const std::vector<FileName> &names)
{
    const QByteArray path = QFile::encodeName(m_path);
    // Without O_CREAT a missing file fails to open rather than starting without a header. The
    // rewrite then includes the new names because add has already merged them.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // None yet (or a link planted there, which the rewrite replaces).
        rewrite();
        return;
    }
    QByteArray text;
    text.reserve(qsizetype(names.size()) * 47);
    for (const FileName &name : names)
        text += name.fileName().toLatin1() + '\n';
    const char *bytes = text.constData();
    qsizetype left = text.size();
    bool failed = false;
    // One write may take only part of the text, so the loop goes on from the first byte not yet
    // written.
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failed = true;
            break;
        }
        bytes += written;
        left -= written;
    }
    if (!failed && ::fsync(fd) != 0)
        failed = true;
    ::close(fd);
    if (failed)
        qCWarning(lcStore) << "the record sync's ledger could not be added to:" << std::strerror(errno);
}
