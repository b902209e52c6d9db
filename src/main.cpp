#include "app/Application.h"
#include "platform/NumericLocale.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    Application::choosePlatform();
    QApplication qtApp(argc, argv);
    NumericLocale::useFileNotation();
    QCoreApplication::setApplicationName(QStringLiteral("Vorlo"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop entry and the icon an install puts in place; the built-in icon where none is.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorlo.Vorlo"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vorlo.Vorlo"), QIcon(QStringLiteral(":/app/vorloIcon.svg"))));

    Application application;
    if (!application.claimInstance())
        return application.exitCode();
    application.launch();
    const int status = QApplication::exec();
    return status != 0 ? status : application.exitCode();
}
