#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// Timing curves of the view animations (the usual cubic curves: ease-in 0.42/0/1/1,
// ease-out 0/0/0.58/1, ease-in-ease-out 0.42/0/0.58/1).
enum class Easing { Linear, EaseIn, EaseOut, EaseInEaseOut };

// How an animation ended, as told to its completion.
enum class AnimationEnd {
    Finished, // it ran its full duration, or was finished early by finish(): the end value is set
    Cancelled, // it was stopped, replaced by a new animation of the same target and key, or its target was destroyed
};

// The one animation helper of the views. An animation belongs to a target object and a key (a
// property name, or any name for a custom value); starting another one for the same target and
// key replaces it. Frames run on the shared Scheduler, at about 60 a second, timed by the
// shared Clock, so tests move animations forward with the manual scheduler.
//
// The completion runs exactly once for every animation started:
// - Finished, after the frame that set the end value. Animations that end on the same frame
//   all set their end values before any of their completions runs, so a group of animations of
//   one duration is complete when the first completion runs.
// - Cancelled, at once, when stop() is called, when a new animation replaces it (before the new
//   one starts) or when its target is destroyed (from the target's destruction: the completion
//   must not touch the target then).
// Only when a `context` was given and that object is destroyed first (or is the destroyed target
// itself) does the completion not run at all, as with a context object of a signal connection. The value stays where
// the last frame left it when an animation is cancelled.
class Animation {
public:
    using Completion = std::function<void(AnimationEnd end)>;
    using Step = std::function<void(const QVariant &value)>;

    // The duration of animations for which the views name none, in seconds.
    static constexpr double defaultDuration = 0.25;
    static constexpr double frameInterval = 1.0 / 60.0;

    // Animates the property from its current value to `endValue`; the key is the property name.
    static void animateProperty(QObject *target, const char *property, const QVariant &endValue, double durationSeconds,
        Easing easing, Completion completion = {}, QObject *context = nullptr);
    // Animates a value of the caller's own from `startValue` to `endValue`, handing each frame's
    // value to `step` (which may be empty: a pause that only ends). A group of changes that end
    // together is one value animated from 0.0 to 1.0 with a step that sets them all.
    static void animateValue(QObject *target, const QString &key, const QVariant &startValue, const QVariant &endValue,
        double durationSeconds, Easing easing, Step step, Completion completion = {}, QObject *context = nullptr);

    static bool isAnimating(const QObject *target);
    static bool isAnimating(const QObject *target, const QString &key);
    // Stops the animation where it is; its completion runs with Cancelled.
    static void stop(const QObject *target, const QString &key);
    static void stopAll(const QObject *target);
    // Sets the end value at once; the completion runs with Finished.
    static void finish(const QObject *target, const QString &key);
    static void finishAll(const QObject *target);
};
