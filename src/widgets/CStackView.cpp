/*
 * Arranges child widgets in a row or column by handing all the work to one box layout, which is
 * also the only record of the order and orientation. The widget itself just paints the background
 * behind them.
 */
#include "widgets/CStackView.h"

#include "widgets/WidgetColors.h"

#include <QPainter>

CStackView::CStackView(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

Qt::Orientation CStackView::orientation() const
{
    // setOrientation() sets only these two directions, so testing for one is enough.
    return m_layout->direction() == QBoxLayout::LeftToRight ? Qt::Horizontal : Qt::Vertical;
}

void CStackView::setOrientation(Qt::Orientation orientation)
{
    m_layout->setDirection(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CStackView::addView(QWidget *view)
{
    m_layout->addWidget(view);
}

void CStackView::insertView(QWidget *view, int atIndex)
{
    // With three views, 3 still inserts at the end; 4 or a negative index becomes -1, which the
    // layout takes as append.
    m_layout->insertWidget(atIndex < 0 || atIndex > m_layout->count() ? -1 : atIndex, view);
}

void CStackView::removeView(QWidget *view)
{
    m_layout->removeWidget(view);
    // Leaving the layout does not hide a widget; it would stay visible at its last place.
    if (view)
        view->hide();
}

QList<QWidget *> CStackView::views() const
{
    QList<QWidget *> result;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget())
            result << w;
    }
    return result;
}

void CStackView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), WidgetColors::white(0.99));
}
