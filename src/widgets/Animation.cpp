/*
 * Runs property and custom value animations on the application's own clock and scheduler. The
 * public functions build a Running record and hand it to a single Animator, which keeps the list
 * and one repeating frame timer for all of them. A target and a key together identify an
 * animation, and starting another with the same pair cancels the first. Animations end through
 * finishUp, which applies end values if they finished and then calls the completions. All of this
 * happens synchronously on the calling thread, so completions can run inside start, stop and
 * finish.
 */
#include "widgets/Animation.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"
#include "widgets/WidgetsLog.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <vector>

namespace {

const QString kFrameOperation = QStringLiteral("animationFrame");
const QString kEndNowOperation = QStringLiteral("animationEndNow");

QEasingCurve curveFor(Easing easing)
{
    // The curve starts at (0, 0) implicitly and ends at (1, 1); only the two control points differ
    // between the easings.
    auto bezier = [](QPointF c1, QPointF c2) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
        return curve;
    };
    switch (easing) {
    case Easing::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case Easing::EaseIn:
        return bezier(QPointF(0.42, 0), QPointF(1, 1));
    case Easing::EaseOut:
        return bezier(QPointF(0, 0), QPointF(0.58, 1));
    case Easing::EaseInEaseOut:
        return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
    }
    // Reached only by a value outside the enumerators.
    return QEasingCurve(QEasingCurve::Linear);
}

struct Running {
    // Used for comparison only. It still identifies the target once the QPointer below has been
    // cleared.
    const QObject *targetKey = nullptr;
    QString key;
    QByteArray property; // empty for a custom value
    QPointer<QObject> target;
    QPointer<QObject> context;
    // Tells a context that has died, which silences the completion, from one that was never given,
    // which does not.
    bool hasContext = false;
    Animation::Step step;
    Animation::Completion completion;
    QVariant endValue;
    // Interpolates between the start and end values; never started, only seeked, so that the
    // shared clock and not Qt's animation timer decides the time.
    std::unique_ptr<QVariantAnimation> curve;
    qint64 startMs = 0;
    qint64 durationMs = 0;
    QMetaObject::Connection destroyedConnection;
};

// Keeps the running animations and their one frame timer.
class Animator : public QObject {
public:
    // Made on first use and taken down with the application object, not at exit.
    static Animator *instance()
    {
        // The pointer clears itself when the application object deletes the animator, so a later
        // application object gets a new one.
        static QPointer<Animator> animator;
        if (!animator)
            animator = new Animator(QCoreApplication::instance());
        return animator;
    }

    explicit Animator(QObject *parent)
        : QObject(parent)
    {
    }

    void start(std::unique_ptr<Running> running)
    {
        // The replaced animation leaves its value where the last frame put it, and its completion
        // hears Cancelled before the new one is in the list.
        endMatching([&](const Running &r) { return r.targetKey == running->targetKey && r.key == running->key; },
            AnimationEnd::Cancelled);
        Running *r = running.get();
        r->destroyedConnection = connect(r->target.data(), &QObject::destroyed, this,
            [this, targetKey = r->targetKey] { handleTargetDestroyed(targetKey); });
        const bool atOnce = r->durationMs == 0;
        m_running.push_back(std::move(running));
        ensureFrames();
        // One with no duration ends on the next pass of the event loop, not a frame later: the
        // window's opening groups run so before it shows.
        if (atOnce && !Scheduler::shared()->isArmed(this, kEndNowOperation))
            Scheduler::shared()->arm(this, kEndNowOperation, {}, 0, [this] { handleFrame(); });
        noteMotion();
    }

    bool contains(const QObject *target, const QString *key) const
    {
        // Only addresses are compared, so the target is not touched and may already be in
        // destruction.
        return std::any_of(m_running.begin(), m_running.end(),
            [&](const std::unique_ptr<Running> &r) { return r->targetKey == target && (!key || r->key == *key); });
    }

    template <typename Match> void endMatching(Match match, AnimationEnd end)
    {
        // Matches are moved out first and completed after the loop, because a completion may
        // change m_running and would upset the iteration.
        std::vector<std::unique_ptr<Running>> ended;
        for (auto it = m_running.begin(); it != m_running.end();) {
            if (match(**it)) {
                ended.push_back(std::move(*it));
                it = m_running.erase(it);
            } else {
                ++it;
            }
        }
        finishUp(ended, end);
        noteMotion();
    }

private:
    // Tells when the views start moving and when the last animation (with any that its
    // completion started) has ended.
    void noteMotion()
    {
        const bool moving = !m_running.empty();
        if (moving != m_moving) {
            m_moving = moving;
            qCDebug(lcAnimation) << (moving ? "moving" : "still");
        }
    }

