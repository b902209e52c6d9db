// Times a start of the program over a store of five years of work-times: from process start to
// the first paint of the main window (shown at once here, as without a tray host).
// Usage: StartupBench <path of vorlo> [work-times]

#include "BenchHistory.h"
#include "model/TimelineMO.h"
#include "model/VorloModel.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/Clock.h"
#include "store/CoreDataController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeSettings(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto xml = PropertyList::toXml(QVariantMap{{QStringLiteral("showWelcomeScreen"), false}});
    QFile file(path);
    return xml && file.open(QIODevice::WriteOnly) && file.write(xml.value()) == xml.value().size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: StartupBench <vorlo> [work-times]\n");
        return 2;
    }
    const QString vorlo = QString::fromLocal8Bit(argv[1]);
    const int total = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200000;

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));
    {
        CoreDataController::setSharedCoreDataController(
            std::make_unique<CoreDataController>(data + QStringLiteral("/Vorlo"), &VorloModel::create));
        ManagedObjectContext *context = CoreDataController::sharedCoreDataController()->mainQueueContext();
        if (!context)
            return 1;
        const QStringList timelines = BenchHistory::makeTimelines(context);
        BenchHistory::addHistory(context, timelines, 0, total, total, Clock::now());
        CoreDataController::setSharedCoreDataController(nullptr);
    }
    if (!writeSettings(config + QStringLiteral("/Vorlo/Vorlo.plist")))
        return 1;

    for (int run = 1; run <= 3; ++run) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VORLO_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(vorlo, {});
        qint64 requested = -1;
        qint64 painted = -1;
        QByteArray output;
        while (painted < 0 && timer.elapsed() < 20000) {
            if (!process.waitForReadyRead(50) && process.state() == QProcess::NotRunning)
                break;
            output += process.readAll();
            if (requested < 0 && output.contains("window requested"))
                requested = timer.elapsed();
            if (output.contains("first paint"))
                painted = timer.elapsed();
        }
        process.terminate();
        process.waitForFinished(10000);
        if (painted < 0) {
            std::fprintf(stderr, "no first paint seen:\n%s\n", output.constData());
            return 1;
        }
        // The window opens after its two opening animation groups have run, as it slides the
        // list in; the launch itself is the time to the request.
        std::printf("start %d with %d work-times: window requested after %lld ms, first paint after %lld ms\n", run,
                    total, requested, painted);
        std::fflush(stdout);
    }
    return 0;
}
