#pragma once

#include "platform/calendar/CalendarItems.h"
#include "platform/calendar/ICalendarDocument.h"
#include "platform/calendar/ICalendarIndex.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What the calendar folders hold, read on a worker: the sources and calendars, and every item
// file that is new or changed since the last read, parsed and indexed; a file that is the same
// as before (by its size, time and inode, else by its content) is only named. Only regular files
// within the bounds below are read; what is left out is named with the reason.
namespace ICalendarFolderLoader {

constexpr qint64 MaximumFileBytes = 16 * 1024 * 1024;
constexpr qint64 MaximumTotalBytes = 256 * 1024 * 1024;
constexpr int MaximumFiles = 100000;
// Events and to-dos in all: each costs a few kilobytes held.
constexpr int MaximumItems = 200000;
constexpr int MaximumCalendars = 1000;
// The title and colour files.
constexpr qint64 MaximumMetadataBytes = 64 * 1024;
// What turning the COUNT of one file's series into their ends may spend.
constexpr qint64 FileSteps = 4000000;
constexpr qint64 FileMilliseconds = 2000;

struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    quint64 device = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

struct KnownFile {
    FileStamp stamp;
    QByteArray fingerprint;
    int items = 0;
};

struct Calendar {
    CalendarInfo info;
    QString path;
    bool singleFile = false;
};

// A file that is new or changed since the last read (or the same bytes under a new stamp).
struct File {
    enum class State { Unchanged, Read, Unreadable };
    QString path;
    QString calendarIdentifier;
    FileStamp stamp;
    QByteArray fingerprint;
    State state = State::Unchanged;
    // With State::Read: its items as reads need them (the file's text is read again for an edit).
    ICalendarIndex index;
    // The store's local identifiers of its items.
    QStringList identifiers;
};

struct Request {
    QStringList roots;
    // Every item file of the last read.
    QHash<QString, KnownFile> known;
    // Set by the store when it goes; the read then ends at the next file.
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    int maximumItems = MaximumItems;
};

struct Reading {
    QList<CalendarSourceInfo> sources;
    QList<Calendar> calendars;
    std::vector<File> files;
    // Known files that are gone.
    QStringList removed;
    // The roots and calendar folders, to be watched.
    QStringList folders;
    // What was left out: the path and why.
    QList<QPair<QString, QString>> skipped;
    bool cancelled = false;
};

Reading load(const Request &request);
// The calendar folders and files of a root whose names are no UTF-8 text, which no path the
// program makes of text names: each as the path its text makes, with the title of a folder.
struct UndecodableCalendar {
    QString path;
    QString title;
};
QList<UndecodableCalendar> undecodableCalendars(const QString &root);
// Nothing (size -1) when there is no such file.
FileStamp stampOf(const QString &path);
QByteArray fingerprintOf(const QByteArray &bytes);
QString hashed(const QString &text, int length = 16);
// The store's identifier of an item of a calendar; never holds ":".
QString localIdentifier(const QString &calendarIdentifier, const QString &uid);

} // namespace ICalendarFolderLoader
