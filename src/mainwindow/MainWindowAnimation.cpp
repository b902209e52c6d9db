#include "mainwindow/MainWindowAnimation.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QPointer>

#include <algorithm>

#include <memory>

namespace {
constexpr double kFrame = 1.0 / 60.0;

// One running animation; it owns itself until its completion has run.
class Run : public QObject {
public:
    Run(QObject *owner, double seconds, QEasingCurve::Type easing, std::function<void(double)> step,
        std::function<void()> completion)
        : m_owner(owner)
        , m_seconds(seconds)
        , m_curve(easing)
        , m_step(std::move(step))
        , m_completion(std::move(completion))
        , m_start((Clock::shared()->monotonicMilliseconds() / 1000.0))
    {
        if (owner)
            connect(owner, &QObject::destroyed, this, [this] { finish(); });
    }

    void start()
    {
        if (m_seconds <= 0) {
            frame(1.0);
            return;
        }
        Scheduler::shared()->startRepeating(this, QStringLiteral("frame"), {}, kFrame,
            [this] { frame(((Clock::shared()->monotonicMilliseconds() / 1000.0) - m_start) / m_seconds); });
    }

private:
    void frame(double t)
    {
        const double progress = std::clamp(t, 0.0, 1.0);
        if (m_owner && m_step)
            m_step(m_curve.valueForProgress(progress));
        if (progress >= 1.0)
            finish();
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Scheduler::shared()->cancelAll(this);
        std::function<void()> completion = std::move(m_completion);
        deleteLater();
        if (completion)
            completion();
    }

    QPointer<QObject> m_owner;
    double m_seconds;
    QEasingCurve m_curve;
    std::function<void(double)> m_step;
    std::function<void()> m_completion;
    double m_start;
    bool m_finished = false;
};
} // namespace

void MainWindowAnimation::run(QObject *owner, double seconds, QEasingCurve::Type easing,
    std::function<void(double)> step, std::function<void()> completion)
{
    (new Run(owner, seconds, easing, std::move(step), std::move(completion)))->start();
}
