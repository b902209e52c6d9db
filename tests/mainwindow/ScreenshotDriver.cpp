// Shows the main window in each mode on a real display and saves a picture of the screen after
// each step with ImageMagick's import. Run by screenshot.sh; not a test of its own.
#include "app/AppDelegate.h"
#include "app/StatusItemController.h"
#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
// Saves the whole screen, not just the window, so the status item and open pop-ups are in the
// picture too. The path is printed for the calling script.
void shoot(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + u".png");
    // Waits for the program to end, so the event loop stands still and the next step cannot change
    // the window during the shot.
    QProcess::execute(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path });
    std::printf("%s\n", qPrintable(path));
    // Output to a pipe is buffered, and the _Exit that ends the run does not flush it; without
    // this the printed paths could be lost.
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The run ends through its last step, not through a window that happens to close.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    UserDefaults::standardUserDefaults()->registerDefaults(AppDelegate::registeredDefaults());
    auto *defaults = UserDefaults::standardUserDefaults();
    defaults->setBool(true, DefaultsKeys::CounterShowRevenue);
    defaults->setBool(true, DefaultsKeys::MenuBarDisplayTime);
    defaults->setObject(QStringLiteral("EUR"), DefaultsKeys::DefaultCurrency);
    CountController *counter = CountController::sharedCountController();
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so hours, minutes and seconds all have
    // something to show.
    counter->setCounterTime(3725);
    counter->setCounterRevenue(82.78);
    counter->setCounterLabelScope(QStringLiteral("Website"));
    counter->setCounterLabelRange(QStringLiteral("Day"));

    StatusItemController statusItem;
    statusItem.activate();
    statusItem.setCounting(true);

    MainWindowController *window = MainWindowController::sharedMainWindowController();
    window->showWindow();

    struct Step {
        // Counted from the step before, not from the start.
        int afterMs;
        std::function<void()> run;
    };
    // The lambdas hold references to locals of main(), which stay valid because exec() runs inside
    // main().
    const QList<Step> steps {
        { 1500, [&] { shoot(folder, u"normal"_qs); } },
        { 0, [&] { window->searchButtonAction(); } },
        { 1200, [&] { shoot(folder, u"search"_qs); } },
        { 0, [&] { window->normalButtonAction(); } },
        { 1000, [&] { window->journalButtonAction(); } },
        { 1500, [&] { shoot(folder, u"journal"_qs); } },
        { 0, [&] { window->normalButtonAction(); } },
        { 1200, [&] { window->showCounterOptions(); } },
        { 800, [&] { shoot(folder, u"counter-options"_qs); } },
        // The shared controllers live to the end of the process; nothing needs tearing down here.
        { 0, [] { std::_Exit(0); } },
    };
    int delay = 0;
    for (const Step &step : steps) {
        // Turns the gaps into times from the start: 1500, 1500, 2700, 2700, 3700, 5200 and so on.
        // The longer gaps give the window time to settle before a picture.
        delay += step.afterMs;
        QTimer::singleShot(delay, &app, step.run);
    }
    return QApplication::exec();
}
