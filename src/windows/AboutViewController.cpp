/*
 * Builds the whole page once, in the constructor, as a column with a row of licence buttons at its
 * foot. A click does not turn the page directly: showLicense puts a short scheduler delay first,
 * and then asks the window controller to slide to the licence's URL. That controller has to be set
 * beforehand, otherwise a click has no effect.
 */
#include "windows/AboutViewController.h"

#include "platform/Scheduler.h"
#include "windows/AboutPanelWindowController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutViewController::AboutViewController(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 20);
    layout->setSpacing(8);
    auto *picture = new QLabel(this);
    picture->setPixmap(QIcon(u":/app/vorloIcon.svg"_qs).pixmap(96, 96));
    picture->setAlignment(Qt::AlignHCenter);
    layout->addWidget(picture);
    auto *name = new QLabel(u"Vorlo"_qs, this);
    QFont nameFont(u"DejaVu Sans"_qs);
    nameFont.setWeight(QFont::ExtraLight);
    nameFont.setPixelSize(30);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    m_versionTextField = new QLabel(versionText(QStringLiteral(VORLO_VERSION), QStringLiteral(VORLO_BUILD)), this);
    m_versionTextField->setAlignment(Qt::AlignHCenter);
    m_versionTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_versionTextField);
    auto *tagline = new QLabel(tr("A personal time recorder."), this);
    tagline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(tagline);
    // Takes up the spare height, which keeps the licence row at the bottom when the page is taller
    // than its content.
    layout->addStretch(1);

    auto *heading = new QLabel(tr("Built with:"), this);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const auto &[title, url] : licenseURLs()) {
        auto *button = new QPushButton(title, this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The init-capture gives each button its own copy of the URL, as the loop's binding is
        // gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, url = url] { showLicense(url); });
        buttons->addWidget(button);
        m_licenseButtons << button;
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Both values go in with one arg call, so a percent sign in the first cannot be taken for a
// placeholder. "1.2" and "34" give "Version 1.2 (34) ", trailing space included.
QString AboutViewController::versionText(const QString &shortVersion, const QString &build)
{
    return tr("Version %1 (%2) ").arg(shortVersion, build);
}

QList<std::pair<QString, QUrl>> AboutViewController::licenseURLs()
{
    QList<std::pair<QString, QUrl>> urls;
    // Each name is both the button's title and the file's base name: "Qt" leads to
    // qrc:/app/licenses/Qt.txt. Renaming one here means renaming the resource too.
    for (const QString &name : { u"Qt"_qs, u"SQLite"_qs, u"ICU"_qs, u"libical"_qs, u"libplist"_qs })
        urls.append({ name, QUrl(u"qrc:/app/licenses/"_qs + name + u".txt"_qs) });
    return urls;
}

void AboutViewController::showLicense(const QUrl &url)
{
    // The window controller is tested when the delay is over, not when it starts, because it may
    // have been destroyed in between.
    Scheduler::shared()->rearm(this, u"showLicense"_qs, {}, AboutPanelWindowController::navigationDelay, [this, url] {
        if (m_windowController)
            m_windowController->navigateForwardToObject(url);
    });
}
