#include "mainwindow/CounterView.h"

#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>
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
    // Only the text's own strip is painted again, so the band's buttons are left alone.
    const double width = std::max(textWidth(m_text), textWidth(text));
    m_text = text;
    update(QRect(TextLeft - 2, 0, int(std::ceil(width)) + 6, height()));
}

double CounterView::textWidth(const CounterText &text)
{
    double width = 0;
    for (const CounterTextRun &run : text)
        width += QFontMetricsF(run.font()).horizontalAdvance(run.text);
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
    for (const CounterTextRun &run : m_text) {
        const QFont font = run.font();
        painter.setFont(font);
        painter.setPen(run.color);
        painter.drawText(QPointF(x, Baseline), run.text);
        x += QFontMetricsF(font).horizontalAdvance(run.text);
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
