#include "extensions/Extension.h"

#include "app/CountController.h"

#include <QHash>
#include <QUuid>

namespace {

QHash<QString, Extension::Factory> &kinds()
{
    static QHash<QString, Extension::Factory> registry;
    return registry;
}

Extension::Factory &defaultFactory()
{
    static Extension::Factory factory;
    return factory;
}

} // namespace

Extension::Extension(QObject *parent)
    : QObject(parent)
{
}

Extension::~Extension() = default;

void Extension::setLifeReporting(bool on)
{
    if (m_lifeReporting == on)
        return;
    m_lifeReporting = on;
    Q_EMIT settingsChanged();
}

void Extension::setShowInExportMenu(bool on)
{
    if (m_showInExportMenu == on)
        return;
    m_showInExportMenu = on;
    Q_EMIT settingsChanged();
}

void Extension::setFlagAsBilled(bool on)
{
    if (m_flagAsBilled == on)
        return;
    m_flagAsBilled = on;
    Q_EMIT settingsChanged();
}

void Extension::setProblem(bool problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged(problem);
}

void Extension::setProblemText(const QString &text)
{
    m_problemText = text;
}

void Extension::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged(editing);
}

QString Extension::extensionTitle() const
{
    return m_extensionTitle.isEmpty() ? defaultTitle() : m_extensionTitle;
}

void Extension::setExtensionTitle(const QString &title)
{
    if (m_extensionTitle == title)
        return;
    m_extensionTitle = title;
    Q_EMIT settingsChanged();
}

QString Extension::defaultTitle() const
{
    return tr("Extension");
}

QString Extension::internalUUID() const
{
    if (m_internalUUID.isEmpty())
        m_internalUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return m_internalUUID;
}

void Extension::writeCounterItem(
    TimeRecordMO *, const ExtensionPublishEntry &, WriteMode, CompletionHandler completionHandler)
{
    if (completionHandler)
        completionHandler(false);
}

void Extension::writeCounterItemsForReport(ReportMO *, CompletionHandler completionHandler)
{
    if (completionHandler)
        completionHandler(false);
}

void Extension::updateItemWithIdentifier(ExtensionIdentifierMO *) { }

void Extension::removeItemWithIdentifier(ExtensionIdentifierMO *) { }

QVariantMap Extension::convertToDictionary() const
{
    QVariantMap dictionary {
        { ExtensionClassKey, extensionClass() },
        { LifeReportingKey, m_lifeReporting },
        { ShowInExportMenuKey, m_showInExportMenu },
        { FlagAsBilledKey, m_flagAsBilled },
        { InternalUUIDKey, internalUUID() },
    };
    if (!m_extensionTitle.isEmpty())
        dictionary.insert(ExtensionTitleKey, m_extensionTitle);
    return dictionary;
}

void Extension::readDictionary(const QVariantMap &dictionary)
{
    m_extensionTitle = dictionary.value(ExtensionTitleKey).toString();
    m_lifeReporting = dictionary.value(LifeReportingKey).toBool();
    m_showInExportMenu = dictionary.value(ShowInExportMenuKey, true).toBool();
    m_flagAsBilled = dictionary.value(FlagAsBilledKey).toBool();
    const QString uuid = dictionary.value(InternalUUIDKey).toString();
    if (!uuid.isEmpty())
        m_internalUUID = uuid;
}

void Extension::applyChanges()
{
    const bool problemPending = m_problem;
    CountController *engine = CountController::sharedCountController();
    engine->archiveExtensions();
    engine->publish();
    if (problemPending)
        engine->armPublish(ProblemRetryDelaySeconds);
}

std::unique_ptr<Extension> Extension::itemFromDictionary(const QVariantMap &dictionary)
{
    const Factory factory = kinds().value(dictionary.value(ExtensionClassKey).toString());
    if (!factory)
        return nullptr;
    std::unique_ptr<Extension> extension = factory();
    if (extension)
        extension->readDictionary(dictionary);
    return extension;
}

void Extension::registerKind(const QString &extensionClass, Factory factory)
{
    kinds().insert(extensionClass, std::move(factory));
}

void Extension::unregisterKind(const QString &extensionClass)
{
    kinds().remove(extensionClass);
}

std::unique_ptr<Extension> Extension::defaultExtension()
{
    const Factory &factory = defaultFactory();
    return factory ? factory() : nullptr;
}

void Extension::setDefaultExtensionFactory(Factory factory)
{
    defaultFactory() = std::move(factory);
}
