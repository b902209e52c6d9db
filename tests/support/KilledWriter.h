#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <optional>

// Runs this test program again with `arguments` as a writer that prints a line at each save it
// commits, lets it print `lines` lines, then kills it (SIGKILL) somewhere inside a later save.
// Answers all it printed, or nothing when it did not start, stopped early or outlived the kill.
inline std::optional<QByteArray> killedWriterOutput(const QStringList &arguments, int lines)
{
    QProcess writer;
    writer.setProgram(QCoreApplication::applicationFilePath());
    writer.setArguments(arguments);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start();
    if (!writer.waitForStarted())
        return std::nullopt;
    QByteArray output;
    while (output.count('\n') < lines) {
        if (writer.state() != QProcess::Running && writer.bytesAvailable() == 0)
            return std::nullopt;
        writer.waitForReadyRead(5000);
        output += writer.readAllStandardOutput();
    }
    QThread::usleep(QRandomGenerator::global()->bounded(0, 20000)); // somewhere inside a later save
    writer.kill();
    if (!writer.waitForFinished(5000))
        return std::nullopt;
    return output + writer.readAllStandardOutput();
}
