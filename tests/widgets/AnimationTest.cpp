/*
 * Steps animations through a test clock and checks values, completions and clean-up at chosen
 * moments. An animation is known by its target and a key, which for a property is the property's
 * name. Nothing moves until a test advances the environment, so each check sees a fixed moment.
 * The completion tests cover the ways an animation can end, the context object that can silence
 * its completion, and the order of events when several end in the same pass.
 */
#include "widgets/Animation.h"
#include "support/TestEnvironment.h"

#include <QTest>

#include <memory>
#include <optional>

class AnimationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a fresh environment, so no time or running animation carries over from the
    // one before.
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void propertyFollowsTheEasingCurve_data();
    void propertyFollowsTheEasingCurve();
    void completionRunsExactlyOnce_data();
    void completionRunsExactlyOnce();
    void contextGuardsTheCompletion_data();
    void contextGuardsTheCompletion();
    void animationsEndingTogetherCompleteAsAGroup();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

namespace {
// Two forms of one name: QObject properties take the C string, while lookups by key take a
// QString.
const char *const kLevel = "level";
const QString kLevelKey = QString::fromLatin1(kLevel);
} // namespace

void AnimationTest::propertyFollowsTheEasingCurve_data()
{
    QTest::addColumn<Easing>("easing");
    QTest::addColumn<double>("lowAtHalfTime");
    QTest::addColumn<double>("highAtHalfTime");

    // Linear is at 50 of 100 after half the time. The rows use ranges because the last frame need
    // not fall exactly on the half second.
    QTest::newRow("linear") << Easing::Linear << 45.0 << 55.0;
    QTest::newRow("ease-in lags") << Easing::EaseIn << 20.0 << 40.0;
    QTest::newRow("ease-out leads") << Easing::EaseOut << 60.0 << 80.0;
    QTest::newRow("ease-in-ease-out is symmetric") << Easing::EaseInEaseOut << 45.0 << 55.0;
}

void AnimationTest::propertyFollowsTheEasingCurve()
{
    QFETCH(Easing, easing);
    QFETCH(double, lowAtHalfTime);
    QFETCH(double, highAtHalfTime);

    QObject target;
    target.setProperty(kLevel, 0.0);
    Animation::animateProperty(&target, kLevel, 100.0, 1.0, easing);
    QCOMPARE(target.property(kLevel).toDouble(), 0.0); // nothing moves before time does

    m_env->advance(0.5);
    const double half = target.property(kLevel).toDouble();
    QVERIFY2(half >= lowAtHalfTime && half <= highAtHalfTime, qPrintable(QString::number(half)));
    QVERIFY(Animation::isAnimating(&target));

    // 0.5 + 0.6 = 1.1 seconds, past the duration of 1.0, so the end value has to be exact and no
    // longer in a range.
    m_env->advance(0.6);
    QCOMPARE(target.property(kLevel).toDouble(), 100.0);
    QVERIFY(!Animation::isAnimating(&target));
}

// The ways to end the first animation. completionRunsExactlyOnce() carries out each in its switch.
enum class Ending { RunsOut, ZeroDuration, Stopped, FinishedEarly, Replaced, TargetDestroyed };

void AnimationTest::completionRunsExactlyOnce_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<AnimationEnd>("expectedEnd");
    QTest::addColumn<double>("valueAfterEnding"); // of the first animation, -1 when not checked

    QTest::newRow("runs its duration") << Ending::RunsOut << AnimationEnd::Finished << 100.0;
    QTest::newRow("zero duration ends on the next pass, not at once")
        << Ending::ZeroDuration << AnimationEnd::Finished << 100.0;
    // Linear from 0 to 100 over one second, stopped after 0.5 seconds: 50.
    QTest::newRow("stopped where it is") << Ending::Stopped << AnimationEnd::Cancelled << 50.0;
    QTest::newRow("finished early") << Ending::FinishedEarly << AnimationEnd::Finished << 100.0;
    QTest::newRow("replaced by the same target and key") << Ending::Replaced << AnimationEnd::Cancelled << 50.0;
    // No value can be read from a destroyed target, so -1 skips that check.
    QTest::newRow("target destroyed") << Ending::TargetDestroyed << AnimationEnd::Cancelled << -1.0;
}