    void ensureFrames()
    {
        // The shared scheduler may have been replaced (tests install one each), so ask it.
        Scheduler *scheduler = Scheduler::shared();
        if (!m_running.empty() && !scheduler->isArmed(this, kFrameOperation))
            scheduler->startRepeating(this, kFrameOperation, {}, Animation::frameInterval, [this] { handleFrame(); });
    }

    void handleFrame()
    {
        // Read once, so that all animations in this pass are placed at the same moment and stay in
        // step.
        const qint64 now = Clock::shared()->monotonicMilliseconds();
        std::vector<std::unique_ptr<Running>> ended;
        std::vector<std::pair<const Running *, QVariant>> frames;
        for (auto it = m_running.begin(); it != m_running.end();) {
            Running &r = **it;
            // Clamped at zero in case the clock reads earlier than the start, as it may after
            // being replaced.
            const qint64 elapsed = std::max<qint64>(0, now - r.startMs);
            // With a start at 1000 and a duration of 250, a frame at 1016 seeks to 16, while one
            // at 1250 or later ends the animation; its end value is then set by finishUp, not
            // taken from the curve.
            if (elapsed >= r.durationMs) {
                ended.push_back(std::move(*it));
                it = m_running.erase(it);
            } else {
                r.curve->setCurrentTime(int(elapsed));
                // Values are gathered before any is applied, since setValue calls out to code that
                // may alter the list being walked here.
                frames.emplace_back(&r, r.curve->currentValue());
                ++it;
            }
        }
        // A step may end other animations (by destroying their targets, say); skip those.
        for (auto &[running, value] : frames) {
            // The stored pointer may dangle by now, so it is looked up by address and used only
            // through the list entry found.
            auto it = std::find_if(m_running.begin(), m_running.end(),
                [running = running](const std::unique_ptr<Running> &r) { return r.get() == running; });
            if (it != m_running.end())
                setValue(**it, value);
        }
        if (m_running.empty())
            Scheduler::shared()->cancel(this, kFrameOperation);
        finishUp(ended, AnimationEnd::Finished);
        noteMotion();
    }

    void handleTargetDestroyed(const QObject *targetKey)
    {
        // A widget tells of its destruction while its QPointers still answer it, so a context
        // that is the target itself is taken as gone here.
        for (auto &r : m_running) {
            if (r->targetKey == targetKey && r->hasContext && r->context.data() == targetKey)
                r->context = nullptr;
        }
        // Cancelled rather than Finished, so no end value is written to an object that is going
        // away.
        endMatching([&](const Running &r) { return r.targetKey == targetKey; }, AnimationEnd::Cancelled);
    }

    static void setValue(Running &r, const QVariant &value)
    {
        if (!r.target)
            return;
        // A property name takes precedence; custom values have none and go to their step function.
        if (!r.property.isEmpty())
            r.target->setProperty(r.property.constData(), value);
        else if (r.step)
            r.step(value);
    }

    // Every ended animation leaves the list before any completion runs, so a completion may
    // start, stop or finish animations, or destroy objects, freely.
    void finishUp(std::vector<std::unique_ptr<Running>> &ended, AnimationEnd end)
    {
        // These records have left the list, so the target's destruction no longer concerns the
        // animator.
        for (auto &r : ended)
            disconnect(r->destroyedConnection);
        if (end == AnimationEnd::Finished) {
            // All end values are in place before the first completion, so a completion sees its
            // fellow animations at their final state too.
            for (auto &r : ended)
                setValue(*r, r->endValue);
        }
        for (auto &r : ended) {
            if (r->hasContext && !r->context)
                continue;
            // Moved out of the record before the call, so it runs at most once.
            if (Animation::Completion completion = std::move(r->completion))
                completion(end);
        }
    }

    std::list<std::unique_ptr<Running>> m_running;
    bool m_moving = false;
};

