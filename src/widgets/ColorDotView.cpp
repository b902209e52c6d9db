/*
 * Paints the colour dot and redraws it when a bound value arrives, through the hook bindColor()
 * installs.
 */
#include "widgets/ColorDotView.h"

#include <QPainter>

ColorDotView::ColorDotView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ColorDotView::bindColor(const Binding::Source &source)
{
    Binding::Options options;
    options.initialValue = Binding::InitialValue::Skip;
    // The colour setter does not repaint, so without this a bound change would stay invisible
    // until the next paint.
    options.applied = [this] { update(); };
    Binding::bind(this, "color", source, std::move(options));
}

void ColorDotView::unbindColor()
{
    Binding::unbind(this, "color");
}

QObject *ColorDotView::observedObjectForTextColor() const
{
    const Binding *binding = Binding::bindingFor(this, "color");
    return binding ? binding->observedObject() : nullptr;
}

QString ColorDotView::observedKeyPathForTextColor() const
{
    const Binding *binding = Binding::bindingFor(this, "color");
    return binding ? binding->observedKey() : QString();
}

QRectF ColorDotView::ovalRect() const
{
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

qreal ColorDotView::outlineWidth() const
{
    // The oval is 6 narrower than the view: a width of 22 gives 16 and the 0.5 line, a width of 23
    // gives 17 and the 1.0 line.
    return ovalRect().width() > thinOutlineMaxWidth ? 1.0 : 0.5;
}

void ColorDotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color());
    painter.setPen(QPen(Qt::black, outlineWidth()));
    painter.drawEllipse(ovalRect());
}
