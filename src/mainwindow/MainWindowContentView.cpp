/*
 * Paints the window's background from a cached pixmap: surface() draws band and body once, and
 * paintEvent() copies the result. The cache is rebuilt only when the view's size or its device
 * pixel ratio has changed.
 */
#include "mainwindow/MainWindowContentView.h"

#include "mainwindow/FramePath.h"
#include "mainwindow/MainWindowController.h"

#include <QPainter>

#include <cstdio>

MainWindowContentView::MainWindowContentView(QWidget *parent)
    : ClosyWindowContentView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void MainWindowContentView::paintEvent(QPaintEvent *)
{
    // The start-up benchmark waits for this line.
    static bool reported = !qEnvironmentVariableIsSet("VORLO_REPORT_FIRST_PAINT");
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "vorlo: first paint\n");
        std::fflush(stderr);
    }
    QPainter(this).drawPixmap(0, 0, surface());
}

const QPixmap &MainWindowContentView::surface()
{
    const qreal ratio = devicePixelRatioF();
    // Compared in device pixels: a view 430 wide at ratio 2 needs a pixmap 860 wide. The ratio is
    // set before the painter opens, so the drawing below stays in view coordinates.
    if (m_surface.isNull() || m_surface.size() != size() * ratio) {
        m_surface = QPixmap(size() * ratio);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(Qt::transparent);
        QPainter painter(&m_surface);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF bounds = rect();
        const double band = MainWindowController::BandHeight;
        painter.setBrush(QColor::fromRgbF(BandGray, BandGray, BandGray));
        painter.drawPath(FramePath::roundedRect(QRectF(0, 0, bounds.width(), band), Radius, FramePath::TopCorners));
        painter.setBrush(QColor::fromRgbF(BodyGray, BodyGray, BodyGray));
        painter.drawPath(FramePath::roundedRect(
            QRectF(0, band, bounds.width(), bounds.height() - band), Radius, FramePath::BottomCorners));
    }
    return m_surface;
}
