#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The base of the addition sources: one shared instance per kind, its settings kept as one
// dictionary in the user defaults under the kind's key. Sources post "ModelChangedNotification"
// with themselves as object when the items they offer change.
class AdditionType : public QObject {
    Q_OBJECT

public:
    virtual bool functional() const { return true; }
    virtual QString settingsControllerName() const { return {}; }
    virtual QString title() const { return {}; }
    virtual QString imageName() const = 0;

    bool activated() const { return m_activated; }
    // Stores the settings on a change; the kinds add what follows switching on or off.
    virtual void setActivated(bool activated);

    // The user-defaults key of this kind's settings dictionary.
    virtual QString defaultsKey() const = 0;
    virtual QVariantMap convertToDictionary() const;

protected:
    explicit AdditionType(bool activatedWithoutSettings);
    // Reads the settings; loading never writes them back.
    virtual void initFromDictionary(const QVariantMap &dictionary);
    // Reads the stored dictionary, or takes the defaults of the kind; a kind switched on
    // without settings stores its dictionary at once.
    virtual void loadSettings();
    // The activation as loaded or set, without storing anything.
    void setActivatedValue(bool activated) { m_activated = activated; }
    // Stores convertToDictionary() under defaultsKey() and posts "ModelChangedNotification".
    void archiveAdditionType();

private:
    bool m_activatedWithoutSettings;
    bool m_activated = false;
};
