#include "app/MallocArenas.h"

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <climits>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define VORLO_MALLOC_ARENAS 1
#endif

namespace {
const QString LimitOperation = QStringLiteral("limitMallocArenas");

#ifdef VORLO_MALLOC_ARENAS
bool userSetArenas()
{
    return qEnvironmentVariableIsSet("MALLOC_ARENA_MAX");
}
#endif
} // namespace

void MallocArenas::beforeThreads()
{
#ifdef VORLO_MALLOC_ARENAS
    // The allocator fixes its limit the first time a thread finds more arenas than this test
    // number, from the processor count; set this high, no limit is fixed until limit() sets one.
    if (!userSetArenas())
        ::mallopt(M_ARENA_TEST, INT_MAX);
#endif
}

MallocArenas::MallocArenas(QObject *parent)
    : QObject(parent)
{
#ifdef VORLO_MALLOC_ARENAS
    if (userSetArenas())
        return;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_watching = true;
    }
    // Started without a window (to the tray alone): the start's threads have their arenas by then.
    Scheduler::shared()->arm(this, LimitOperation, {}, StartSeconds, [this] { limit(); });
#endif
}

MallocArenas::~MallocArenas()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void MallocArenas::limit()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
    Scheduler::shared()->cancelAll(this);
#ifdef VORLO_MALLOC_ARENAS
    ::mallopt(M_ARENA_MAX, Shared);
#endif
}

bool MallocArenas::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && m_watching) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            m_watching = false;
            QCoreApplication::instance()->removeEventFilter(this);
            // After this exposure has been painted.
            Scheduler::shared()->rearm(this, LimitOperation, {}, 0, [this] { limit(); });
        }
    }
    return QObject::eventFilter(watched, event);
}
