#pragma once

#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

// The user's settings: stored values over registered defaults. Stored as an XML property list,
// written atomically with mode 0600. A file that cannot be read is moved aside and reported
// once (loadError()); the registered defaults then apply.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    static UserDefaults *standardUserDefaults();
    // nullptr installs a fresh in-memory instance.
    static void setStandardUserDefaults(std::unique_ptr<UserDefaults> defaults);
    // "$XDG_CONFIG_HOME/Vorlo/Vorlo.plist"
    static QString standardFilePath();
    // Moves on whenever an answer of any settings object may have changed (a value set or
    // removed, defaults registered, another standard object): what a reader keeps of the
    // settings is current while this stays as it was when it read them.
    static quint64 revision();

    // An empty path keeps everything in memory.
    explicit UserDefaults(const QString &filePath = {}, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const { return m_filePath; }
    // Set when the stored file was damaged and moved aside at load.
    std::optional<Error> loadError() const { return m_loadError; }

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const { return m_registered; }

    QVariant objectForKey(const QString &key) const;
    bool hasStoredValue(const QString &key) const { return m_stored.contains(key); }
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QDateTime dateForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;

    // An invalid QVariant removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key);

    // Writes pending changes now. Changes are also written by themselves shortly after they
    // are made.
    Result<void> synchronize();
    bool hasUnsavedChanges() const { return m_dirty; }

    // Reads a value as a boolean the way a stored setting may hold one: a boolean, a number
    // (non-zero) or a text ("YES", "true", "1"; case-insensitive).
    static bool toBool(const QVariant &value);

Q_SIGNALS:
    void valueChanged(const QString &key);
    void saveFailed(const Error &error);

private:
    void load();
    void scheduleSave();
    Result<void> writeNow();

    QString m_filePath;
    QVariantMap m_registered;
    QVariantMap m_stored;
    // Each key's value as objectForKey() answers it, the stored one over the registered one:
    // read many times a second (the counter, durations), looked up by hash.
    QHash<QString, QVariant> m_values;
    bool m_dirty = false;
    // Whether the user has been told that saving fails; cleared by the next save that works.
    bool m_saveFailureTold = false;
    std::optional<Error> m_loadError;

    // A settings file larger than this is not one this program wrote.
    static constexpr qint64 MaximumFileBytes = 64 * 1024 * 1024;
};
