#pragma once

#include <QColor>
#include <QList>
#include <QString>

// A title in two colours, as the journal header draws it: runs of text, each with a colour
// role; the view picks font and colours from the constants here.
class AttributedTitle
{
public:
    enum class ColorRole { Primary, Secondary };

    struct Run
    {
        QString text;
        ColorRole role = ColorRole::Primary;
        friend bool operator==(const Run &, const Run &) = default;
    };

    AttributedTitle() = default;
    AttributedTitle(const QString &primary, const QString &secondary = {});

    void append(const QString &text, ColorRole role);
    const QList<Run> &runs() const { return m_runs; }
    // All runs joined, without colours.
    QString text() const;

    // White for the first part, light grey for the second.
    static QColor colorForRole(ColorRole role);
    static QString fontFamily() { return QStringLiteral("Lato Light"); }
    static constexpr int fontPixelSize = 14;

    friend bool operator==(const AttributedTitle &, const AttributedTitle &) = default;

private:
    QList<Run> m_runs;
};
