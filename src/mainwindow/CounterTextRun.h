#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

// One run of the counter band's text, in its own face, pixel size and colour. Where the text is
// too wide for its place it gives way in whole characters, never part of one: the runs that may
// be shortened lose their ends (the first ones first), then a run with briefer forms shows its
// first one, then the runs that may be dropped go, all together, then the further briefer forms.
struct CounterTextRun {
    enum class Face { UltraLight, Light };
    enum class Fit { Whole, ShortenedFirst, ShortenedThen, DroppedTogether };
    QString text;
    Face face = Face::Light;
    int pixelSize = 10;
    QColor color;
    Fit fit = Fit::Whole;
    // Shorter texts that say the same with less (a time without its seconds, then its hours
    // alone), each shorter than the one before.
    QStringList briefer = {};

    QFont font() const;
    bool operator==(const CounterTextRun &) const = default;
};

using CounterText = QList<CounterTextRun>;

// The counter text as plain characters.
QString plainCounterText(const CounterText &text);
