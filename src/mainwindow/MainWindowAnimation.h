#pragma once

#include "widgets/Animation.h"

#include <QEasingCurve>
#include <QObject>

#include <functional>

// Runs the main window's animations through the views' one animation helper: `step` gets the
// eased progress from 0 to 1, and `completion` runs exactly once at the end, unless the owner has
// gone away first. Frames come from the shared Scheduler, so tests move an animation on with the
// manual clock.
namespace MainWindowAnimation {

void run(QObject *owner, double seconds, QEasingCurve::Type easing, std::function<void(double)> step,
    std::function<void()> completion);

// The platform's default length of an animation group.
inline constexpr double DefaultDuration = Animation::defaultDuration;

} // namespace MainWindowAnimation
