#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// One run of the counter band's text, in its own face, pixel size and colour.
struct CounterTextRun {
    enum class Face { UltraLight, Light };
    QString text;
    Face face = Face::Light;
    int pixelSize = 10;
    QColor color;

    QFont font() const;
    bool operator==(const CounterTextRun &) const = default;
};

using CounterText = QList<CounterTextRun>;

// The counter text as plain characters.
QString plainCounterText(const CounterText &text);
