#include "widgets/ShapedText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <list>

namespace {

ShapedText shapeWhole(const QString &text, const QFont &font)
{
    // One shaping gives both the glyphs and the advance, trailing spaces included.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    ShapedText shaped;
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        shaped.glyphs = line.glyphRuns();
        shaped.advance = line.horizontalAdvance();
    } else {
        layout.endLayout();
    }
    return shaped;
}

// A font as asked for, with its metrics and its characters as shaped so far.
struct FontFacts {
    QFont font;
    double ascent = 0;
    double descent = 0;
    QHash<char16_t, ShapedText> characters;

    const ShapedText &character(QChar c)
    {
        auto found = characters.constFind(c.unicode());
        if (found != characters.constEnd())
            return found.value();
        if (characters.size() >= 512)
            characters.clear();
        return characters.insert(c.unicode(), shapeWhole(QString(c), font)).value();
    }
};

// A tick asks for the same few fonts again: the last ones asked for are kept, each with its
// characters.
FontFacts &factsFor(const QFont &font)
{
    static std::list<FontFacts> known;
    for (auto it = known.begin(); it != known.end(); ++it) {
        if (it->font == font) {
            if (it != known.begin())
                known.splice(known.begin(), known, it);
            return known.front();
        }
    }
    if (known.size() >= 8)
        known.pop_back();
    const QFontMetricsF metrics(font);
    known.push_front({ font, metrics.ascent(), metrics.descent(), {} });
    return known.front();
}

} // namespace

ShapedText ShapedText::layOut(const QString &text, const QFont &font)
{
    FontFacts &facts = factsFor(font);
    // The figures of the faces used are all one width, so characters set side by side look as
    // the whole text shaped at once.
    ShapedText laidOut;
    QGlyphRun joined;
    QList<quint32> indexes;
    QList<QPointF> positions;
    bool simple = text.size() > 1;
    for (const QChar c : text) {
        const ShapedText *one = c.unicode() < 0x250 ? &facts.character(c) : nullptr;
        if (!one || one->glyphs.size() != 1 || one->glyphs.constFirst().glyphIndexes().size() != 1
            || (!indexes.isEmpty() && one->glyphs.constFirst().rawFont() != joined.rawFont())) {
            simple = false;
            break;
        }
        const QGlyphRun &glyph = one->glyphs.constFirst();
        if (indexes.isEmpty())
            joined = glyph;
        indexes.append(glyph.glyphIndexes().constFirst());
        positions.append(glyph.positions().constFirst() + QPointF(laidOut.advance, 0));
        laidOut.offsets.append(laidOut.advance);
        laidOut.advance += one->advance;
    }
    if (simple) {
        joined.setGlyphIndexes(indexes);
        joined.setPositions(positions);
        laidOut.glyphs = { joined };
    } else {
        laidOut = shapeWhole(text, font);
    }
    laidOut.ascent = facts.ascent;
    laidOut.descent = facts.descent;
    return laidOut;
}

double ShapedText::firstDifference(
    const QString &a, const ShapedText &shapedA, const QString &b, const ShapedText &shapedB)
{
    if (shapedA.offsets.size() != a.size() || shapedB.offsets.size() != b.size())
        return -1;
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a.at(i) == b.at(i))
        ++i;
    if (i < a.size())
        return shapedA.offsets.at(i);
    return i < b.size() ? shapedB.offsets.at(i) : shapedA.advance;
}

void ShapedText::draw(QPainter *painter, const QPointF &topLeft) const
{
    for (const QGlyphRun &run : glyphs)
        painter->drawGlyphRun(topLeft, run);
}

void ShapedText::drawBetween(QPainter *painter, const QPointF &topLeft, double left, double right) const
{
    // Set character by character: the characters outside are left out (a glyph may reach a few
    // points past its advance). Otherwise the painter's clip does it.
    if (glyphs.size() != 1 || offsets.size() != glyphs.constFirst().glyphIndexes().size()) {
        draw(painter, topLeft);
        return;
    }
    constexpr double Overhang = 4;
    const QGlyphRun &run = glyphs.constFirst();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const auto end = [this](qsizetype i) { return i + 1 < offsets.size() ? offsets.at(i + 1) : advance; };
    qsizetype first = 0;
    while (first < offsets.size() && topLeft.x() + end(first) + Overhang < left)
        ++first;
    qsizetype last = first;
    while (last < offsets.size() && topLeft.x() + offsets.at(last) - Overhang <= right)
        ++last;
    if (first == 0 && last == offsets.size()) {
        painter->drawGlyphRun(topLeft, run);
        return;
    }
    if (first >= last)
        return;
    QGlyphRun part = run;
    part.setGlyphIndexes(indexes.mid(first, last - first));
    part.setPositions(positions.mid(first, last - first));
    painter->drawGlyphRun(topLeft, part);
}

void ShapedText::drawRightAligned(QPainter *painter, double right, double top, double height) const
{
    draw(painter, QPointF(right - advance, top + (height - (ascent + descent)) / 2));
}
