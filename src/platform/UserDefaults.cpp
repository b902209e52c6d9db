/*
 * Keeps settings in two layers, stored over registered, and answers reads from a merged hash.
 * Loading fills the stored layer, and each later change updates that layer and the hash together,
 * advances the shared revision, arms a delayed save through the Scheduler and then signals. Only
 * the stored layer is written to disk. An empty file path means memory only, and loading clears
 * the path itself when the file on disk must not be overwritten.
 */
#include "platform/UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/ErrorPresenter.h"
#include "platform/PlatformLog.h"
#include "platform/PropertyList.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace {
std::unique_ptr<UserDefaults> &sharedDefaults()
{
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
}

// One count for all instances. Relaxed ordering keeps the number atomic but publishes no other
// data between threads.
std::atomic<quint64> s_revision { 1 };

void advanceRevision()
{
    s_revision.fetch_add(1, std::memory_order_relaxed);
}

constexpr double kSaveDelaySeconds = 1.0;
const QString kSaveOperation = QStringLiteral("synchronize");
} // namespace

UserDefaults *UserDefaults::standardUserDefaults()
{
    // An instance made here has no path, so settings reach a file only once
    // setStandardUserDefaults() has installed one that has.
    auto &defaults = sharedDefaults();
    if (!defaults)
        defaults = std::make_unique<UserDefaults>();
    return defaults.get();
}

void UserDefaults::setStandardUserDefaults(std::unique_ptr<UserDefaults> defaults)
{
    // The assignment destroys the former instance, whose destructor writes its unsaved changes;
    // pointers taken from standardUserDefaults() earlier must not be used afterwards. The revision
    // moves after the swap because the new instance may have been built, and counted, long before.
    sharedDefaults() = defaults ? std::move(defaults) : std::make_unique<UserDefaults>();
    advanceRevision();
}

quint64 UserDefaults::revision()
{
    return s_revision.load(std::memory_order_relaxed);
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vorlo/Vorlo.plist");
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    if (!m_filePath.isEmpty())
        load();
    // No defaults are registered yet, so the merged hash starts as a copy of the stored layer.
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it)
        m_values.insert(it.key(), it.value());
    advanceRevision();
}

UserDefaults::~UserDefaults()
{
    // A pending deferred save is dropped with this object by the scheduler itself.
    if (m_dirty) {
        // synchronize() would go through Scheduler::shared(), which makes a scheduler when none is
        // installed; writing directly avoids that during destruction.
        auto result = writeNow();
        if (!result)
            qCWarning(lcPlatform) << "settings not saved at exit:" << result.error().displayText();
    }
}

// Has three outcomes besides success. A missing file leaves the stored layer empty without an
// error; a file that cannot be opened stays untouched and the path is cleared; a damaged one is
// moved aside, and the path is kept only if that worked, so the next save makes a new file.
void UserDefaults::load()
{
    const QFileInfo link(m_filePath);
    if (link.isSymLink()) {
        // Settings kept elsewhere on purpose: read and saved there, by that file's own name, so
        // that a save replaces that file and the link stays. A link to anything but a file is
        // taken as a damaged settings file below.
        const QFileInfo target(link.symLinkTarget());
        // A target that does not exist yet is accepted too, so the first save creates it there.
        if (target.isFile() || !target.exists())
            m_filePath = target.absoluteFilePath();
    }
    const QFileInfo info(m_filePath);
    // exists() follows links and is false for a dangling one, so the link test keeps such a link
    // from passing as a first run.
    if (!info.exists() && !info.isSymLink())
        return;
    QString reason;
    // Only a regular file is read: a pipe in its place would block the launch for ever.
    if (info.isFile() && !info.isSymLink()) {
        QFile file(m_filePath);
        // This open is only a probe that tells an access problem from damage; the contents are
        // read below, with the size limit.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            // Unreadable but perhaps intact: keep the file, work from the defaults, write nothing over it.
            m_loadError = Error::make(ErrorDomain::File, 3,
                tr("The settings file “%1” could not be opened.").arg(m_filePath), file.errorString());
            m_filePath.clear();
            return;
        }
        file.close();
        const Result<QByteArray> data = AtomicFile::readRegularFile(m_filePath, MaximumFileBytes);
        auto parsed = data ? PropertyList::fromData(*data) : Result<QVariant>(data.error());
        if (parsed && parsed.value().typeId() == QMetaType::QVariantMap) {
            m_stored = parsed.value().toMap();
            return;
        }
        reason = parsed ? tr("The file does not hold a dictionary.") : parsed.error().failureReason;
    } else {
        reason = tr("It is not a regular file.");
    }
    auto moved = AtomicFile::moveAside(m_filePath, reason);
    m_loadError = Error::make(ErrorDomain::File, 4,
        moved ? tr("The settings file was damaged and has been moved aside to “%1”. Default settings are used.")
                    .arg(moved.value())
              : tr("The settings file “%1” is damaged. Default settings are used.").arg(m_filePath),
        reason);
    if (!moved)
        m_filePath.clear(); // never write over a file we could not move aside
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // Stored values win: registering 5 for a key stored as 8 leaves 8 in the merged hash and keeps
    // 5 for removeObjectForKey() to fall back on. Only the revision moves; valueChanged() is not
    // emitted.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        m_registered.insert(it.key(), it.value());
        if (!m_stored.contains(it.key()))
            m_values.insert(it.key(), it.value());
    }
    advanceRevision();
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    return m_values.value(key);
}

