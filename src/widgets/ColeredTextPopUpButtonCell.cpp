/*
 * Replaces the combo box's painting with its own bezel, icon, coloured title and arrows, leaving
 * the list and selection to QComboBox. The setters store a look and request a repaint;
 * paintEvent() reads it all back through textColor(), titleRect() and arrowAreaWidth(). The colour
 * can also arrive through a Binding, which writes the textColor property and so ends in
 * setTextColor().
 */
#include "widgets/ColeredTextPopUpButtonCell.h"

#include "widgets/WidgetColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {
// Regular, small, mini.
constexpr qreal kBorderedArrowWidth[] = { 21, 18, 15 };
constexpr qreal kPlainArrowWidth[] = { 11, 8, 5 };

// Gives the position in both width tables, which must keep the order regular, small, mini.
int sizeIndex(ControlSize size)
{
    return size == ControlSize::Regular ? 0 : size == ControlSize::Small ? 1 : 2;
}
} // namespace

ColeredTextPopUpButtonCell::ColeredTextPopUpButtonCell(QWidget *parent)
    : QComboBox(parent)
    , m_textColor(WidgetColors::yellow())
{
}

QColor ColeredTextPopUpButtonCell::textColor() const
{
    // The fallback is applied on reading, so setting an invalid colour gives light grey, not the
    // initial yellow.
    return m_textColor.isValid() ? m_textColor : WidgetColors::lightGray();
}

void ColeredTextPopUpButtonCell::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void ColeredTextPopUpButtonCell::bindTextColor(const Binding::Source &source)
{
    // The name must match the Q_PROPERTY and the one used for unbinding and lookup. Skip keeps the
    // present colour until the key first changes.
    Binding::bind(this, "textColor", source, Binding::InitialValue::Skip);
}

void ColeredTextPopUpButtonCell::unbindTextColor()
{
    Binding::unbind(this, "textColor");
}

QObject *ColeredTextPopUpButtonCell::observedObjectForTextColor() const
{
    const Binding *binding = Binding::bindingFor(this, "textColor");
    // There is also no binding to find once the observed object has been destroyed.
    return binding ? binding->observedObject() : nullptr;
}

QString ColeredTextPopUpButtonCell::observedKeyPathForTextColor() const
{
    const Binding *binding = Binding::bindingFor(this, "textColor");
    return binding ? binding->observedKey() : QString();
}

void ColeredTextPopUpButtonCell::setPullsDown(bool pullsDown)
{
    m_pullsDown = pullsDown;
    update();
}

void ColeredTextPopUpButtonCell::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void ColeredTextPopUpButtonCell::setControlSize(ControlSize size)
{
    m_controlSize = size;
    update();
}

qreal ColeredTextPopUpButtonCell::arrowAreaWidth() const
{
    const int i = sizeIndex(m_controlSize);
    return m_bordered ? kBorderedArrowWidth[i] : kPlainArrowWidth[i];
}

QRectF ColeredTextPopUpButtonCell::titleRect() const
{
    const qreal left = m_bordered ? 10 : 5;
    return QRectF(left, 0, std::max<qreal>(0, width() - kBorderedArrowWidth[sizeIndex(m_controlSize)]), height());
}

void ColeredTextPopUpButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_bordered) {
        QStyleOptionButton bezel;
        bezel.initFrom(this);
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &bezel, &painter, this);
    }

    QRectF title = titleRect();
    const QIcon icon = itemIcon(currentIndex());
    if (!icon.isNull()) {
        const QSize size = iconSize();
        const QRectF iconRect(title.left(), (height() - size.height()) / 2.0, size.width(), size.height());
        icon.paint(&painter, iconRect.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // setLeft() keeps the right edge, so the title narrows and is elided to the space left. A
        // 16 wide icon at 5 ends at 21, and the text starts at 24.
        title.setLeft(iconRect.right() + 3);
    }
    // A disabled button ignores its own colour.
    painter.setPen(isEnabled() ? textColor() : WidgetColors::gray());
    painter.setFont(font());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(currentText(), Qt::ElideRight, int(title.width())));

    // The arrows: small grey triangles centred in the arrow area at the right end.
    const qreal area = arrowAreaWidth();
    // Four points are kept free around the arrow, within 3 to 7: an area of 21 gives 7, one of 8
    // gives 4, and one of 5 gives 3 instead of 1.
    const qreal side = std::min<qreal>(7, std::max<qreal>(3, area - 4));
    const qreal cx = width() - area / 2.0;
    const qreal cy = height() / 2.0;
    const qreal h = side / 2.0;
    // Since y grows downwards, a tip below its base points down and one above it points up.
    auto triangle = [&](qreal tipY, qreal baseY) {
        QPainterPath path;
        path.moveTo(cx - side / 2, baseY);
        path.lineTo(cx + side / 2, baseY);
        path.lineTo(cx, tipY);
        path.closeSubpath();
        painter.fillPath(path, WidgetColors::gray());
    };
    if (m_pullsDown) {
        // Centred on the middle line: with a side of 7, h is 3.5 and the arrow runs from 1.75
        // above to 1.75 below.
        triangle(cy + h / 2, cy - h / 2);
    } else {
        // The bases face each other 1 above and 1 below the middle, leaving a gap of 2.
        triangle(cy - 1 - h, cy - 1);
        triangle(cy + 1 + h, cy + 1);
    }
}
