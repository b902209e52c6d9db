#pragma once

#include "widgets/Binding.h"

#include <QColor>
#include <QWidget>

// A coloured dot: the oval inscribed in the view inset by 3 points, outlined in black. Its
// colour can follow a key of an observed object (the binding "color").
class ColorDotView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    static constexpr qreal inset = 3.0;
    // Dots wider than this get the thick outline.
    static constexpr qreal thinOutlineMaxWidth = 16.0;

    explicit ColorDotView(QWidget *parent = nullptr);

    // Clear unless set. Setting it does not redraw: callers that change it on screen call update().
    QColor color() const { return m_color.isValid() ? m_color : QColor(Qt::transparent); }
    void setColor(const QColor &color) { m_color = color; }

    // From now on each change of the source's key sets the colour and redraws; the value at the
    // time of binding is not taken, and a null value leaves the colour as it is. Replaces an
    // earlier binding; ends when the source object goes away.
    void bindColor(const Binding::Source &source);
    void unbindColor();
    QObject *observedObjectForTextColor() const;
    QString observedKeyPathForTextColor() const;

    QRectF ovalRect() const;
    qreal outlineWidth() const;

    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
