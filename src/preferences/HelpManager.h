#pragma once

#include "platform/Result.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

// Opens the help book the program ships at one of its anchors. The book's pages are resources;
// they are copied into the user's cache folder (a copy that is already the same is left alone)
// so that the desktop's browser can show them, and the page is opened through the URL opener.
// Each main anchor is a page of its own ("<anchor>.html"), as desktop openers drop the fragment
// of a file URL; any other anchor is a fragment of the index page.
class HelpManager {
    Q_DECLARE_TR_FUNCTIONS(HelpManager)

public:
    // The one book; its pages are the resources under ":/help/<book name>/".
    static inline const QString HelpBookName = QStringLiteral("VorloHelp");
    // Answers whether the desktop took the URL.
    using UrlOpener = std::function<bool(const QUrl &)>;

    // An empty folder: "Help" in the standard cache location. An empty opener: the desktop's
    // (QDesktopServices).
    explicit HelpManager(QString folder = {}, UrlOpener opener = {});

    // Answers the URL that was opened. Fails when the book is unknown, a page cannot be written,
    // or the desktop has no browser.
    Result<QUrl> openHelpAnchor(const QString &anchor, const QString &book);

private:
    QString m_folder;
    UrlOpener m_opener;
};
