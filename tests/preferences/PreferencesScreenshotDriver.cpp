// Saves pictures of every preferences pane, the welcome pages and the About window, drawn
// offscreen with QWidget::grab: PreferencesScreenshotDriver <folder>. Not a test of its own.
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "preferences/ControlViewController.h"
#include "preferences/PreferencesWindowController.h"
#include "shortcuts/ShortcutController.h"
#include "widgets/Animation.h"
#include "widgets/NoScrollPageController.h"
#include "windows/AboutPanelWindowController.h"
#include "windows/WelcomeBasicViewController.h"
#include "windows/WelcomeWindowController.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

#include <cstdio>

namespace {
void shoot(QWidget *window, const QString &folder, const QString &name)
{
    // Pending layout and paint events run first, so the picture shows the state the caller has
    // just set up.
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + u".png"_qs);
    window->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    UserDefaults::setStandardUserDefaults(nullptr);
    AppDelegate::initialize();
    // Stored before the first pane is created, so the pictures are taken with one fixed currency.
    UserDefaults::standardUserDefaults()->setObject(u"EUR"_qs, u"DefaultCurrency"_qs);

    PreferencesWindowController *preferences = PreferencesWindowController::sharedWindowController();
    // The fourth entry is a path inside the output folder; the first three are left empty.
    preferences->setGeneralServices({ {}, {}, {}, QDir(folder).filePath(u"autostart"_qs) });
    preferences->setShortcutEditorFactory([](QWidget *parent) {
        return new ControlViewController(ShortcutController::sharedShortcutController(), parent);
    });
    preferences->showWindow();
    // The position of a name doubles as the pane index below, so the list has to keep the order of
    // the panes.
    const QStringList names = PreferencesWindowController::viewControllerArray();
    for (int index = 0; index < names.size(); ++index) {
        preferences->setPreferenceView(index);
        // Switching panes animates the window's height; without this the grab could catch the
        // window halfway through the resize.
        Animation::finishAll(preferences->window());
        shoot(preferences->window(), folder, u"preferences-"_qs + names.at(index));
    }

    WelcomeWindowController *welcome = WelcomeWindowController::sharedWindowController();
    welcome->showWindow();
    // Indexes 0 to 4 become welcome-page1 to welcome-page5.
    for (int index = 0; index < 5; ++index) {
        welcome->pager()->pageController()->setSelectedIndex(index);
        shoot(welcome->window(), folder, u"welcome-page"_qs + QString::number(index + 1));
    }

    AboutPanelWindowController *about = AboutPanelWindowController::sharedWindowController();
    about->showWindow();
    shoot(about->window(), folder, u"about"_qs);
    about->navigateForwardToObject(QUrl(u"qrc:/app/licenses/libical.txt"_qs));
    // Ends the page transition at once, so that the second picture shows the licence text and not
    // a page still on its way in.
    about->pageViewController()->completeTransition();
    shoot(about->window(), folder, u"about-license"_qs);
    return 0;
}
