/*
 * Finds an installed application by category from its desktop entry and starts it. The search goes
 * through the folders in order of precedence, parses each entry, drops those that are hidden or
 * cannot run, and splits the command of the first match into a program and arguments. That result
 * can be handed to start() as it is. Nothing is cached, so each search reads the files again.
 */
#include "platform/desktop/DesktopApplications.h"

#include "platform/desktop/DesktopLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

// The keys of the "[Desktop Entry]" group, their general escapes (\s, \n, \t, \r, \\) undone.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    const QFileInfo info(path);
    // Only regular files: a link is followed to a file, never to a pipe or a device.
    if (!info.isFile() || info.size() > DesktopApplications::MaximumEntrySize)
        return keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // The read is capped as well, since the file may have grown after its size was checked.
    const QByteArray data = file.read(DesktopApplications::MaximumEntrySize);
    bool inEntry = false;
    for (const QByteArray &rawLine : data.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header ends the entry, so keys of further groups cannot replace
            // those of the main one.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines outside the group, lines without '=' and lines with nothing before it.
        if (!inEntry || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first value of a repeated key wins.
        if (keys.contains(key))
            continue;
        QString value;
        const QString raw = line.mid(equals + 1).trimmed();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw.at(i);
            // A backslash at the very end has nothing to escape and stays as it is.
            if (c != u'\\' || i + 1 == raw.size()) {
                value += c;
                continue;
            }
            switch (const QChar next = raw.at(++i); next.unicode()) {
            case u's':
                value += u' ';
                break;
            case u'n':
                value += u'\n';
                break;
            case u't':
                value += u'\t';
                break;
            case u'r':
                value += u'\r';
                break;
            case u'\\':
                value += u'\\';
                break;
            default:
                // \" \$ \` belong to the quoting of Exec, which undoes them.
                value += u'\\';
                value += next;
            }
        }
        keys.insert(key, value);
    }
    return keys;
}

// A missing key arrives here as an empty string and counts as false.
bool isTrue(const QString &value)
{
    return value.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Gives the path to run, or an empty string when there is none. An absolute path must name an
// existing executable file; a plain name is searched for on PATH.
QString executable(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

} // namespace

namespace DesktopApplications {

QStringList applicationFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset, here and for XDG_DATA_DIRS below.
    if (home.isEmpty())
        home = QDir::homePath() + u"/.local/share";
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders { home + u"/applications" };
    // Empty parts are skipped: "/a::/b" gives "/a/applications" and "/b/applications".
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders.append(dir + u"/applications");
    return folders;
}

QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    // Kept apart from the word's text so that an empty pair of quotes still yields an empty
    // argument.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Inside quotes a backslash makes the next character literal, even a quote. Outside
            // quotes it is an ordinary character.
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open makes the whole value malformed, so no words are returned.
    if (quoted)
        return {};
    if (inWord)
        words.append(word);
    // Field codes: a word of one code goes (nothing is handed over), "%%" is a percent sign.
    QStringList kept;
    for (const QString &candidate : std::as_const(words)) {
        // Field codes are removed after splitting, so a code never changes where words end. The
        // value foo --name=%c %U "100%%" gives "foo", "--name=" and "100%".
        if (candidate.size() == 2 && candidate.startsWith(u'%') && candidate != u"%%")
            continue;
        QString plain;
        for (qsizetype i = 0; i < candidate.size(); ++i) {
            if (candidate.at(i) == u'%' && i + 1 < candidate.size()) {
                if (candidate.at(++i) == u'%')
                    plain += u'%';
                continue;
            }
            plain += candidate.at(i);
        }
        kept.append(plain);
    }
    return kept;
}

std::optional<Application> findByCategory(const QStringList &folders, const QString &category)
{
    QSet<QString> seen;
    int read = 0;
    for (const QString &folder : folders) {
        const QStringList names
            = QDir(folder).entryList({ QStringLiteral("*.desktop") }, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            if (seen.contains(name))
                continue;
            // Noted before the entry is read, so an entry that is hidden or cannot run still masks
            // the same name in later folders.
            seen.insert(name);
            // Counts entries read across all folders; masked names do not count. Going over the
            // limit ends the search without a result.
            if (++read > MaximumEntries) {
                qCWarning(lcDesktop) << "more than" << MaximumEntries << "application entries; the rest are not read";
                return std::nullopt;
            }
            const QHash<QString, QString> entry = desktopEntry(folder + u'/' + name);
            if (entry.value(QStringLiteral("Type")) != u"Application"
                || isTrue(entry.value(QStringLiteral("NoDisplay"))) || isTrue(entry.value(QStringLiteral("Hidden"))))
                continue;
            // Compares whole categories, so one that merely contains the wanted text does not
            // match.
            if (!entry.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts).contains(category))
                continue;
            const QString tryExec = entry.value(QStringLiteral("TryExec"));
            if (!tryExec.isEmpty() && executable(tryExec).isEmpty())
                continue;
            QStringList words = execWords(entry.value(QStringLiteral("Exec")));
            // A malformed or empty Exec has no first word, so value(0) gives an empty string and
            // the entry is skipped. Past that check the list has at least one word, as
            // removeFirst() needs.
            const QString program = executable(words.value(0));
            if (program.isEmpty())
                continue;
            words.removeFirst();
            return Application { name, entry.value(QStringLiteral("Name")), program, words };
        }
    }
    return std::nullopt;
}

bool start(const Application &application)
{
    qCDebug(lcDesktop) << "starting" << application.desktopId;
    // Program and arguments are passed separately and no shell reads them, so spaces and special
    // characters in an argument stay as they are.
    return QProcess::startDetached(application.program, application.arguments);
}

} // namespace DesktopApplications
