#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QtGlobal>

#include <algorithm>

// Times what the calling thread takes, less the time it stood ready while the processors were
// busy with other programs: on a loaded machine a thread can wait hundreds of milliseconds for a
// processor, which says nothing about the code under test. Time the thread spends blocked (on a
// lock, a file, a worker) still counts. Read it on the thread that started it. Where the kernel
// does not report the wait (no /proc/thread-self/schedstat), it is plain wall-clock time.
class ThreadTimer {
public:
    ThreadTimer() { start(); }

    void start()
    {
        m_wall.start();
        m_waited = waitedNanoseconds();
    }
    qint64 elapsed() const
    {
        const qint64 waited = (waitedNanoseconds() - m_waited) / 1000000;
        return std::max<qint64>(0, m_wall.elapsed() - waited);
    }
    qint64 restart()
    {
        const qint64 took = elapsed();
        start();
        return took;
    }

private:
    // The second field: nanoseconds this thread has waited on a run queue.
    static qint64 waitedNanoseconds()
    {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
    }

    QElapsedTimer m_wall;
    qint64 m_waited = 0;
};
