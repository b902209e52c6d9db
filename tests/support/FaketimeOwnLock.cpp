// Preloaded beside libfaketime by the test scripts (scripts/test, tests/e2e/lib.sh).
//
// libfaketime takes a semaphore around every stat() and fstat(), named in FAKETIME_SHARED and
// shared by a process with all it starts. A process killed while it holds it (a script the
// program stops at its time limit or at quit, the program under kill -9) never gives it back,
// and every other process of the family then waits for good at its next stat(). This hands
// libfaketime a lock of the process's own in place of the shared one: the threads of one process
// still take turns, and a killed process takes only its own lock with it. The named semaphore is
// still opened, closed and removed as libfaketime asks, so its files come and go as before; and
// the offset of the faked clock is not in the shared memory (the scripts pass it in FAKETIME).

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdarg>
#include <cstring>
#include <utility>

namespace {

constexpr char FaketimeLockPrefix[] = "/faketime_sem_";

sem_t ownLock;
pthread_once_t ownLockOnce = PTHREAD_ONCE_INIT;
// The named semaphore libfaketime opened, which ownLock stands in for.
sem_t *namedLock = SEM_FAILED;

bool isFaketimeLock(const char *name)
{
    return name && std::strncmp(name, FaketimeLockPrefix, sizeof FaketimeLockPrefix - 1) == 0;
}

void resetOwnLock()
{
    // In a forked child only the forking thread lives on, and it holds no lock.
    sem_init(&ownLock, 0, 1);
}

void makeOwnLock()
{
    resetOwnLock();
    pthread_atfork(nullptr, nullptr, resetOwnLock);
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

sem_t *sem_open(const char *name, int flags, ...)
{
    using Open = sem_t *(*)(const char *, int, ...);
    static const Open realOpen = next<Open>("sem_open");
    if (!realOpen)
        return SEM_FAILED;
    sem_t *opened = SEM_FAILED;
    if ((flags & O_CREAT) == 0) {
        opened = realOpen(name, flags);
    } else {
        va_list arguments;
        va_start(arguments, flags);
        const auto mode = mode_t(va_arg(arguments, unsigned));
        const unsigned value = va_arg(arguments, unsigned);
        va_end(arguments);
        opened = realOpen(name, flags, mode, value);
    }
    if (opened == SEM_FAILED || !isFaketimeLock(name) || namedLock != SEM_FAILED)
        return opened;
    pthread_once(&ownLockOnce, makeOwnLock);
    namedLock = opened;
    return &ownLock;
}

int sem_close(sem_t *semaphore)
{
    using Close = int (*)(sem_t *);
    static const Close realClose = next<Close>("sem_close");
    if (!realClose)
        return -1;
    if (semaphore == &ownLock)
        return realClose(std::exchange(namedLock, SEM_FAILED));
    return realClose(semaphore);
}

} // extern "C"
