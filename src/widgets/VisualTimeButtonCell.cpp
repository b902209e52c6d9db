/*
 * Fills one antialiased rounded rectangle with the stripe colour, which falls back to light grey
 * as long as no valid colour is set.
 */
#include "widgets/VisualTimeButtonCell.h"

#include "widgets/RoundedRectangle.h"
#include "widgets/WidgetColors.h"

#include <QPainter>

VisualTimeButtonCell::VisualTimeButtonCell(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor VisualTimeButtonCell::stripeColor() const
{
    return m_stripeColor.isValid() ? m_stripeColor : WidgetColors::lightGray();
}

void VisualTimeButtonCell::setStripeColor(const QColor &color)
{
    m_stripeColor = color;
    update();
}

void VisualTimeButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted size of 40 by 12, an inset of 2 on each side leaves a stripe of 36 by 8.
    const QRectF bezel = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.fillPath(RoundedRectangle::bezierPathWithRoundedRect(bezel, radius), stripeColor());
}
