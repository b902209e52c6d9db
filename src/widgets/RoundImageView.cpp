/*
 * Paints a white disc, the image clipped to it, and the ring last so that it covers the image's
 * edge.
 */
#include "widgets/RoundImageView.h"

#include "widgets/WidgetColors.h"

#include <QPainter>
#include <QPainterPath>

RoundImageView::RoundImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundImageView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

QRectF RoundImageView::circleRect() const
{
    // A view of 100 by 60 gives a circle 60 across starting at (20, 0).
    const qreal side = std::min(width(), height());
    return QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side);
}

void RoundImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath circle;
    circle.addEllipse(circleRect());
    painter.fillPath(circle, Qt::white);

    if (!m_image.isNull()) {
        painter.save();
        painter.setClipPath(circle);
        // Scaled down (never up) to fit, keeping its proportions, centred.
        const QRectF box = QRectF(rect()).adjusted(imageInset, imageInset, -imageInset, -imageInset);
        // Logical size, so a high-density pixmap is not drawn too large. A 200 by 100 image in a
        // 76 by 76 box becomes 76 by 38.
        QSizeF size = m_image.deviceIndependentSize();
        if (size.width() > box.width() || size.height() > box.height())
            size.scale(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        painter.drawPixmap(target, m_image, QRectF(m_image.rect()));
        // Ends the clip before the ring is drawn; the pen is centred on the circle, so clipping
        // would cut off its outer half.
        painter.restore();
    }

    painter.setPen(QPen(WidgetColors::white(0.8), ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(circle);
}
