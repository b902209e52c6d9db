/*
 * Copies a help book from the program's resources to disk, then hands the file URL of one page to
 * an opener. openHelpAnchor does both in one call: it walks the pages, prepares their folders
 * through makeOwnFolder, writes those whose bytes differ, and then picks the page for the anchor.
 * The first failing step ends the call, and helpError puts its reason under one common message.
 */
#include "preferences/HelpManager.h"

#include "platform/AtomicFile.h"
#include "preferences/PreferencesLog.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr qint64 MaximumPageBytes = 4 * 1024 * 1024;
const QString kIndexPage = QStringLiteral("index.html");

// The folders of the copy from `top` down to `folder`, each a folder of its own: a link planted in
// their place is taken away (what it points to stays) and the folder made anew.
bool makeOwnFolder(const QString &top, const QString &folder)
{
    QString path = QDir::cleanPath(top);
    const QStringList parts = QDir(path).relativeFilePath(folder).split(u'/', Qt::SkipEmptyParts);
    // Index -1 stands for `top` itself. For top /c/Help and folder /c/Help/B/img the loop checks
    // /c/Help, then /c/Help/B, then /c/Help/B/img. Parents come first because a link higher up
    // would send the checks below it into its target.
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0)
            path += u'/' + parts.at(i);
        if (QFileInfo(path).isSymLink() && !QFile::remove(path))
            return false;
    }
    return QDir().mkpath(folder);
}

Error helpError(const QString &reason)
{
    return Error::make(ErrorDomain::File, 0, HelpManager::tr("The help could not be opened."), reason);
}
} // namespace

HelpManager::HelpManager(QString folder, UrlOpener opener)
    : m_folder(std::move(folder))
    , m_opener(std::move(opener))
{
    // Registers the resources explicitly, since a linker can drop their automatic registration
    // when they sit in a static library.
    Q_INIT_RESOURCE(help);
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Help");
    if (!m_opener)
        m_opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

Result<QUrl> HelpManager::openHelpAnchor(const QString &anchor, const QString &book)
{
    const QString source = QStringLiteral(":/help/") + book;
    if (book.isEmpty() || !QFile::exists(source + u'/' + kIndexPage))
        return helpError(tr("There is no help book %1.").arg(book));

    const QDir target(m_folder + u'/' + book);
    QDirIterator pages(source, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString page = pages.next();
        // The extra 1 skips the slash: ":/help/B/img/a.png" becomes "img/a.png", which keeps the
        // subfolders in the copy.
        const QString relative = page.mid(source.size() + 1);
        const QString path = target.filePath(relative);
        QFile resource(page);
        if (!resource.open(QIODevice::ReadOnly))
            return helpError(resource.errorString());
        const QByteArray data = resource.readAll();
        if (!makeOwnFolder(m_folder, QFileInfo(path).absolutePath()))
            return helpError(tr("The folder %1 could not be made.").arg(QFileInfo(path).absolutePath()));
        // Comes after makeOwnFolder, so the comparison does not read through a linked folder. A
        // copy that is absent or unreadable is no error here; it just leads to the write below.
        if (const Result<QByteArray> copy = AtomicFile::readRegularFile(path, MaximumPageBytes); copy && *copy == data)
            continue;
        if (const Result<void> written = AtomicFile::write(path, data); !written)
            return helpError(written.error().displayText());
    }

    const QString anchorPage = anchor + QStringLiteral(".html");
    QUrl url;
    // The resource decides whether an anchor has its own page: idx_settings opens
    // idx_settings.html if the book has it, otherwise index.html#idx_settings.
    if (!anchor.isEmpty() && QFile::exists(source + u'/' + anchorPage)) {
        url = QUrl::fromLocalFile(target.filePath(anchorPage));
    } else {
        url = QUrl::fromLocalFile(target.filePath(kIndexPage));
        url.setFragment(anchor);
    }
    // The copies stay when the opener refuses, so a later call finds them unchanged and goes
    // straight on to opening.
    if (!m_opener(url)) {
        qCWarning(lcPreferences) << "no browser took the help page";
        return helpError(tr("No web browser is set up on this desktop to show %1.").arg(url.toLocalFile()));
    }
    return url;
}
