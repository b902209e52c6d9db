/*
 * Runs one window whose pages follow a list of objects: a string names the about page, a URL
 * stands for a licence page. The window is built on first use, and pageViewController() goes
 * through window(), so callers need no set-up step. setArrangedObjects() makes page and object
 * indexes match. Going forward sets a new list and slides to page 1; back() slides to page 0 and
 * leaves the licence page in place until the list is set again.
 */
#include "windows/AboutPanelWindowController.h"

#include "widgets/NoScrollPageController.h"
#include "windows/AboutLicenseViewController.h"
#include "windows/AboutViewController.h"

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

AboutPanelWindowController::AboutPanelWindowController() = default;

AboutPanelWindowController::~AboutPanelWindowController()
{
    // The window has no parent widget to delete it; the page controller is its child and goes with
    // it.
    delete m_window;
}

namespace {
AboutPanelWindowController *s_sharedAboutPanel = nullptr;
} // namespace

AboutPanelWindowController *AboutPanelWindowController::sharedWindowController()
{
    if (!s_sharedAboutPanel)
        s_sharedAboutPanel = new AboutPanelWindowController;
    return s_sharedAboutPanel;
}

void AboutPanelWindowController::releaseSharedWindowController()
{
    // The shared pointer is null before the destructor runs, and a later sharedWindowController()
    // makes a new controller. Without one, deleting null does nothing.
    delete std::exchange(s_sharedAboutPanel, nullptr);
}

QWidget *AboutPanelWindowController::window()
{
    if (!m_window)
        windowDidLoad();
    return m_window;
}

NoScrollPageController *AboutPanelWindowController::pageViewController()
{
    // Called for its effect: m_pageViewController is set only while the window is being built.
    window();
    return m_pageViewController;
}

void AboutPanelWindowController::windowDidLoad()
{
    Q_INIT_RESOURCE(app);
    // Set before setArrangedObjects() below, which comes back through window(); with m_window
    // still null that would start the building again.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(u"AboutWindow"_qs);
    m_window->setWindowTitle(tr("About Vorlo"));
    // The window does not count as one that keeps the program running when the others are closed.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    // Closed on the quit request, so that an open window never holds the quit up.
    qApp->installEventFilter(this);
    m_window->setFixedSize(460, 400);
    // A light window whatever the desktop's theme.
    QPalette light = m_window->palette();
    light.setColor(QPalette::Window, QColor::fromRgbF(0.99f, 0.99f, 0.99f));
    light.setColor(QPalette::Base, QColor::fromRgbF(0.99f, 0.99f, 0.99f));
    light.setColor(QPalette::WindowText, QColor(0x1d, 0x21, 0x29));
    light.setColor(QPalette::Text, QColor(0x1d, 0x21, 0x29));
    light.setColor(QPalette::ButtonText, QColor(0x1d, 0x21, 0x29));
    light.setColor(QPalette::Button, QColor(0xec, 0xee, 0xf1));
    m_window->setPalette(light);
    m_window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageViewController = new NoScrollPageController(m_window);
    m_pageViewController->setAllowScrolling(false);
    layout->addWidget(m_pageViewController);
    setArrangedObjects({ AboutPageIdentifier });
}

void AboutPanelWindowController::showWindow()
{
    QWidget *shown = window();
    // A slide still running is ended first; then the about page is selected without one, so the
    // window opens there even if it was closed on a licence.
    m_pageViewController->completeTransition();
    m_pageViewController->setSelectedIndex(0, PageTransition::None);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void AboutPanelWindowController::setArrangedObjects(const QVariantList &objects)
{
    NoScrollPageController *pages = pageViewController();
    // Ends a running slide before the pages it may be showing are removed.
    pages->completeTransition();
    // A page stays when its object does (the about page); licence pages are made afresh.
    int kept = 0;
    // Going from [about] to [about, A] keeps 1 page and adds one; from [about, A] to [about, B]
    // the about page stays and A's page is replaced. A's page is made again even for the same URL,
    // because only the about identifier passes this test.
    while (kept < objects.size() && kept < m_arrangedObjects.size() && kept < pages->count()
        && identifierForObject(objects.at(kept)) == AboutPageIdentifier
        && objects.at(kept) == m_arrangedObjects.at(kept))
        ++kept;
    while (pages->count() > kept) {
        QWidget *page = pages->widget(pages->count() - 1);
        pages->removeWidget(page);
        // Deleted later from the event loop, so a page whose own signal led here outlives its
        // handler.
        page->deleteLater();
    }
    for (int index = kept; index < objects.size(); ++index) {
        QWidget *page = viewControllerForIdentifier(identifierForObject(objects.at(index)));
        // An unknown identifier gets an empty page, which keeps the later pages at the indexes of
        // their objects.
        if (!page)
            page = new QWidget;
        prepareViewController(page, objects.at(index));
        pages->addWidget(page);
    }
    m_arrangedObjects = objects;
}

void AboutPanelWindowController::navigateForwardToObject(const QVariant &licenseUrl)
{
    // The licence page has to exist before index 1 can be selected.
    setArrangedObjects({ AboutPageIdentifier, licenseUrl });
    m_pageViewController->setSelectedIndex(1, PageTransition::HorizontalStrip);
}

void AboutPanelWindowController::back()
{
    pageViewController()->setSelectedIndex(0, PageTransition::HorizontalStrip);
}

QString AboutPanelWindowController::identifierForObject(const QVariant &object)
{
    // A string is taken as an identifier as it stands, so a licence has to be passed as a QUrl;
    // its address as a string would match no page.
    return object.typeId() == QMetaType::QString ? object.toString() : LicensePageIdentifier;
}

QWidget *AboutPanelWindowController::viewControllerForIdentifier(const QString &identifier)
{
    if (identifier == AboutPageIdentifier)
        return new AboutViewController;
    if (identifier == LicensePageIdentifier)
        return new AboutLicenseViewController;
    return nullptr;
}

void AboutPanelWindowController::prepareViewController(QWidget *page, const QVariant &object)
{
    if (auto *about = qobject_cast<AboutViewController *>(page))
        about->setAboutPanelWindowController(this);
    if (auto *license = qobject_cast<AboutLicenseViewController *>(page)) {
        license->setAboutPanelWindowController(this);
        // A page asked for by the identifier string alone has no URL to load and stays empty.
        if (object.typeId() != QMetaType::QString)
            license->setLicenseURL(object.toUrl());
    }
}

bool AboutPanelWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Only closes the window; the event then goes on to the base class, so the quit itself
    // proceeds.
    if (watched == qApp && event->type() == QEvent::Quit && m_window)
        m_window->close();
    return QObject::eventFilter(watched, event);
}
