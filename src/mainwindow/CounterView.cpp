#include "mainwindow/CounterView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>

CounterView::CounterView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void CounterView::setText(const CounterText &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CounterView::paintEvent(QPaintEvent *)
{
    static QSvgRenderer background(QStringLiteral(":/mainwindow/counterBackground2.svg"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    background.render(&painter, rect());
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
