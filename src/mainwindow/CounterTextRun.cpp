#include "mainwindow/CounterTextRun.h"

QFont CounterTextRun::font() const
{
    // The light display faces, as Debian ships them.
    QFont font(face == Face::UltraLight ? QStringLiteral("DejaVu Sans") : QStringLiteral("Lato"));
    font.setWeight(face == Face::UltraLight ? QFont::ExtraLight : QFont::Light);
    font.setPixelSize(pixelSize);
    return font;
}

QString plainCounterText(const CounterText &text)
{
    QString plain;
    for (const CounterTextRun &run : text)
        plain += run.text;
    return plain;
}
