/*
 * Turns a requested login state into the presence or absence of one desktop-entry file. Folder and
 * executable are settled at construction, and setState creates or deletes the file from them. No
 * copy of the state is kept: state() asks the disk on each call, so a change made by another
 * program shows up as well.
 */
#include "preferences/GeneralLoginItemController.h"

#include "platform/AtomicFile.h"
#include "preferences/PreferencesLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

GeneralLoginItemController::GeneralLoginItemController(
    const QString &autostartDirectory, const QString &executablePath, QObject *parent)
    : QObject(parent)
    , m_directory(autostartDirectory.isEmpty()
              ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart"_qs
              : autostartDirectory)
    , m_executable(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath)
{
}

QString GeneralLoginItemController::entryFilePath() const
{
    return QDir(m_directory).filePath(EntryFileName);
}

GeneralLoginItemController::LoginItemState GeneralLoginItemController::state() const
{
    // The content is not read, so an entry that names a different executable still counts as
    // registered.
    return QFile::exists(entryFilePath()) ? LoginItemState::Registered : LoginItemState::NotRegistered;
}

Result<void> GeneralLoginItemController::setState(LoginItemState state)
{
    if (state == LoginItemState::Registered) {
        // mkpath also succeeds when the folder is already there, so registering again simply
        // rewrites the entry.
        if (!QDir().mkpath(m_directory))
            return Error::make(ErrorDomain::File, 1, tr("The autostart folder could not be created."), m_directory);
        auto written = AtomicFile::write(entryFilePath(), desktopEntry(m_executable));
        if (!written) {
            qCWarning(lcPreferences) << "login item not written:" << written.error().displayText();
            return written;
        }
    } else if (QFile::exists(entryFilePath()) && !QFile::remove(entryFilePath())) {
        return Error::make(ErrorDomain::File, 2, tr("The login item could not be removed."), entryFilePath());
    }
    // Reached after success only, but also when there was nothing to remove, so a listener can
    // hear the same state twice in a row.
    Q_EMIT stateChanged(state);
    return {};
}

QString GeneralLoginItemController::execArgument(const QString &path)
{
    // Inside a quoted argument ", `, $ and \ take a backslash; the value itself then doubles
    // every backslash, and a literal % is written %%.
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_qs;
    bool needsQuotes = false;
    for (QChar c : path)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString argument;
    for (QChar c : path) {
        // The percent sign is doubled with or without quotes and does not ask for quotes itself:
        // /a%b becomes /a%%b, left bare.
        if (c == u'%') {
            argument += u"%%"_qs;
        } else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            // This appends two backslashes, one escape as the value layer needs it: /a$b ends up
            // as "/a\\$b", and a single backslash in the path becomes four.
            argument += u"\\\\"_qs;
            argument += c == u'\\' ? u"\\\\"_qs : QString(c);
        } else {
            argument += c;
        }
    }
    return needsQuotes ? u'"' + argument + u'"' : argument;
}

QByteArray GeneralLoginItemController::desktopEntry(const QString &executablePath)
{
    QString text = u"[Desktop Entry]\nType=Application\nName=Vorlo\nExec="_qs + execArgument(executablePath)
        + u"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n"_qs;
    return text.toUtf8();
}
