#include "mainwindow/CounterView.h"

#include <QFontMetricsF>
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

CounterView::LaidOutRun CounterView::layOut(const CounterTextRun &run)
{
    // One shaping gives both the glyphs and the advance, trailing spaces included.
    const QFont font = run.font();
    QTextLayout layout(run.text, font);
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
