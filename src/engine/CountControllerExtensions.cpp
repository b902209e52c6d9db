// The extension list the engine owns, and the live reports it queues for them.

#include "engine/CountController.h"

#include "engine/EngineLog.h"
#include "engine/ExtensionQueue.h"
#include "extensions/Extension.h"
#include "platform/UserDefaults.h"

#include <QSet>

void CountController::publishStartForTimeRecord(TimeRecordMO *record)
{
    m_queue->publishStartForTimeRecord(record, extensions());
}

void CountController::publishStopForTimeRecord(TimeRecordMO *record)
{
    m_queue->publishStopForTimeRecord(record, extensions());
}

void CountController::publish()
{
    extensions();
    m_queue->publish();
}

void CountController::armPublish(double delaySeconds)
{
    m_queue->armPublish(delaySeconds);
}

void CountController::cancelPublish()
{
    m_queue->cancelPublish();
}

void CountController::dropReport(quint64 entry)
{
    m_queue->drop(entry);
}

void CountController::dropReports(const QString &extensionID, const QString &cause)
{
    m_queue->dropHeldFor(extensionID, cause);
}

QList<Extension *> CountController::extensions()
{
    if (!m_extensionsLoaded)
        loadExtensions();
    return m_extensions;
}

void CountController::loadExtensions()
{
    m_extensionsLoaded = true;
    m_extensions.clear();
    m_unloadedExtensions.clear();
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // A stored empty list is the user's choice; only a missing one means a fresh start.
    if (defaults->hasStoredValue(ExtensionsKey)) {
        const QVariantList stored = defaults->arrayForKey(ExtensionsKey);
        QSet<QString> identities;
        for (qsizetype index = 0; index < stored.size(); ++index) {
            const QVariant &item = stored.at(index);
            std::unique_ptr<Extension> extension;
            if (item.typeId() == QMetaType::QVariantMap)
                extension = Extension::itemFromDictionary(item.toMap());
            if (!extension) {
                qCWarning(lcEngine) << "stored extension of unknown kind kept as it is:"
                                    << item.toMap().value(Extension::ExtensionClassKey).toString();
                m_unloadedExtensions.append({ index, item });
                continue;
            }
            // Two entries of one identity would share their reports and links: the later one
            // gets an identity of its own, as an imported one does.
            if (identities.contains(extension->internalUUID())) {
                qCWarning(lcEngine) << "stored extension" << extension->internalUUID()
                                    << "is there twice; the copy gets a new identity";
                extension->setInternalUUID(QString());
            }
            identities.insert(extension->internalUUID());
            extension->setParent(this);
            m_extensions.append(extension.release());
        }
        return;
    }
    if (std::unique_ptr<Extension> extension = Extension::defaultExtension()) {
        extension->setParent(this);
        m_extensions.append(extension.release());
    }
}

bool CountController::storedExtensionExists(const QString &uuid) const
{
    for (Extension *extension : m_extensions) {
        if (extension->internalUUID() == uuid)
            return true;
    }
    // An extension whose kind is not available now still exists in the user's list.
    const QVariantList stored = UserDefaults::standardUserDefaults()->arrayForKey(ExtensionsKey);
    for (const QVariant &item : stored) {
        if (item.toMap().value(Extension::InternalUUIDKey).toString() == uuid)
            return true;
    }
    return false;
}

void CountController::archiveExtensions()
{
    // Never loaded in this run: the stored list is still what the user left.
    if (!m_extensionsLoaded)
        return;
    QVariantList stored;
    for (Extension *extension : std::as_const(m_extensions)) {
        if (extension->editing()) {
            extension->setProblem(false);
            extension->setProblemText(QString());
            extension->setEditing(false);
        }
        stored.append(extension->convertToDictionary());
    }
    // Those this build cannot load go back to the places they had.
    for (const auto &[index, item] : std::as_const(m_unloadedExtensions))
        stored.insert(std::min(index, stored.size()), item);
    // Stored even when empty, so that deleted extensions stay deleted.
    UserDefaults::standardUserDefaults()->setObject(stored, ExtensionsKey);
}

Extension *CountController::extensionWithUUID(const QString &uuid)
{
    const QList<Extension *> list = extensions();
    for (Extension *extension : list) {
        if (extension->internalUUID() == uuid)
            return extension;
    }
    return nullptr;
}

void CountController::addExtension(std::unique_ptr<Extension> extension)
{
    if (!extension)
        return;
    extensions();
    extension->setParent(this);
    m_extensions.append(extension.release());
}

void CountController::removeExtension(Extension *extension)
{
    extensions();
    if (m_extensions.removeOne(extension))
        extension->deleteLater();
}
