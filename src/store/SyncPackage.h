#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The package of record files that the record sync keeps in its container: one XML property
// list per record, named "<buid>.<entity name in lower case>".
namespace SyncPackage {

inline const QString PackageName = QStringLiteral("Data");

// The synced entities, in the order an import pass takes them; the file extension of each is
// its name in lower case.
inline const QStringList Entities = { QStringLiteral("Timeline"), QStringLiteral("TimeRecord"),
    QStringLiteral("AdditionContext"), QStringLiteral("Report") };

// The index of the entity whose files carry `extension`, or -1.
int entityIndexForExtension(const QString &extension);
inline QString extensionForEntity(int index)
{
    return Entities.value(index).toLower();
}

// One record file's name in 20 bytes, so that a package of a million files can be held in
// memory: the buid as a UUID (written in capitals or in small letters, as the file had it) and
// the entity. Names whose buid is not a UUID in one case are not the program's files.
struct FileName {
    QUuid uuid;
    quint8 entity = 0;
    bool lowerCase = false;

    static std::optional<FileName> parse(const QString &fileName);
    static std::optional<FileName> fromRecord(const QString &buid, int entity);
    QString buid() const;
    QString fileName() const;

    friend bool operator==(const FileName &a, const FileName &b)
    {
        return a.uuid == b.uuid && a.entity == b.entity && a.lowerCase == b.lowerCase;
    }
    friend bool operator<(const FileName &a, const FileName &b);
};

} // namespace SyncPackage
