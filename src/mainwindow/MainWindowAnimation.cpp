/*
 * Turns a main window animation request into a call of the shared animation helper, always as a
 * value going from 0.0 to 1.0. The caller's step gets that value as a double and does its own
 * interpolation; step and completion may both be empty.
 */
#include "mainwindow/MainWindowAnimation.h"

#include "platform/desktop/DesktopAnimationSetting.h"
#include "widgets/Animation.h"

namespace {
// Curves other than these three quad ones run as Linear, without any warning, so a caller that
// needs another curve must add its case here.
Easing easingFor(QEasingCurve::Type type)
{
    switch (type) {
    case QEasingCurve::InQuad:
        return Easing::EaseIn;
    case QEasingCurve::OutQuad:
        return Easing::EaseOut;
    case QEasingCurve::InOutQuad:
        return Easing::EaseInEaseOut;
    default:
        return Easing::Linear;
    }
}
} // namespace

double MainWindowAnimation::defaultDuration()
{
    return DesktopAnimationSetting::animationsEnabled() ? Animation::defaultDuration : 0.0;
}

void MainWindowAnimation::run(QObject *owner, double seconds, QEasingCurve::Type easing,
    std::function<void(double)> step, std::function<void()> completion)
{
    // Each run has a key of its own: the window's animations overlap (a slide and a resize) and
    // must not replace one another.
    static quint64 s_runs = 0;
    // The counter is shared by all owners and goes up before use, so the first run gets
    // "mainWindow.1".
    const QString key = QStringLiteral("mainWindow.%1").arg(++s_runs);
    Animation::Step frame;
    if (step)
        frame = [step = std::move(step)](const QVariant &value) { step(value.toDouble()); };
    Animation::animateValue(
        owner, key, 0.0, 1.0, seconds, easingFor(easing), std::move(frame),
        [completion = std::move(completion)](AnimationEnd) {
            if (completion)
                completion();
        },
        owner);
}
