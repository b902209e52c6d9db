#include "app/Application.h"
#include "app/ApplicationStyle.h"
#include "platform/NumericLocale.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Application::choosePlatform();
    QApplication qtApp(argc, argv);
    QApplication::setStyle(new ApplicationStyle);
    NumericLocale::useFileNotation();
    QCoreApplication::setApplicationName(QStringLiteral("Vorlo"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry an install puts in place; the windows get their icon once the first is
    // on screen (WindowIcon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorlo.Vorlo"));

    Application application;
    if (!application.claimInstance())
        return application.exitCode();
    application.launch();
    const int status = QApplication::exec();
    return status != 0 ? status : application.exitCode();
}
