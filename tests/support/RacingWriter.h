#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// Another program that rewrites a file through a rename of its own the moment a reader has read
// it: armed, it waits until some reader closes the file after reading, then reads the file,
// changes it and puts the change in place, once. It stands for a sync tool that rewrites a
// calendar's files while the program commits into them.
class RacingWriter {
public:
    RacingWriter(const QString &path, std::function<QByteArray(const QByteArray &)> change)
        : m_path(path)
        , m_change(std::move(change))
    {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_watch = ::inotify_add_watch(
            m_inotify, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_CLOSE_NOWRITE);
        m_thread = std::thread([this] { run(); });
    }
    ~RacingWriter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_inotify);
    }
    RacingWriter(const RacingWriter &) = delete;
    RacingWriter &operator=(const RacingWriter &) = delete;

    bool watching() const { return m_watch >= 0; }
    void arm() { m_armed = true; }
    // The rewrites it has put in place.
    int writes() const { return m_writes; }

private:
    void run()
    {
        const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
        alignas(inotify_event) char buffer[4096];
        while (!m_stop) {
            pollfd ready { m_inotify, POLLIN, 0 };
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            bool closed = false;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                closed = closed || (event->len > 0 && name == event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
            if (closed && m_armed.exchange(false))
                rewrite();
        }
    }

    void rewrite()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray changed = m_change(file.readAll());
        file.close();
        const QString temporary = m_path + QStringLiteral(".racing");
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(changed) != changed.size())
            return;
        out.close();
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) == 0)
            ++m_writes;
    }

    const QString m_path;
    const std::function<QByteArray(const QByteArray &)> m_change;
    int m_inotify = -1;
    int m_watch = -1;
    std::atomic_bool m_armed { false };
    std::atomic_bool m_stop { false };
    std::atomic_int m_writes { 0 };
    std::thread m_thread;
};
