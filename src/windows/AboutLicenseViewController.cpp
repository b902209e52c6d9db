/*
 * Builds a page with a back button, a heading and a text view, and fills it from the file behind a
 * URL. setLicenseURL() loads the text and takes the heading from the URL's path. The window
 * controller is set separately and is needed only for going back.
 */
#include "windows/AboutLicenseViewController.h"

#include "platform/Scheduler.h"
#include "windows/AboutPanelWindowController.h"
#include "windows/WindowsLog.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QString localPath(const QUrl &url)
{
    // QFile reads resources under a leading colon, so qrc:/a/b.txt becomes :/a/b.txt. A URL that
    // is neither a resource nor a local file gives an empty path, which fails to open.
    return url.scheme() == u"qrc" ? u':' + url.path() : url.toLocalFile();
}
} // namespace

AboutLicenseViewController::AboutLicenseViewController(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *top = new QHBoxLayout;
    auto *backButton = new QPushButton(tr("Back"), this);
    connect(backButton, &QPushButton::clicked, this, &AboutLicenseViewController::backAction);
    top->addWidget(backButton);
    m_nameLabel = new QLabel(this);
    QFont bold = m_nameLabel->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    m_nameLabel->setFont(bold);
    top->addWidget(m_nameLabel, 1, Qt::AlignCenter);
    // As wide as the button on the other side, so that the name stands about the middle of the
    // page.
    top->addSpacing(backButton->sizeHint().width());
    layout->addLayout(top);
    m_textView = new QTextBrowser(this);
    m_textView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_textView, 1);
}

void AboutLicenseViewController::setLicenseURL(const QUrl &url)
{
    // The same URL is not read again, even when the first attempt failed.
    if (url == m_licenseURL)
        return;
    m_licenseURL = url;
    QFile file(localPath(url));
    if (file.open(QIODevice::ReadOnly)) {
        m_attString = QString::fromUtf8(file.readAll());
    } else {
        qCWarning(lcWindows) << "licence text not readable:" << url.toString();
        m_attString.clear();
    }
    // Cuts at the last dot only: a file "name-2.1.txt" is shown as "name-2.1".
    m_licenseName = QFileInfo(url.path()).completeBaseName();
    m_nameLabel->setText(m_licenseName);
    m_textView->setPlainText(m_attString);
}

void AboutLicenseViewController::backAction()
{
    Scheduler::shared()->rearm(this, u"back"_qs, {}, AboutPanelWindowController::navigationDelay, [this] {
        // The guarded pointer turns null if the controller is deleted during the delay.
        if (m_windowController)
            m_windowController->back();
    });
}
