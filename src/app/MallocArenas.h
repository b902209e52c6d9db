#pragma once

#include <QObject>

// The malloc arenas of the process (glibc's allocator). While the first window is built, every
// thread that allocates gets an arena of its own: the folder readers of a large calendar would
// otherwise share the main thread's and make it wait on its lock under malloc and free. Once the
// window is on screen (or after StartSeconds if none is shown), threads made later share the
// arenas there are, no more than Shared being made, so that the re-reads after outside changes do
// not each leave pages in another arena. A value the user set in MALLOC_ARENA_MAX wins.
class MallocArenas : public QObject {
    Q_OBJECT

public:
    static constexpr int Shared = 2;
    static constexpr double StartSeconds = 10.0;

    // Before any thread is made: lets each thread of the start have an arena of its own.
    static void beforeThreads();

    // Watches the application's windows until one is first exposed, then limits the arenas in a
    // deferred call.
    explicit MallocArenas(QObject *parent = nullptr);
    ~MallocArenas() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limit();
    bool m_watching = false;
};