bool UserDefaults::toBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Text is parsed here because QVariant's own conversion takes any text but an empty one,
        // "0" or "false" as true, "NO" included. Here "2" is true, while "0.0" and "NO" are false.
        const QString text = value.toString().trimmed();
        if (text.compare(u"YES", Qt::CaseInsensitive) == 0 || text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    default:
        return value.canConvert<double>() && value.toDouble() != 0;
    }
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return toBool(objectForKey(key));
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    // Going through double lets the text "2.7" answer 2, cut toward zero; text that is no number
    // answers 0.
    const double number = value.toDouble(&ok);
    return ok ? qint64(number) : 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0;
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Only text and numbers answer as text; a boolean, a list or data gives an empty string.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toString();
    default:
        return {};
    }
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList ? value.toList()
                                                                                                 : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QDateTime UserDefaults::dateForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    auto it = m_stored.find(key);
    // QVariant compares numbers across types, so 1 equals 1.0; the type test lets a change of type
    // alone be stored. A value equal to the registered default is still stored when the key had
    // none.
    if (it != m_stored.end() && it.value() == value && it.value().typeId() == value.typeId())
        return;
    m_stored.insert(key, value);
    m_values.insert(key, value);
    advanceRevision();
    scheduleSave();
    // Emitted last, so a listener that reads the key or the revision sees the new state.
    Q_EMIT valueChanged(key);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    // A key that has only a registered default counts as absent: nothing changes and no signal
    // goes out.
    if (m_stored.remove(key) == 0)
        return;
    if (const auto registered = m_registered.constFind(key); registered != m_registered.cend())
        m_values.insert(key, registered.value());
    else
        m_values.remove(key);
    advanceRevision();
    scheduleSave();
    Q_EMIT valueChanged(key);
}

void UserDefaults::scheduleSave()
{
    // Set even without a file, so hasUnsavedChanges() stays true until synchronize() is called.
    m_dirty = true;
    if (m_filePath.isEmpty())
        return;
    // Each change restarts the delay: changes at 0 and 0.6 seconds give one write at 1.6. The
    // scheduler drops the call once this object is gone, which is what allows capturing `this`.
    // After a failure nothing is armed again; the next change or a direct synchronize() tries
    // anew.
    Scheduler::shared()->rearm(this, kSaveOperation, {}, kSaveDelaySeconds, [this] {
        auto result = synchronize();
        if (result) {
            m_saveFailureTold = false;
            return;
        }
        // Told once until a save works again; the file keeps what it held.
        if (!m_saveFailureTold) {
            m_saveFailureTold = true;
            ErrorPresenter::shared()->notifyError(
                Error::make(result.error().domain, result.error().code, tr("The settings could not be saved."),
                    tr("Changes are kept while the program runs and saved again with the next change. %1")
                        .arg(result.error().displayText())));
        }
        Q_EMIT saveFailed(result.error());
    });
}

Result<void> UserDefaults::synchronize()
{
    // A direct call takes over the pending save, which would otherwise still fire.
    Scheduler::shared()->cancel(this, kSaveOperation);
    return writeNow();
}

Result<void> UserDefaults::writeNow()
{
    // With no file, the changes are simply marked as handled and success is returned.
    if (!m_dirty || m_filePath.isEmpty()) {
        m_dirty = false;
        return {};
    }
    auto xml = PropertyList::toXml(QVariant(m_stored));
    // On this or a failed write m_dirty stays set, so a later call tries again.
    if (!xml)
        return xml.error();
    auto written = AtomicFile::write(m_filePath, xml.value(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written) {
        qCWarning(lcPlatform) << "settings not saved:" << written.error().displayText();
        return written;
    }
    m_dirty = false;
    return {};
}
