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
    static QSvgRenderer background(QStringLiteral(":/mainwindow/searchTableBackgroundNormal.svg"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(FramePath::roundedRect(rect(), Radius, cornerMask()));
    background.render(&painter, rect());
}
