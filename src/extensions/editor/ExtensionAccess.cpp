/*
 * Reads and writes an extension's settings by key, using tables that pair a key with a getter and
 * a setter closure. A shipped kind has its own table, which starts as a copy of the common one; a
 * key that is not in the table is tried as a Qt property, and failing that a warning is logged.
 * The tables are built once and shared, so the closures receive the extension on each call.
 * Reverting works without keys: it refills the whole extension from a dictionary, has the list
 * stored and then announces the change.
 */
#include "extensions/editor/ExtensionAccess.h"

#include "engine/CountController.h"
#include "extensions/Extension.h"
#include "extensions/calendar/ExtensionCalendar.h"
#include "extensions/csv/ExtensionCSV.h"
#include "extensions/editor/EditorLog.h"
#include "extensions/script/ExtensionScript.h"
#include "extensions/webservice/ExtensionWebservice.h"
#include "platform/UserDefaults.h"

#include <QMetaProperty>

#include <functional>

namespace {

// Hides the member functions' types behind QVariant so that settings of different types fit in one
// table. An empty set marks a setting that can only be read.
struct Accessor {
    std::function<QVariant(const Extension *)> get;
    std::function<void(Extension *, const QVariant &)> set;
};

// Reads `value` as the type the setter takes.
template <typename Kind, typename Value>
Accessor typed(Value (Kind::*getter)() const, void (Kind::*setter)(const Value &))
{
    // Only the member pointer is captured; the cast picks the kind at call time, and an extension
    // of another kind yields an invalid QVariant.
    return { [getter](const Extension *e) -> QVariant {
                if (auto *kind = qobject_cast<const Kind *>(e))
                    return QVariant::fromValue((kind->*getter)());
                return {};
            },
        [setter](Extension *e, const QVariant &v) {
            // A value that cannot be converted arrives as a default-constructed Value, so an
            // invalid QVariant resets the setting rather than leaving it alone.
            if (auto *kind = qobject_cast<Kind *>(e))
                (kind->*setter)(v.value<Value>());
        } };
}

// Does the same for setters that take their argument by value, such as those for flags; template
// deduction would not match them against a const reference parameter.
template <typename Kind, typename Value> Accessor plain(Value (Kind::*getter)() const, void (Kind::*setter)(Value))
{
    return { [getter](const Extension *e) -> QVariant {
                if (auto *kind = qobject_cast<const Kind *>(e))
                    return QVariant::fromValue((kind->*getter)());
                return {};
            },
        [setter](Extension *e, const QVariant &v) {
            if (auto *kind = qobject_cast<Kind *>(e))
                (kind->*setter)(v.value<Value>());
        } };
}

// Leaves the setter empty, which setValue tests before calling it.
template <typename Kind, typename Value> Accessor readOnly(Value (Kind::*getter)() const)
{
    return { [getter](const Extension *e) -> QVariant {
                if (auto *kind = qobject_cast<const Kind *>(e))
                    return QVariant::fromValue((kind->*getter)());
                return {};
            },
        {} };
}

// Picks the table by the extension's class. The result refers to a static table, so iterators from
// separate calls for the same extension belong to the same table and may be compared.
const QHash<QString, Accessor> &accessorsFor(const Extension *extension)
{
    static const QHash<QString, Accessor> common {
        { QStringLiteral("extensionTitle"), typed(&Extension::extensionTitle, &Extension::setExtensionTitle) },
        { QStringLiteral("lifeReporting"), plain(&Extension::lifeReporting, &Extension::setLifeReporting) },
        { QStringLiteral("flagAsBilled"), plain(&Extension::flagAsBilled, &Extension::setFlagAsBilled) },
        { QStringLiteral("showInExportMenu"), plain(&Extension::showInExportMenu, &Extension::setShowInExportMenu) },
    };
    // The lambda runs once, on the first call, and copies the common keys before adding its own;
    // common must therefore be defined above it.
    static const QHash<QString, Accessor> csv = [] {
        QHash<QString, Accessor> keys = common;
        keys.insert(QStringLiteral("filePathTokenArray"),
            typed(&ExtensionCSV::filePathTokenArray, &ExtensionCSV::setFilePathTokenArray));
        keys.insert(QStringLiteral("contentTokenArray"),
            typed(&ExtensionCSV::contentTokenArray, &ExtensionCSV::setContentTokenArray));
        keys.insert(QStringLiteral("fileTagsTokenArray"),
            typed(&ExtensionCSV::fileTagsTokenArray, &ExtensionCSV::setFileTagsTokenArray));
        keys.insert(QStringLiteral("headerLine"), plain(&ExtensionCSV::headerLine, &ExtensionCSV::setHeaderLine));
        keys.insert(QStringLiteral("fileEncoding"), plain(&ExtensionCSV::fileEncoding, &ExtensionCSV::setFileEncoding));
        keys.insert(QStringLiteral("localPathText"), readOnly(&ExtensionCSV::localPathText));
        keys.insert(QStringLiteral("localPathTipText"), readOnly(&ExtensionCSV::localPathTipText));
        keys.insert(QStringLiteral("fileMode"), readOnly(&ExtensionCSV::fileMode));
        return keys;
    }();
    static const QHash<QString, Accessor> web = [] {
        QHash<QString, Accessor> keys = common;
        keys.insert(QStringLiteral("urlTokenArray"),
            typed(&ExtensionWebservice::urlTokenArray, &ExtensionWebservice::setUrlTokenArray));
        keys.insert(QStringLiteral("parameterTokenArray"),
            typed(&ExtensionWebservice::parameterTokenArray, &ExtensionWebservice::setParameterTokenArray));
        keys.insert(QStringLiteral("requestMethode"),
            plain(&ExtensionWebservice::requestMethode, &ExtensionWebservice::setRequestMethode));
        keys.insert(QStringLiteral("requestOnStart"),
            plain(&ExtensionWebservice::requestOnStart, &ExtensionWebservice::setRequestOnStart));
        keys.insert(QStringLiteral("requestOnUpdate"),
            plain(&ExtensionWebservice::requestOnUpdate, &ExtensionWebservice::setRequestOnUpdate));
        return keys;
    }();
    static const QHash<QString, Accessor> script = [] {
        QHash<QString, Accessor> keys = common;
        keys.insert(QStringLiteral("scriptName"), typed(&ExtensionScript::scriptName, &ExtensionScript::setScriptName));
        keys.insert(QStringLiteral("parameterTokenArray"),
            typed(&ExtensionScript::parameterTokenArray, &ExtensionScript::setParameterTokenArray));
        keys.insert(QStringLiteral("requestOnStart"),
            plain(&ExtensionScript::requestOnStart, &ExtensionScript::setRequestOnStart));
        return keys;
    }();
    static const QHash<QString, Accessor> calendar = [] {
        QHash<QString, Accessor> keys = common;
        keys.insert(QStringLiteral("calendarTokenArray"),
            typed(&ExtensionCalendar::calendarTokenArray, &ExtensionCalendar::setCalendarTokenArray));
        keys.insert(QStringLiteral("titleTokenArray"),
            typed(&ExtensionCalendar::titleTokenArray, &ExtensionCalendar::setTitleTokenArray));
        keys.insert(QStringLiteral("notesTokenArray"),
            typed(&ExtensionCalendar::notesTokenArray, &ExtensionCalendar::setNotesTokenArray));
        keys.insert(QStringLiteral("locationTokenArray"),
            typed(&ExtensionCalendar::locationTokenArray, &ExtensionCalendar::setLocationTokenArray));
        keys.insert(QStringLiteral("urlTokenArray"),
            typed(&ExtensionCalendar::urlTokenArray, &ExtensionCalendar::setUrlTokenArray));
        keys.insert(QStringLiteral("recogniseEventChanges"),
            plain(&ExtensionCalendar::recogniseEventChanges, &ExtensionCalendar::setRecogniseEventChanges));
        return keys;
    }();
    // The first cast that succeeds decides. Any other kind gets just the common keys, and its own
    // settings are found through its Qt properties.
    if (qobject_cast<const ExtensionCSV *>(extension))
        return csv;
    if (qobject_cast<const ExtensionCalendar *>(extension))
        return calendar;
    if (qobject_cast<const ExtensionWebservice *>(extension))
        return web;
    if (qobject_cast<const ExtensionScript *>(extension))
        return script;
    return common;
}

// Gives -1 when there is no such property. The meta object is that of the actual class, so
// properties declared by a subclass are found too.
int propertyIndex(const Extension *extension, const QString &key)
{
    return extension->metaObject()->indexOfProperty(key.toLatin1().constData());
}

} // namespace

