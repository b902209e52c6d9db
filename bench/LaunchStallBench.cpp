// The main thread's longest wait in the first 5 s after the program's start, over a store of
// work-times, against 100 ms: the jobs the start leaves for later (the date strip's lists, the
// first counting, the menus) run on the main thread then, while the user already sees the window.
// A wait is the longest answer to a call on the session bus that the main thread answers, one
// call after the other; each start is also checked to have made its date-strip lists.
// Usage: LaunchStallBench <path of vorlo> [work-times] [starts]
// Run it on a display and session bus of its own: tests/support/desktop-run-with-desktop --display -- LaunchStallBench
// ...

#include "BenchHistory.h"
#include "platform/Clock.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 WaitLimit = 100;
constexpr qint64 Watched = 5000;

struct Start {
    qint64 longest = -1; // ms; -1 when the program never answered
    qint64 at = -1; // ms from the start to the question answered last
    bool listsMade = false;
};

// One start: the longest answer of the main thread after its first one (which waits for the end
// of the start) up to `Watched` ms after the process began.
Start watchStart(const QString &vorlo, const QString &base)
{
    const QString log = QDir(base).filePath(QStringLiteral("vorlo.log"));
    QFile::remove(log);
    QProcess process;
    // Into a file: a pipe not read while the bench waits for an answer would stop the program.
    process.setStandardErrorFile(log);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(base).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(base).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorlo.app.debug=true"));
    process.setProcessEnvironment(env);

    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.vorlo.Vorlo"),
        QStringLiteral("/org/vorlo/Vorlo"), QStringLiteral("org.vorlo.Vorlo"), QStringLiteral("BenchPing"));
    Start start;
    QElapsedTimer sinceStart;
    sinceStart.start();
    process.start(vorlo, {});
    bool first = true;
    while (sinceStart.elapsed() < Watched && process.state() != QProcess::NotRunning) {
        QElapsedTimer answer;
        answer.start();
        const QDBusMessage reply = bus.call(question, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown") {
            QThread::msleep(5); // not on the bus yet
            continue;
        }
        // The first answer waits for the rest of the start, which the start-up rows time.
        if (!first && answer.elapsed() > start.longest) {
            start.longest = answer.elapsed();
            start.at = sinceStart.elapsed() - start.longest;
        }
        if (first)
            start.longest = 0;
        first = false;
        QThread::msleep(5);
    }
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    QFile output(log);
    start.listsMade = output.open(QIODevice::ReadOnly) && output.readAll().contains("selector lists made");
    return start;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchHistory::SharedTearDown tearDown;
    if (argc < 2) {
        std::fprintf(stderr, "usage: LaunchStallBench <vorlo> [work-times] [starts]\n");
        return 2;
    }
    const QString vorlo = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int starts = std::max(1, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5);
    QTemporaryDir dir;
    if (!dir.isValid() || !BenchHistory::prepareProgramFolders(dir.path(), count))
        return 1;
    // A first start not counted: it checks the new store (no clean close of it is known yet) and
    // brings the files into the page cache.
    watchStart(vorlo, dir.path());
    std::vector<qint64> longest;
    for (int i = 0; i < starts; ++i) {
        const Start start = watchStart(vorlo, dir.path());
        if (start.longest < 0 || !start.listsMade) {
            std::fprintf(stderr, "LaunchStallBench: start %d %s\n", i + 1,
                start.longest < 0 ? "never answered on the bus" : "made no date-strip lists within 5 s");
            return 1;
        }
        longest.push_back(start.longest);
        std::fprintf(stderr, "LaunchStallBench: start %d waited %lld ms at %lld ms\n", i + 1,
            static_cast<long long>(start.longest), static_cast<long long>(start.at));
    }
    std::sort(longest.begin(), longest.end());
    const qint64 median = longest[longest.size() / 2];
    std::printf("| longest main-thread wait, first 5 s after the start, %d work-times (%d starts) | median %lld ms "
                "(min %lld, max %lld) | %lld ms | ×%.2f (at most ×1.0)%s |\n",
        count, starts, static_cast<long long>(median), static_cast<long long>(longest.front()),
        static_cast<long long>(longest.back()), static_cast<long long>(WaitLimit), double(longest.back()) / WaitLimit,
        longest.back() <= WaitLimit ? "" : " OVER");
    return 0;
}
