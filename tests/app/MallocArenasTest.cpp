#include "app/MallocArenas.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define VORLO_MALLOC_ARENAS 1
#endif

namespace {
// The arenas the allocator has, as it reports them.
int arenas()
{
#ifdef VORLO_MALLOC_ARENAS
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = ::open_memstream(&text, &size);
    if (!stream)
        return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const int count = int(QByteArray(text, qsizetype(size)).count("<heap nr="));
    std::free(text);
    return count;
#else
    return -1;
#endif
}

// Threads that each allocate, as the start's readers do, and live on (keeping their arenas out of
// the allocator's free list) until these go.
class AllocatingThreads {
public:
    explicit AllocatingThreads(int count)
        : m_allocated(count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                std::vector<char> block(64 * 1024);
                block[0] = 1;
                m_allocated.count_down();
                m_release.wait();
            });
        }
        m_allocated.wait();
    }
    ~AllocatingThreads()
    {
        m_release.count_down();
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::latch m_allocated;
    std::latch m_release { 1 };
    std::vector<std::thread> m_threads;
};
} // namespace

class MallocArenasTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The threads of the start allocate in arenas of their own, none waiting on the main
    // thread's; once the first window is on screen, threads made later share those there are.
    void threadsOfTheStartHaveArenasOfTheirOwn()
    {
#ifndef VORLO_MALLOC_ARENAS
        QSKIP("only glibc's allocator has arenas");
#endif
        if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
            QSKIP("MALLOC_ARENA_MAX is set");
        TestEnvironment environment;
        MallocArenas limiter;
        const int before = arenas();
        QVERIFY(before >= 1);
        const AllocatingThreads start(4);
        QCOMPARE(arenas(), before + 4);

        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        environment.advance(0);
        const AllocatingThreads later(4);
        QCOMPARE(arenas(), before + 4);
    }
};

int main(int argc, char **argv)
{
    // As the program's main does, before any thread.
    MallocArenas::beforeThreads();
    QGuiApplication app(argc, argv);
    MallocArenasTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MallocArenasTest.moc"
