#include "mainwindow/CounterView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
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
    if (text == m_given)
        return;
    m_given = text;
    showText(fitted(text));
}

void CounterView::setTextRight(int right)
{
    if (right == m_textRight)
        return;
    m_textRight = right;
    showText(fitted(m_given));
}

CounterText CounterView::fitted(const CounterText &text) const
{
    if (m_textRight <= 0)
        return text;
    QList<double> widths;
    widths.reserve(text.size());
    double total = 0;
    for (const CounterTextRun &run : text) {
        widths.append(QFontMetricsF(run.font()).horizontalAdvance(run.text));
        total += widths.constLast();
    }
    // A glyph may reach a little past its advance.
    const double room = m_textRight - TextLeft - 2;
    if (total <= room)
        return text;
    CounterText shortened = text;
    for (const CounterTextRun::Fit fit : { CounterTextRun::Fit::ShortenedFirst, CounterTextRun::Fit::ShortenedThen }) {
        for (qsizetype i = 0; i < shortened.size() && total > room; ++i) {
            CounterTextRun &run = shortened[i];
            if (run.fit != fit)
                continue;
            const QFontMetricsF metrics(run.font());
            const double target = widths.at(i) - (total - room);
            run.text = target > 0 ? metrics.elidedText(run.text, Qt::ElideRight, target) : QString();
            // A run cut down to its ellipsis and separators says nothing: it goes.
            const bool saysSomething = std::any_of(
                run.text.cbegin(), run.text.cend(), [](QChar c) { return c.isLetterOrNumber() && c != u'…'; });
            const double width = metrics.horizontalAdvance(run.text);
            if (!saysSomething || width > target)
                run.text.clear();
            total -= widths.at(i) - (run.text.isEmpty() ? 0 : width);
        }
    }
    return shortened;
}

void CounterView::showText(const CounterText &text)
{
    if (text == m_text)
        return;
    // A run that did not change keeps its shaped text: every second, only the figures change.
    QList<ShapedText> runs;
    runs.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        runs.append(i < m_text.size() && m_text.at(i) == text.at(i) ? m_runs.at(i) : layOut(text.at(i)));
    // Only the figures that changed are painted again, so the band's buttons and the rest of the
    // text are left alone.
    const QRect strip = changedStrip(text, runs);
    m_text = text;
    m_runs = std::move(runs);
    update(strip);
}

ShapedText CounterView::layOut(const CounterTextRun &run)
{
    return ShapedText::layOut(run.text, run.font());
}

QRect CounterView::changedStrip(const CounterText &text, const QList<ShapedText> &runs) const
{
    // From the first character that differs to the end of the longer text; a glyph may reach a
    // little past its advance on either side.
    double x = 0;
    double from = -1;
    for (qsizetype i = 0; i < std::min(text.size(), m_text.size()); ++i) {
        const CounterTextRun &now = text.at(i);
        const CounterTextRun &was = m_text.at(i);
        if (now == was) {
            x += runs.at(i).advance;
            continue;
        }
        const bool sameLook = now.face == was.face && now.pixelSize == was.pixelSize && now.color == was.color;
        const double within = sameLook ? ShapedText::firstDifference(was.text, m_runs.at(i), now.text, runs.at(i)) : -1;
        from = x + std::max(0.0, within);
        break;
    }
    if (from < 0)
        from = x;
    double width = 0;
    for (const ShapedText &run : runs)
        width += run.advance;
    const double right = std::max(textWidth(), width);
    const int left = std::max(0, int(std::floor(TextLeft + from)) - 3);
    return QRect(left, 0, int(std::ceil(TextLeft + right)) + 4 - left, height());
}

double CounterView::textWidth() const
{
    double width = 0;
    for (const ShapedText &run : m_runs)
        width += run.advance;
    return width;
}

void CounterView::paintEvent(QPaintEvent *event)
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
    const QRect dirty = event->rect();
    painter.drawPixmap(dirty, m_background, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Figures too wide for their place are cut there rather than drawn under the next control.
    if (m_textRight > 0)
        painter.setClipRect(QRect(0, 0, m_textRight, height()));
    double x = TextLeft;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const ShapedText &run = m_runs.at(i);
        // Runs wholly outside the changed strip are not drawn (a glyph may overhang its advance).
        if (x + run.advance + 4 >= dirty.left() && x - 4 <= dirty.right()) {
            painter.setPen(m_text.at(i).color);
            run.drawBetween(&painter, QPointF(x, Baseline - run.ascent), dirty.left(), dirty.right() + 1);
        }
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
