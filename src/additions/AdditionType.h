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
    void loadSettings();
    void archiveAdditionType();
    // The activation as loaded or set, without storing anything.
    void setActivatedValue(bool activated) { m_activated = activated; }

private:
    bool m_activatedWithoutSettings;
    bool m_activated = false;
};

class AdditionTypeLocation final : public AdditionType {
    Q_OBJECT
public:
    static AdditionTypeLocation *sharedAdditionType();
    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionLocationIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionLocationViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeLocationSettings"); }

private:
    AdditionTypeLocation();
};

class AdditionTypeContext final : public AdditionType {
    Q_OBJECT
public:
    static AdditionTypeContext *sharedAdditionType();
    QString title() const override;
    QString imageName() const override { return QStringLiteral("additionContextIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionContextViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeContextSettings"); }

private:
    AdditionTypeContext();
};

class AdditionTypeThings final : public AdditionType {
    Q_OBJECT
public:
    static AdditionTypeThings *sharedAdditionType();
    QString title() const override;
    // The to-do application is not available on this system.
    bool functional() const override { return false; }
    QString imageName() const override { return QStringLiteral("additionThingsIcon"); }
    QString settingsControllerName() const override { return QStringLiteral("AdditionThingsViewController"); }
    QString defaultsKey() const override { return QStringLiteral("AdditionTypeThingsSettings"); }

private:
    AdditionTypeThings();
};
