#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>

// Runs the main window's animations: `step` gets the eased progress from 0 to 1 at about
// 60 frames a second, and `completion` runs exactly once at the end, also when the owner goes
// away first (then without the remaining steps). Frames come from the shared Scheduler, so tests
// move an animation on with the manual clock.
namespace MainWindowAnimation {

void run(QObject *owner, double seconds, QEasingCurve::Type easing, std::function<void(double)> step,
    std::function<void()> completion);

// The platform's default length of an animation group.
inline constexpr double DefaultDuration = 0.25;

} // namespace MainWindowAnimation
