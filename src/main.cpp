#include "app/Application.h"
#include "app/ApplicationStyle.h"
#include "app/MallocArenas.h"
#include "platform/NumericLocale.h"

#include <QApplication>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // The threads of the start each get a malloc arena of its own, and those made once the window
    // is up share them (MallocArenas). (Not under the address sanitizer: its allocator stands in
    // for glibc's.)
    MallocArenas::beforeThreads();
    // Blocks from 128 KiB up get mappings of their own, given back as they are freed. Left to
    // itself, malloc raises that bound to the largest block freed so far (a large calendar's
    // list of items, a file's bytes: tens of megabytes) and the bound for giving back an arena's
    // top with it: then every re-read's large blocks land in the arenas, and what a worker's
    // arena frees at its top stays resident, for malloc_trim gives back only the main arena's.
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