void AnimationTest::completionRunsExactlyOnce()
{
    QFETCH(Ending, ending);
    QFETCH(AnimationEnd, expectedEnd);
    QFETCH(double, valueAfterEnding);

    // Held by pointer so that one case can destroy it halfway.
    auto target = std::make_unique<QObject>();
    target->setProperty(kLevel, 0.0);
    QList<AnimationEnd> ends;
    const double duration = ending == Ending::ZeroDuration ? 0.0 : 1.0;
    Animation::animateProperty(
        target.get(), kLevel, 100.0, duration, Easing::Linear, [&](AnimationEnd end) { ends << end; });
    // Even with a zero duration the completion must not run inside the call that starts the
    // animation.
    QVERIFY(ends.isEmpty());
    // The zero duration case skips this wait, since any pass of the clock would already end it.
    if (ending != Ending::ZeroDuration) {
        m_env->advance(0.5);
        QVERIFY(ends.isEmpty());
    }

    int replacementEnds = 0;
    switch (ending) {
    case Ending::RunsOut:
        m_env->advance(0.6);
        break;
    case Ending::ZeroDuration:
        // No frame needs to pass: the window's opening groups must not wait for one.
        m_env->advance(0);
        break;
    case Ending::Stopped:
        Animation::stop(target.get(), kLevelKey);
        break;
    case Ending::FinishedEarly:
        Animation::finish(target.get(), kLevelKey);
        break;
    case Ending::Replaced:
        // The same target and key cancel the first animation within this call. The new one runs
        // from about 50 back to 0.
        Animation::animateProperty(
            target.get(), kLevel, 0.0, 1.0, Easing::Linear, [&](AnimationEnd) { ++replacementEnds; });
        QCOMPARE(ends.size(), 1); // before the new one takes a frame
        QVERIFY(Animation::isAnimating(target.get(), kLevelKey));
        break;
    case Ending::TargetDestroyed:
        target.reset();
        break;
    }
    // Stopping, finishing, replacing and destroying get no time to pass before this check, so they
    // have to report their end within the call itself.
    QCOMPARE(ends, QList<AnimationEnd> { expectedEnd });
    if (valueAfterEnding >= 0)
        QVERIFY(qAbs(target->property(kLevel).toDouble() - valueAfterEnding) < 2.0);

    // Longer than any duration used here: a second completion would show up, and the replacement
    // gets time to finish.
    m_env->advance(3.0);
    QCOMPARE(ends.size(), 1);
    if (target)
        QVERIFY(!Animation::isAnimating(target.get()));
    if (ending == Ending::Replaced) {
        QCOMPARE(replacementEnds, 1);
        QCOMPARE(target->property(kLevel).toDouble(), 0.0);
    }
}

void AnimationTest::contextGuardsTheCompletion_data()
{
    QTest::addColumn<bool>("contextIsTarget");
    QTest::newRow("context destroyed before the end") << false;
    QTest::newRow("target is its own context and is destroyed") << true;
}

void AnimationTest::contextGuardsTheCompletion()
{
    QFETCH(bool, contextIsTarget);
    auto target = std::make_unique<QObject>();
    auto context = std::make_unique<QObject>();
    int runs = 0;
    // The empty argument is the step callback; the last one is the context whose life the
    // completion depends on.
    Animation::animateValue(
        target.get(), u"slide"_qs, 0.0, 1.0, 0.4, Easing::EaseOut, {}, [&](AnimationEnd) { ++runs; },
        contextIsTarget ? target.get() : context.get());
    // A quarter of the 0.4 seconds, so the animation is still running when an object is destroyed.
    m_env->advance(0.1);
    if (contextIsTarget)
        target.reset();
    else
        context.reset();
    m_env->advance(1.0);
    // Not even a cancelled end is reported. Without a context, a destroyed target does report one,
    // as the test above expects.
    QCOMPARE(runs, 0);
    if (target)
        QVERIFY(!Animation::isAnimating(target.get()));
}

void AnimationTest::animationsEndingTogetherCompleteAsAGroup()
{
    QObject target;
    target.setProperty("x", 0);
    QList<QVariant> steps;
    // Stays empty if the completion never runs, which differs from a completion that saw no steps
    // and stored an invalid value.
    std::optional<QVariant> valueSeenByCompletion;
    bool chainedFinished = false;

    Animation::animateProperty(&target, "x", 10, 0.4, Easing::EaseInEaseOut, [&](AnimationEnd) {
        // value() gives an invalid QVariant for index -1, so an empty list leads to a failed
        // comparison and not to a bad access.
        valueSeenByCompletion = steps.value(steps.size() - 1);
        // The finished animation has to be gone before its completion runs, so that the completion
        // can start new work on the same target.
        QVERIFY(!Animation::isAnimating(&target, u"x"_qs));
        // Chaining the next step from a completion.
        Animation::animateValue(&target, u"wait"_qs, {}, {}, 0.2, Easing::EaseIn, {},
            [&](AnimationEnd end) { chainedFinished = end == AnimationEnd::Finished; });
    });
    // Started after "x" but with the same duration. Its last value, 105, must still be set before
    // the completion of "x" runs.
    Animation::animateValue(
        &target, u"width"_qs, 320.0, 105.0, 0.4, Easing::EaseInEaseOut, [&](const QVariant &value) { steps << value; });
    QVERIFY(Animation::isAnimating(&target, u"width"_qs));

    // Past 0.4 by less than the chained 0.2 seconds, so both first animations are over and the
    // chained one is still running.
    m_env->advance(0.45);
    QCOMPARE(target.property("x").toInt(), 10);
    QCOMPARE(valueSeenByCompletion, QVariant(105.0)); // the other end value was set first
    QVERIFY(steps.size() > 5);
    QVERIFY(Animation::isAnimating(&target));
    // The total is now 0.7 seconds. The chained animation started by 0.45 at the latest, so it is
    // done by 0.65.
    m_env->advance(0.25);
    QVERIFY(chainedFinished);
    QVERIFY(!Animation::isAnimating(&target));
}

QTEST_GUILESS_MAIN(AnimationTest)
#include "AnimationTest.moc"
