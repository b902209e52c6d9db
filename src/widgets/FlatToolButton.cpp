/*
 * Paints a tool button as an optional rounded field with a centred icon on top, both chosen from
 * the enabled, hover and checked states.
 */
#include "widgets/FlatToolButton.h"

#include <QPainter>

FlatToolButton::FlatToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    // Makes Qt repaint when the pointer enters or leaves, which the hover test in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
}

void FlatToolButton::setFieldColors(const QColor &checked, const QColor &hovered, double radius)
{
    m_checkedField = checked;
    m_hoveredField = hovered;
    m_radius = radius;
    update();
}

void FlatToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool over = isEnabled() && underMouse();
    // Hover wins even when its colour is invalid or fully transparent: a checked button then shows
    // no field while the pointer is over it.
    const QColor field = over ? m_hoveredField : (isChecked() ? m_checkedField : QColor());
    if (field.isValid() && field.alpha() > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(field);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (over ? QIcon::Active : QIcon::Normal);
    const QSize size = iconSize();
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, place, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
}
