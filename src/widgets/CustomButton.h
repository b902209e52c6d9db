#pragma once

#include <QPointF>
#include <QPushButton>

#include <optional>

// What a mouse press carried; kept in place of the event, which Qt does not let outlive its delivery.
struct MouseDownEvent {
    QPointF position; // in the button's coordinates
    QPointF globalPosition; // on the screen
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    quint64 timestamp = 0; // milliseconds, as the event gave it
};

// A plain push button that remembers its last press, so that an action can ask where and with
// which keys the click began (to place a menu, or to vary on modifiers).
class CustomButton : public QPushButton {
    Q_OBJECT

public:
    explicit CustomButton(QWidget *parent = nullptr);
    explicit CustomButton(const QString &text, QWidget *parent = nullptr);

    // None until the first press.
    std::optional<MouseDownEvent> lastDownEvent() const { return m_lastDownEvent; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::optional<MouseDownEvent> m_lastDownEvent;
};
