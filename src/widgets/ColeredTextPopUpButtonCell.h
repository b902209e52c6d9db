#pragma once

#include "widgets/Binding.h"

#include <QColor>
#include <QComboBox>

enum class ControlSize { Regular, Small, Mini };

// A pop-up (or pull-down) button that draws its title in a colour of its own, which can follow a
// key of an observed object (the binding "textColor"), and draws its own grey arrows.
// Spelled as the design names the class.
class ColeredTextPopUpButtonCell : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    explicit ColeredTextPopUpButtonCell(QWidget *parent = nullptr);

    // Yellow for a new button; light grey when set to an invalid colour.
    QColor textColor() const;
    void setTextColor(const QColor &color);

    // Each change of the source's key after binding sets the text colour; a null value leaves it.
    void bindTextColor(const Binding::Source &source);
    void unbindTextColor();
    QObject *observedObjectForTextColor() const;
    QString observedKeyPathForTextColor() const;

    // A pull-down button shows one arrow pointing down, a pop-up button an up and a down arrow.
    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size);

    qreal arrowAreaWidth() const;
    QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor;
    bool m_pullsDown = false;
    bool m_bordered = false;
    ControlSize m_controlSize = ControlSize::Regular;
};
