#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class QHBoxLayout;
class QPainterPath;

// The small borderless editor that changes one value of a record right at the control that
// shows it. It is a popup of the control's window, so a click anywhere else, Escape or Return
// closes it (Return is consumed); a click elsewhere also still acts on what it was aimed at,
// except on the control that opened the editor, where it only closes it. Closing always runs
// removeWindow, which ends typing first so that what was typed is stored, then lets go of the
// record. There is no OK or Cancel.
class FloatingEditorWindow : public QFrame {
    Q_OBJECT

public:
    enum class Shape { Rounded, Tab };

    explicit FloatingEditorWindow(Shape shape);
    ~FloatingEditorWindow() override;

    // Places the window with its top-left corner at the control's bottom-left corner moved by
    // `offset` (x to the right, y upwards), over the control's window, and gives it the keyboard.
    void presentAt(QWidget *control, const QPointF &offset);
    // Tidy-up after every way of closing; safe to call more than once.
    void removeWindow();
    // True from presentation to the tidy-up.
    bool isPresented() const { return m_presented; }
    // The control the editor was last presented at.
    QWidget *control() const { return m_control; }

Q_SIGNALS:
    void removed();

protected:
    // The editor's one row of fields, laid out on the window.
    QHBoxLayout *makeFieldRow(int spacing);
    // Appends the up and down arrows of one unit to `row`; each click, repeated while the
    // arrow is held, calls `step` with 1 or -1.
    void addStepper(QHBoxLayout *row, const std::function<void(int)> &step);
    // Ends typing and stores it; called first by removeWindow.
    virtual void commitEditing() { }
    // Lets go of the record and the controls' ties to it.
    virtual void unbind() { }
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The outline drawn, which is also where the editor takes presses.
    QPainterPath shapePath() const;

private:
    Shape m_shape;
    QPointer<QWidget> m_control;
    bool m_presented = false;
};
