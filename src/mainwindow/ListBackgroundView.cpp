/*
 * Paints the widget from a cached pixmap, which is rendered from an SVG again only when the size
 * in device pixels or the rounded corners no longer match. A mode change just requests a repaint,
 * and the paint itself notices the new corner mask.
 */
#include "mainwindow/ListBackgroundView.h"

#include "mainwindow/FramePath.h"

#include <QPainter>
#include <QSvgRenderer>

ListBackgroundView::ListBackgroundView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ListBackgroundView::setDisplayMode(ListDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    update();
}

int ListBackgroundView::cornerMask() const
{
    return m_displayMode == ListDisplayMode::Journal ? FramePath::BottomRightCorner : FramePath::BottomCorners;
}

void ListBackgroundView::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // A pixmap's size counts device pixels, so the widget's size is scaled before comparing: 300
    // by 200 at ratio 2 needs a 600 by 400 surface.
    if (m_surface.isNull() || m_surface.size() != size() * ratio || m_surfaceCorners != cornerMask()) {
        static QSvgRenderer background(QStringLiteral(":/mainwindow/searchTableBackgroundNormal.svg"));
        m_surface = QPixmap(size() * ratio);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(Qt::transparent);
        m_surfaceCorners = cornerMask();
        QPainter image(&m_surface);
        image.setRenderHint(QPainter::Antialiasing);
        image.setClipPath(FramePath::roundedRect(rect(), Radius, m_surfaceCorners));
        background.render(&image, rect());
    }
    QPainter(this).drawPixmap(0, 0, m_surface);
}
