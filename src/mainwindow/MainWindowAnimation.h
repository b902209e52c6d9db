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

// The platform's default length of an animation group: none when the desktop has animations off.
double defaultDuration();
// The length of a group that changes only what is not on screen yet: nobody would see it run.
inline constexpr double OffScreenDuration = 0.0;

} // namespace MainWindowAnimation
