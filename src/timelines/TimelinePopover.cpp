/*
 * Places a borderless window with an arrow beside an anchor widget and decides when it closes.
 * showRelativeToWidget fixes the frame first, derives the side and arrow height from it, and
 * outline() turns these into the one shape that serves as both window mask and painted background.
 * Clicks are seen through an event filter on the application; these, Escape, the hiding of the
 * anchor window and a request from the content all end in close(), which emits closed() and
 * schedules deletion.
 */
#include "timelines/TimelinePopover.h"

#include "timelines/TimelineListViewController.h"
#include "timelines/TimelineViewController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

TimelinePopover::TimelinePopover(QWidget *anchorWindow)
    : QWidget(anchorWindow, Qt::Tool | Qt::FramelessWindowHint)
    , m_anchorWindow(anchorWindow)
{
    setObjectName(QStringLiteral("timelinePopover"));
    setWindowTitle(tr("Timelines"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new TimelineViewController(this);
    connect(m_content, &TimelineViewController::closeRequested, this, &QWidget::close);
    // The content must have its fixed size by now. At 330 x 330 the window becomes 349 x 338; room
    // for the arrow is kept on one side only, whichever edge is used.
    setFixedSize(m_content->width() + ArrowLength + 2 * Margin, m_content->height() + 2 * Margin);
    qApp->installEventFilter(this);
    if (m_anchorWindow)
        m_anchorWindow->installEventFilter(this);
}

TimelinePopover::~TimelinePopover()
{
    // Covers destruction without a close event, for instance along with the parent window;
    // removing a filter twice does no harm.
    qApp->removeEventFilter(this);
}

QRect TimelinePopover::frameForAnchor(const QRect &anchor, const QSize &size, const QRect &screen, Edge *edge)
{
    const QRect reduced(anchor.left(), anchor.top(), anchor.width(), qMax(1, anchor.height() - AnchorHeightReduction));
    // Centres on the shortened anchor and then clamps to the screen. An anchor at top 200, 60
    // high, shrinks to 45 with its centre at 222, so a 338 high popover starts at 53. The inner
    // qMax keeps the upper limit from dropping below the lower one when the popover is taller than
    // the screen.
    const int y = qBound(screen.top(), reduced.center().y() - size.height() / 2,
        qMax(screen.top(), screen.bottom() + 1 - size.height()));
    Edge side = Edge::MaxX;
    int x = reduced.right() + 1;
    // Flips to the left only if the right side overflows and the left side fits; when neither fits
    // it stays on the right. On a 1920 wide screen, an anchor spanning 1700 to 1749 would need
    // 1750 + 349 = 2099, so x becomes 1700 - 349 = 1351.
    if (x + size.width() > screen.right() + 1 && reduced.left() - size.width() >= screen.left()) {
        side = Edge::MinX;
        x = reduced.left() - size.width();
    }
    if (edge)
        *edge = side;
    return QRect(QPoint(x, y), size);
}

void TimelinePopover::showRelativeToWidget(QWidget *anchor)
{
    m_anchor = anchor;
    if (!anchor)
        return;
    const QRect global(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect frame = frameForAnchor(global, size(), available, &m_edge);
    const int tipY = global.top() + qMax(1, global.height() - AnchorHeightReduction) / 2;
    // When the frame was clamped to the screen, the arrow moves off centre to keep pointing at the
    // anchor, but stops short of the rounded corners: between 18 and 320 for a height of 338.
    m_arrowY = qBound(Margin + ArrowHalfWidth + 4, tipY - frame.top(), height() - Margin - ArrowHalfWidth - 4);
    const int contentX = m_edge == Edge::MaxX ? ArrowLength + Margin : Margin;
    m_content->move(contentX, Margin);
    // The mask below depends on m_edge and m_arrowY, so both must be set before outline() is
    // called.
    setGeometry(frame);
    // Without a compositing manager the transparent corners would show black.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
    raise();
    activateWindow();
    m_content->listViewController()->prepaireAfterDisplay();
}

bool TimelinePopover::belongsToPopover(QObject *object) const
{
    // Parent links are followed across window borders, so a dialog or menu parented to a widget in
    // here counts as part of the popover.
    for (auto *widget = qobject_cast<QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (widget == this)
            return true;
    }
    return false;
}

bool TimelinePopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchorWindow && event->type() == QEvent::Hide) {
        close();
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // The anchor toggles the popover itself.
        const bool onAnchor = m_anchor && (widget == m_anchor || m_anchor->isAncestorOf(widget));
        // Semi-transient: only work in the anchor's own window closes it.
        if (!onAnchor && !belongsToPopover(widget) && widget->window() == m_anchorWindow)
            close();
    }
    return QWidget::eventFilter(watched, event);
}

void TimelinePopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QPainterPath TimelinePopover::outline() const
{
    // The half pixel inset centres the one pixel pen on whole pixels. With MaxX the popover is
    // right of the anchor, so the body moves right to leave the arrow its strip.
    const QRectF body = m_edge == Edge::MaxX ? QRectF(ArrowLength + 0.5, 0.5, width() - ArrowLength - 1, height() - 1)
                                             : QRectF(0.5, 0.5, width() - ArrowLength - 1, height() - 1);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath arrow;
    if (m_edge == Edge::MaxX) {
        // The arrow's base lies one pixel inside the body so that the two overlap and united()
        // yields a single contour with no line between them.
        arrow.moveTo(body.left() + 1, m_arrowY - ArrowHalfWidth);
        arrow.lineTo(0.5, m_arrowY);
        arrow.lineTo(body.left() + 1, m_arrowY + ArrowHalfWidth);
    } else {
        arrow.moveTo(body.right() - 1, m_arrowY - ArrowHalfWidth);
        arrow.lineTo(width() - 0.5, m_arrowY);
        arrow.lineTo(body.right() - 1, m_arrowY + ArrowHalfWidth);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void TimelinePopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(QColor(236, 236, 236));
    painter.drawPath(path);
}

void TimelinePopover::closeEvent(QCloseEvent *event)
{
    // Deletion on close is deferred to the event loop, so the filter goes now; otherwise later
    // clicks could call close() again.
    qApp->removeEventFilter(this);
    Q_EMIT closed();
    QWidget::closeEvent(event);
}
