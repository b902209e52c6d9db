#include "widgets/ShapedText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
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

// One character as it is set alone: a single glyph of one of the font's faces (`face` -1 when it
// takes more than one glyph).
struct Glyph {
    quint32 index = 0;
    QPointF position;
    double advance = 0;
    int face = -1;
};

// A font as asked for, with its metrics and its characters as shaped so far.
struct FontFacts {
    QFont font;
    double ascent = 0;
    double descent = 0;
    QList<QRawFont> faces; // the font and the fallbacks its characters were found in
    QHash<char16_t, Glyph> glyphs;

    const Glyph &glyph(QChar c)
    {
        auto found = glyphs.constFind(c.unicode());
        if (found != glyphs.constEnd())
            return found.value();
        if (glyphs.size() >= 512)
            glyphs.clear();
        const ShapedText alone = shapeWhole(QString(c), font);
        Glyph glyph;
        glyph.advance = alone.advance;
        if (alone.glyphs.size() == 1 && alone.glyphs.constFirst().glyphIndexes().size() == 1) {
            const QGlyphRun &run = alone.glyphs.constFirst();
            glyph.index = run.glyphIndexes().constFirst();
            glyph.position = run.positions().constFirst();
            glyph.face = int(faces.indexOf(run.rawFont()));
            if (glyph.face < 0) {
                glyph.face = int(faces.size());
                faces.append(run.rawFont());
            }
        }
        return glyphs.insert(c.unicode(), glyph).value();
    }
};

// A tick asks for the same few fonts again: the last ones asked for are kept, each with its
// characters.
FontFacts &factsFor(const QFont &font)
{
    static std::list<FontFacts> known;
    // The faces belong to the font system, which goes with the application object.
    static const bool forgottenAtExit = [] {
        qAddPostRoutine([] { known.clear(); });
        return true;
    }();
    Q_UNUSED(forgottenAtExit);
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
    known.push_front({ font, metrics.ascent(), metrics.descent(), {}, {} });
    return known.front();
}

} // namespace

ShapedText ShapedText::layOut(const QString &text, const QFont &font)
{
    FontFacts &facts = factsFor(font);
    // The figures of the faces used are all one width, so characters set side by side look as
    // the whole text shaped at once.
    ShapedText laidOut;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    laidOut.offsets.reserve(text.size());
    bool simple = !text.isEmpty();
    int face = -1;
    for (const QChar c : text) {
        const Glyph *glyph = c.unicode() < 0x250 ? &facts.glyph(c) : nullptr;
        if (!glyph || glyph->face < 0 || (face >= 0 && glyph->face != face)) {
            simple = false;
            break;
        }
        face = glyph->face;
        indexes.append(glyph->index);
        positions.append(glyph->position + QPointF(laidOut.advance, 0));
        laidOut.offsets.append(laidOut.advance);
        laidOut.advance += glyph->advance;
    }
    if (simple) {
        QGlyphRun run;
        run.setRawFont(facts.faces.at(face));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        laidOut.glyphs = { run };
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

double ShapedText::lastDifference(
    const QString &a, const ShapedText &shapedA, const QString &b, const ShapedText &shapedB)
{
    if (shapedA.offsets.size() != a.size() || shapedB.offsets.size() != b.size() || a.size() != b.size()
        || shapedA.advance != shapedB.advance)
        return -1;
    qsizetype i = a.size();
    while (i > 0 && a.at(i - 1) == b.at(i - 1))
        --i;
    if (i == 0)
        return -1;
    // The same characters after it, set from the same end, stand in the same places.
    const auto end
        = [i](const ShapedText &shaped) { return i < shaped.offsets.size() ? shaped.offsets.at(i) : shaped.advance; };
    return std::max(end(shapedA), end(shapedB));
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