namespace ExtensionAccess {

QVariantList parameterArray(const Extension *extension)
{
    if (!extension)
        return {};
    QVariantList rows = extension->parameterArray();
    // An empty list is still returned to the caller; the warning only makes a kind without rows
    // noticeable.
    if (rows.isEmpty())
        qCWarning(lcEditor) << "extension kind without parameter rows:" << extension->extensionClass();
    return rows;
}

// Also true for read-only settings, so a true result does not promise that setValue will succeed.
bool hasKey(const Extension *extension, const QString &key)
{
    return extension && (accessorsFor(extension).contains(key) || propertyIndex(extension, key) >= 0);
}

// The table is asked before the Qt properties, so it wins where both know the key. A null
// extension or an unknown key gives an invalid QVariant.
QVariant value(const Extension *extension, const QString &key)
{
    if (!extension)
        return {};
    const auto found = accessorsFor(extension).constFind(key);
    if (found != accessorsFor(extension).cend())
        return found->get(extension);
    if (propertyIndex(extension, key) >= 0)
        return extension->property(key.toLatin1().constData());
    qCWarning(lcEditor) << "extension has no setting" << key << "of kind" << extension->extensionClass();
    return {};
}

// For a key in the table, true means that the setter was called, not that the value could be
// converted. For a Qt property the result is what setProperty reports.
bool setValue(Extension *extension, const QString &key, const QVariant &value)
{
    if (!extension)
        return false;
    const auto found = accessorsFor(extension).constFind(key);
    if (found != accessorsFor(extension).cend()) {
        // Calling an empty std::function would throw, so read-only settings are refused here.
        if (!found->set)
            return false;
        found->set(extension, value);
        return true;
    }
    if (propertyIndex(extension, key) >= 0)
        return extension->setProperty(key.toLatin1().constData(), value);
    qCWarning(lcEditor) << "extension has no setting" << key << "of kind" << extension->extensionClass();
    return false;
}

void revertChanges(Extension *extension)
{
    if (!extension)
        return;
    // The settings as stored in the list, else as last read.
    QVariantMap stored = extension->revertExtensionDict();
    // The stored list is searched by internal UUID, not by position, so a different order of the
    // extensions does not matter; the first match is used.
    const QVariantList list = UserDefaults::standardUserDefaults()->arrayForKey(CountController::ExtensionsKey);
    for (const QVariant &item : list) {
        if (item.toMap().value(Extension::InternalUUIDKey).toString() == extension->internalUUID()) {
            stored = item.toMap();
            break;
        }
    }
    extension->initializeExtensionWithDict(stored);
    // The title is set in a step of its own; a dictionary without one gives an empty title.
    extension->setExtensionTitle(stored.value(Extension::ExtensionTitleKey).toString());
    // This has to follow the refill, otherwise the list would be stored with the edits that are
    // being dropped.
    CountController::sharedCountController()->archiveExtensions();
    extension->setEditing(false);
    // Filling from the dictionary tells no one; the bound controls read the settings again.
    Q_EMIT extension->settingsChanged();
}

} // namespace ExtensionAccess
