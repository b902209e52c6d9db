#include "platform/PropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {
// Signals the process only while it runs: a pid of 0 would signal this whole process group,
// the test runner included.
void signalProcess(const QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(pid_t(pid), signal);
}

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Vorlo/Vorlo.plist"_qs;
}

QVariantMap readSettings()
{
    QFile file(settingsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto parsed = PropertyList::fromData(file.readAll());
    return parsed ? parsed.value().toMap() : QVariantMap();
}

// The program's notices, and the line that tells its launch has finished.
void addLaunchNotices(QProcessEnvironment &env)
{
    env.insert(u"QT_LOGGING_RULES"_qs, u"vorlo.*.info=true;vorlo.app.debug=true"_qs);
}

// Reads the program's output into `output` until it holds `text`; false when the program ends
// or a minute passes first. The minute is only a bound for a program that hangs.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text)
{
    QDeadlineTimer deadline(60000);
    output += process.readAll();
    while (!output.contains(text) && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        output += process.readAll();
    }
    return output.contains(text);
}

bool waitForLaunch(QProcess &process, QByteArray &output)
{
    return process.waitForStarted(30000) && waitForOutput(process, output, "launched");
}

// Starts vorlo without a display and waits until it has launched (its store open).
bool startVorlo(QProcess &process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    addLaunchNotices(env);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VORLO_BINARY), {});
    QByteArray output;
    return waitForLaunch(process, output);
}
} // namespace

// Runs the real program on a private session bus.
class ApplicationProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsRunTheNormalQuitPath_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalsRunTheNormalQuitPath()
    {
        QFETCH(int, signal);
        QProcess vorlo;
        QVERIFY(startVorlo(vorlo));
        // The running engine marks the termination invalid; the settings are written shortly after.
        QTRY_COMPARE_WITH_TIMEOUT(readSettings().value(u"valideTermination"_qs, true).toBool(), false, 5000);
        signalProcess(vorlo, signal);
        const bool finished = vorlo.waitForFinished(30000);
        QVERIFY2(finished, vorlo.readAll().constData());
        QCOMPARE(vorlo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vorlo.exitCode(), 0);
        QCOMPARE(readSettings().value(u"valideTermination"_qs).toBool(), true);
    }

    void secondStartShowsTheRunningInstance()
    {
        QProcess first;
        QVERIFY(startVorlo(first));
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VORLO_BINARY), {});
        QVERIFY(second.waitForFinished(30000));
        // Refused, and says so: the start did not happen.
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(second.readAll().contains("already running"), "the second start must hand over");
        QCOMPARE(first.state(), QProcess::Running);

        // Another data folder is another instance, even on the same session bus.
        QTemporaryDir otherHome;
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        env.insert(u"XDG_DATA_HOME"_qs, otherHome.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, otherHome.filePath(u"config"_qs));
        addLaunchNotices(env);
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(VORLO_BINARY), {});
        QByteArray otherOutput;
        QVERIFY2(waitForLaunch(other, otherOutput), otherOutput.constData());
        QVERIFY(QFile::exists(otherHome.filePath(u"data/Vorlo/Vorlo.storedata"_qs)));
        QCOMPARE(other.state(), QProcess::Running);
        signalProcess(other, SIGTERM);
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);

        signalProcess(first, SIGTERM);
        QVERIFY(first.waitForFinished(30000));
    }

    // A plain file where the application folder belongs: the store's own error, no lock error.
    void fileInPlaceOfTheFolderIsPresented()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Vorlo"_qs;
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).path());
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QProcess vorlo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        addLaunchNotices(env);
        vorlo.setProcessEnvironment(env);
        vorlo.setProcessChannelMode(QProcess::MergedChannels);
        vorlo.start(QStringLiteral(VORLO_BINARY), {});
        QByteArray output;
        // It finishes launching without records, runs on, and quits normally.
        QVERIFY2(waitForLaunch(vorlo, output), output.constData());
        QVERIFY2(vorlo.state() == QProcess::Running, "it ended by itself");
        signalProcess(vorlo, SIGTERM);
        QVERIFY(vorlo.waitForFinished(30000));
        QCOMPARE(vorlo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vorlo.exitCode(), 0);
        output += vorlo.readAll();
        const QByteArray expected = QByteArray("Expected a folder to store application data, found a file (")
            + QFile::encodeName(folder) + ").";
        QVERIFY2(output.contains(expected), output.constData());
        QVERIFY2(!output.contains("another Vorlo"), output.constData());
        QVERIFY(QFileInfo(folder).isFile()); // left as it was
        QFile::remove(folder);
    }

    void startsWithoutDisplayBusOrTray()
    {
        QProcess vorlo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_qs);
        env.remove(u"WAYLAND_DISPLAY"_qs);
        env.remove(u"QT_QPA_PLATFORM"_qs);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path=/nonexistent/bus"_qs);
        addLaunchNotices(env);
        vorlo.setProcessEnvironment(env);
        vorlo.setProcessChannelMode(QProcess::MergedChannels);
        vorlo.start(QStringLiteral(VORLO_BINARY), {});
        QByteArray output;
        QVERIFY2(waitForLaunch(vorlo, output), output.constData());
        QCOMPARE(vorlo.state(), QProcess::Running);
        signalProcess(vorlo, SIGTERM);
        QVERIFY(vorlo.waitForFinished(30000));
        output += vorlo.readAll();
        QVERIFY2(output.contains("no display server"), output.constData());
        QVERIFY2(output.contains("no session bus"), output.constData());
        QCOMPARE(vorlo.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ApplicationProcessTest)
#include "ApplicationProcessTest.moc"
