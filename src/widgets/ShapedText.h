#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

class QPainter;

// A line of text shaped for drawing again and again. Text that changes every second (a running
// duration) is set from its characters, each shaped once per font, so a new second shapes
// nothing; text that needs more than one glyph for a character, or another font for some, is
// shaped as a whole. The glyphs are placed from the top of the line.
struct ShapedText {
    QList<QGlyphRun> glyphs;
    double advance = 0;
    double ascent = 0;
    double descent = 0;
    // Where each character starts, when the text was set character by character; empty otherwise.
    QList<double> offsets;

    static ShapedText layOut(const QString &text, const QFont &font);

    // The left edge of the first character that differs between two layouts of one font, or -1
    // when they cannot be told apart character by character.
    static double firstDifference(
        const QString &a, const ShapedText &shapedA, const QString &b, const ShapedText &shapedB);
    // The right edge of the last character that differs between two layouts of one font of the
    // same length and advance, whose characters after it stand in the same places; -1 otherwise.
    static double lastDifference(
        const QString &a, const ShapedText &shapedA, const QString &b, const ShapedText &shapedB);

    void draw(QPainter *painter, const QPointF &topLeft) const;
    // Only the characters that reach into [left, right] (in the painter's coordinates).
    void drawBetween(QPainter *painter, const QPointF &topLeft, double left, double right) const;
    // Drawn with its right edge at `right`, centred in the line box from `top` of `height`.
    void drawRightAligned(QPainter *painter, double right, double top, double height) const;
};
