#include "additions/AdditionType.h"

#include "platform/UserDefaults.h"

namespace {
const QString kActivated = QStringLiteral("Activated");

} // namespace

AdditionType::AdditionType(bool activatedWithoutSettings)
    : m_activatedWithoutSettings(activatedWithoutSettings)
{
}

void AdditionType::loadSettings()
{
    const QVariant stored = UserDefaults::standardUserDefaults()->objectForKey(defaultsKey());
    if (stored.typeId() == QMetaType::QVariantMap)
        initFromDictionary(stored.toMap());
    else
        m_activated = m_activatedWithoutSettings && functional();
}

void AdditionType::initFromDictionary(const QVariantMap &dictionary)
{
    m_activated = UserDefaults::toBool(dictionary.value(kActivated)) && functional();
}

QVariantMap AdditionType::convertToDictionary() const
{
    return { { kActivated, m_activated } };
}

void AdditionType::setActivated(bool activated)
{
    if (m_activated == activated)
        return;
    m_activated = activated;
    archiveAdditionType();
}

void AdditionType::archiveAdditionType()
{
    UserDefaults::standardUserDefaults()->setObject(convertToDictionary(), defaultsKey());
}

#define VORLO_SHARED_SOURCE(Class, activatedWithoutSettings, titleKey)                                                 \
    Class::Class()                                                                                                     \
        : AdditionType(activatedWithoutSettings)                                                                       \
    {                                                                                                                  \
    }                                                                                                                  \
    Class *Class::sharedAdditionType()                                                                                 \
    {                                                                                                                  \
        static Class *instance = nullptr;                                                                              \
        if (!instance) {                                                                                               \
            instance = new Class;                                                                                      \
            instance->loadSettings();                                                                                  \
        }                                                                                                              \
        return instance;                                                                                               \
    }                                                                                                                  \
    QString Class::title() const                                                                                       \
    {                                                                                                                  \
        return tr(titleKey);                                                                                           \
    }

VORLO_SHARED_SOURCE(AdditionTypeLocation, false, "Locations")
VORLO_SHARED_SOURCE(AdditionTypeContext, true, "Contexts")
VORLO_SHARED_SOURCE(AdditionTypeThings, false, "Things")
