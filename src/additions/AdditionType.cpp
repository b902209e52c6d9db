/*
 * Loads, changes and stores the activation of an addition source. loadSettings() relies on virtual
 * methods, one of them pure, so a kind calls it from its own constructor and not from this base.
 * Changes go through setActivated(), which stores the whole dictionary and then posts the
 * notification.
 */
#include "additions/AdditionType.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/ModelNotifications.h"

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
    if (stored.typeId() == QMetaType::QVariantMap) {
        initFromDictionary(stored.toMap());
        return;
    }
    if (m_activatedWithoutSettings && functional())
        setActivated(true);
}

void AdditionType::initFromDictionary(const QVariantMap &dictionary)
{
    // A stored true counts only while functional() holds; the stored dictionary itself stays as it
    // is.
    m_activated = UserDefaults::toBool(dictionary.value(kActivated)) && functional();
}

QVariantMap AdditionType::convertToDictionary() const
{
    return { { kActivated, m_activated } };
}

void AdditionType::setActivated(bool activated)
{
    // An unchanged value neither writes the defaults nor notifies.
    if (m_activated == activated)
        return;
    m_activated = activated;
    archiveAdditionType();
}

void AdditionType::archiveAdditionType()
{
    UserDefaults::standardUserDefaults()->setObject(convertToDictionary(), defaultsKey());
    NotificationCenter::defaultCenter()->post(ModelNotifications::ModelChangedNotification, this);
}
