#include "mainwindow/CounterTextRun.h"

#include <QCoreApplication>
#include <QHash>

QFont CounterTextRun::font() const
{
    // Asked for every run every second: each face and size is made once and shared, which also
    // lets a shaped text find its font by identity.
    static QHash<int, QFont> made;
    static const bool forgottenAtExit = [] {
        // The fonts belong to the font system, which goes with the application object.
        qAddPostRoutine([] { made.clear(); });
        return true;
    }();
    Q_UNUSED(forgottenAtExit);
    const int key = pixelSize * 2 + (face == Face::UltraLight ? 1 : 0);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return found.value();
    // The light display faces, as Debian ships them.
    QFont font(face == Face::UltraLight ? QStringLiteral("DejaVu Sans") : QStringLiteral("Lato"));
    font.setWeight(face == Face::UltraLight ? QFont::ExtraLight : QFont::Light);
    font.setPixelSize(pixelSize);
    if (made.size() >= 32)
        made.clear();
    made.insert(key, font);
    return font;
}

QString plainCounterText(const CounterText &text)
{
    QString plain;
    for (const CounterTextRun &run : text)
        plain += run.text;
    return plain;
}
