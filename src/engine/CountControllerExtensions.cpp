// The extension list the engine owns, and the live reports it queues for them.

#include "engine/CountController.h"

#include "engine/EngineLog.h"
#include "engine/ExtensionQueue.h"
#include "extensions/Extension.h"
#include "platform/UserDefaults.h"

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
        for (qsizetype index = 0; index < stored.size(); ++index) {
            const QVariantMap dictionary = stored.at(index).toMap();
            std::unique_ptr<Extension> extension = Extension::itemFromDictionary(dictionary);
            if (!extension) {
                qCWarning(lcEngine) << "stored extension of unknown kind kept as it is:"
                                    << dictionary.value(Extension::ExtensionClassKey).toString();
                m_unloadedExtensions.append({ index, dictionary });
                continue;
            }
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
    for (const auto &[index, dictionary] : std::as_const(m_unloadedExtensions))
        stored.insert(std::min(index, stored.size()), dictionary);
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
