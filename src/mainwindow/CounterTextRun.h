#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// One run of the counter band's text, in its own face, pixel size and colour. Where the text is
// too wide for its place, the runs that may be shortened lose their ends, the first ones first.
struct CounterTextRun {
    enum class Face { UltraLight, Light };
    enum class Fit { Whole, ShortenedFirst, ShortenedThen };
    QString text;
    Face face = Face::Light;
    int pixelSize = 10;
    QColor color;
    Fit fit = Fit::Whole;

    QFont font() const;
    bool operator==(const CounterTextRun &) const = default;
};

using CounterText = QList<CounterTextRun>;

// The counter text as plain characters.
QString plainCounterText(const CounterText &text);
