#include "mainwindow/CounterView.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

CounterView::CounterView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CounterView::setText(const CounterText &text)
{
    if (text == m_text)
        return;
    // A run that did not change keeps its shaped text: every second, only the figures change.
    QList<LaidOutRun> runs;
    runs.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        runs.append(i < m_text.size() && m_text.at(i) == text.at(i) ? m_runs.at(i) : layOut(text.at(i)));
    // Only the text's own strip is painted again, so the band's buttons are left alone.
    const double oldWidth = textWidth();
    m_text = text;
    m_runs = std::move(runs);
    const double width = std::max(oldWidth, textWidth());
    update(QRect(TextLeft - 2, 0, int(std::ceil(width)) + 6, height()));
}

CounterView::LaidOutRun CounterView::shape(const QString &text, const QFont &font)
{
    // One shaping gives both the glyphs and the advance, trailing spaces included.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    LaidOutRun laidOut;
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        laidOut.glyphs = line.glyphRuns();
        laidOut.advance = line.horizontalAdvance();
    } else {
        layout.endLayout();
    }
    return laidOut;
}

const CounterView::LaidOutRun &CounterView::character(QChar c, const QFont &font, const QString &fontKey)
{
    static QHash<QPair<QString, char16_t>, LaidOutRun> shaped;
    const QPair<QString, char16_t> key(fontKey, c.unicode());
    auto found = shaped.constFind(key);
    if (found != shaped.constEnd())
        return found.value();
    if (shaped.size() >= 512)
        shaped.clear();
    return shaped.insert(key, shape(QString(c), font)).value();
}

CounterView::LaidOutRun CounterView::layOut(const CounterTextRun &run)
{
    const QFont font = run.font();
    const QString fontKey = font.key();
    // The time changes every second: its characters are shaped once each and set side by side
    // (the figures of these faces are all one width), so a tick shapes nothing. Text that needs
    // more than one glyph per character, or another font for some, is shaped as a whole.
    LaidOutRun laidOut;
    QGlyphRun joined;
    QList<quint32> indexes;
    QList<QPointF> positions;
    bool simple = run.text.size() > 1;
    for (const QChar c : run.text) {
        const LaidOutRun *one = c.unicode() < 0x250 ? &character(c, font, fontKey) : nullptr;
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
        laidOut.advance += one->advance;
    }
    if (simple) {
        joined.setGlyphIndexes(indexes);
        joined.setPositions(positions);
        laidOut.glyphs = { joined };
    } else {
        laidOut = shape(run.text, font);
    }
    laidOut.ascent = QFontMetricsF(font).ascent();
    return laidOut;
}

double CounterView::textWidth() const
{
    double width = 0;
    for (const LaidOutRun &run : m_runs)
        width += run.advance;
    return width;
}

void CounterView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (m_background.isNull() || m_background.size() != size() * ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter image(&m_background);
        image.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(QStringLiteral(":/mainwindow/counterBackground2.svg")).render(&image, QRectF(QPointF(), size()));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    painter.setRenderHint(QPainter::TextAntialiasing);
    double x = TextLeft;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const LaidOutRun &run = m_runs.at(i);
        painter.setPen(m_text.at(i).color);
        for (const QGlyphRun &glyphs : run.glyphs)
            painter.drawGlyphRun(QPointF(x, Baseline - run.ascent), glyphs);
        x += run.advance;
    }
}

void CounterView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void CounterView::mouseMoveEvent(QMouseEvent *event)
{
    // The window system moves the window, so it snaps and stays on screen as the desktop likes.
    if (m_pressed && (event->position().toPoint() - m_pressPosition).manhattanLength() > 3) {
        m_pressed = false;
        if (QWindow *handle = window()->windowHandle())
            handle->startSystemMove();
    }
    QWidget::mouseMoveEvent(event);
}

void CounterView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
}
