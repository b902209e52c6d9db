/*
 * Switches between stacked pages, at once or with a slide. Both callers and wheel paging go
 * through setSelectedIndex(), which changes the index first and then animates the geometry of the
 * old and new page with placePages(). All slides share one animation key, so at most one is meant
 * to run, and transitionCompleted follows either kind of switch.
 */
#include "widgets/NoScrollPageController.h"

#include <QWheelEvent>

namespace {
const QString kTransitionKey = QStringLiteral("pageTransition");
}

NoScrollPageController::NoScrollPageController(QWidget *parent)
    : QStackedWidget(parent)
{
}

bool NoScrollPageController::isTransitioning() const
{
    return Animation::isAnimating(this, kTransitionKey);
}

void NoScrollPageController::completeTransition()
{
    Animation::finish(this, kTransitionKey);
}

void NoScrollPageController::setSelectedIndex(int index, PageTransition transition)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    // An earlier slide is ended first, as it would otherwise go on placing pages under the same
    // key.
    completeTransition();
    const int fromIndex = currentIndex();
    // Guarded pointers, since a page may be deleted while the slide still refers to it.
    QPointer<QWidget> from = currentWidget();
    QPointer<QWidget> to = widget(index);
    setCurrentIndex(index);
    Q_EMIT selectedIndexChanged(index);

    if (transition == PageTransition::None || !from) {
        Q_EMIT transitionCompleted();
        return;
    }
    const int direction = index > fromIndex ? 1 : -1;
    // The stacked layout hid the old page when the index changed; it must be visible to slide out.
    from->show();
    placePages(from, to, direction, 0.0);
    Animation::animateValue(
        this, kTransitionKey, 0.0, 1.0, m_transitionDuration, Easing::EaseInEaseOut,
        [this, from, to, direction](const QVariant &value) { placePages(from, to, direction, value.toDouble()); },
        [this, from, to](AnimationEnd) {
            // Back to the stacked layout's own arrangement, whichever way the slide ended.
            if (from && from != currentWidget())
                from->hide();
            if (to)
                to->setGeometry(contentsRect());
            Q_EMIT transitionCompleted();
        },
        this);
}

void NoScrollPageController::placePages(QWidget *from, QWidget *to, int direction, double progress)
{
    const QRect area = contentsRect();
    // With an area 300 wide, direction 1 and progress 0.25, the shift is 75: the old page sits at
    // -75 and the new one at 225, edge to edge.
    const int shift = int(std::lround(progress * area.width()));
    if (from)
        from->setGeometry(area.translated(-direction * shift, 0));
    if (to)
        to->setGeometry(area.translated(direction * (area.width() - shift), 0));
}

void NoScrollPageController::wheelEvent(QWheelEvent *event)
{
    // Dropped, not passed on: scrolling over the strip must not reach the views behind it.
    event->accept();
    if (!m_allowScrolling)
        return;
    if (event->phase() == Qt::ScrollBegin)
        m_scrollDistance = 0;
    // Small deltas add up: -50, -50 and -30 make -130, which turns one page forward and drops the
    // remaining 10. A step past either end is ignored by setSelectedIndex().
    m_scrollDistance += event->angleDelta().x();
    if (std::abs(m_scrollDistance) < pagingDistance)
        return;
    // Content follows the fingers: a swipe to the left (negative delta) brings the next page.
    const int step = m_scrollDistance < 0 ? 1 : -1;
    m_scrollDistance = 0;
    setSelectedIndex(currentIndex() + step, m_transitionStyle);
}