std::unique_ptr<Running> makeRunning(QObject *target, const QString &key, const QVariant &startValue,
    const QVariant &endValue, double durationSeconds, Easing easing, Animation::Completion completion, QObject *context)
{
    auto r = std::make_unique<Running>();
    r->targetKey = target;
    r->key = key;
    r->target = target;
    r->context = context;
    r->hasContext = context != nullptr;
    r->completion = std::move(completion);
    r->startMs = Clock::shared()->monotonicMilliseconds();
    // Negative, infinite and NaN durations count as zero, as do those that round to it: 0.25 gives
    // 250 ms, 0.0004 gives 0.
    r->durationMs
        = std::isfinite(durationSeconds) && durationSeconds > 0 ? qint64(std::llround(durationSeconds * 1000)) : 0;

    QVariant end = endValue;
    // Interpolation needs both ends in one type. An int 1 given for a double property becomes 1.0,
    // where mixed types would leave the curve without usable values.
    if (startValue.isValid() && end.isValid() && end.metaType() != startValue.metaType())
        end.convert(startValue.metaType());
    r->endValue = end;
    r->curve = std::make_unique<QVariantAnimation>();
    // The minimum of 1 only keeps the curve valid: with durationMs at 0, handleFrame ends the
    // animation before it would seek.
    r->curve->setDuration(int(std::max<qint64>(1, r->durationMs)));
    r->curve->setEasingCurve(curveFor(easing));
    if (startValue.isValid() && end.isValid()) {
        r->curve->setStartValue(startValue);
        r->curve->setEndValue(end);
    } else {
        // Nothing to interpolate: the value stays until the end value is set.
        r->curve->setStartValue(startValue.isValid() ? startValue : end);
        r->curve->setEndValue(startValue.isValid() ? startValue : end);
    }
    return r;
}

} // namespace

void Animation::animateProperty(QObject *target, const char *property, const QVariant &endValue, double durationSeconds,
    Easing easing, Completion completion, QObject *context)
{
    Q_ASSERT(target && property);
    // Starting from the present value lets a new animation take over midway from a running one
    // without a jump.
    const QVariant startValue = target->property(property);
    if (!startValue.isValid())
        qCWarning(lcWidgets) << "animating unknown property" << property << "of" << target->metaObject()->className();
    // The property name doubles as the key, so stop, finish and isAnimating find the animation by
    // it, and a custom value under the same key would replace it.
    auto r = makeRunning(target, QString::fromLatin1(property), startValue, endValue, durationSeconds, easing,
        std::move(completion), context);
    r->property = property;
    Animator::instance()->start(std::move(r));
}

void Animation::animateValue(QObject *target, const QString &key, const QVariant &startValue, const QVariant &endValue,
    double durationSeconds, Easing easing, Step step, Completion completion, QObject *context)
{
    Q_ASSERT(target);
    auto r = makeRunning(target, key, startValue, endValue, durationSeconds, easing, std::move(completion), context);
    // The step must be in place before start(), which may arm the first pass; with the property
    // left empty, setValue calls it.
    r->step = std::move(step);
    Animator::instance()->start(std::move(r));
}

bool Animation::isAnimating(const QObject *target)
{
    return Animator::instance()->contains(target, nullptr);
}

bool Animation::isAnimating(const QObject *target, const QString &key)
{
    return Animator::instance()->contains(target, &key);
}

void Animation::stop(const QObject *target, const QString &key)
{
    // Leaves the value as it stands and reports Cancelled to the completion before returning; with
    // no match nothing happens.
    Animator::instance()->endMatching(
        [&](const Running &r) { return r.targetKey == target && r.key == key; }, AnimationEnd::Cancelled);
}

void Animation::stopAll(const QObject *target)
{
    Animator::instance()->endMatching([&](const Running &r) { return r.targetKey == target; }, AnimationEnd::Cancelled);
}

void Animation::finish(const QObject *target, const QString &key)
{
    // Jumps to the end value at once, then reports Finished, without waiting for a frame.
    Animator::instance()->endMatching(
        [&](const Running &r) { return r.targetKey == target && r.key == key; }, AnimationEnd::Finished);
}

void Animation::finishAll(const QObject *target)
{
    // Sets the end values of all the target's animations first and calls their completions
    // afterwards.
    Animator::instance()->endMatching([&](const Running &r) { return r.targetKey == target; }, AnimationEnd::Finished);
}
