#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The applications the desktop lists, as their desktop entries in the XDG data folders say:
// finding one by its category (the address book is "ContactManagement") and starting it.
namespace DesktopApplications {

inline const QString ContactManagementCategory = QStringLiteral("ContactManagement");
// What is read: the entries of a folder's top level, each a regular file of at most this size,
// at most this many in all folders.
constexpr qint64 MaximumEntrySize = 64 * 1024;
constexpr int MaximumEntries = 4000;

struct Application {
    // The entry's file name ("org.gnome.Contacts.desktop") and its Name.
    QString desktopId;
    QString name;
    // Found on PATH; the arguments without the entry's field codes (%u, %F and the like).
    QString program;
    QStringList arguments;
};

// "$XDG_DATA_HOME/applications", then the "applications" folder of each of $XDG_DATA_DIRS.
QStringList applicationFolders();
// The first application of `category` that is shown and can run, by folder (an entry of an
// earlier folder hides one of the same name in a later one), then by file name. Reads files:
// call it off the main thread.
std::optional<Application> findByCategory(const QStringList &folders, const QString &category);
// The words of an entry's Exec value, its quoting and escapes undone and its field codes left
// out; empty when the value is malformed.
QStringList execWords(const QString &exec);
// Starts the application apart from this program; false when it could not be started.
bool start(const Application &application);

} // namespace DesktopApplications
