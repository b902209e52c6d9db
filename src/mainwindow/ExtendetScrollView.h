#pragma once

#include <QPointer>
#include <QScrollArea>

class MainWindowController;

// The main list's scroll view. Pulling the content sideways past its edge switches the window:
// past the left edge into search mode, past the right edge back to normal mode from search, or
// to start/stop in normal mode. One pull triggers one action; the next needs the content to come
// to rest at its origin first.
// Spelled as the design names the class.
class ExtendetScrollView : public QScrollArea {
    Q_OBJECT

public:
    enum class ScrollState : qint64 { Idle = 0, RightHandled = 1, LeftHandled = 2 };
    static constexpr double Threshold = 15;
    static constexpr double PassLimit = 20;

    explicit ExtendetScrollView(MainWindowController *controller, QWidget *parent = nullptr);

    ScrollState scrollState() const { return m_scrollState; }
    double pullOffset() const { return m_pull; }
    // One scroll event seen with the visible area's horizontal origin at `x` (negative beyond the
    // left edge). Answers whether the event goes on to the ordinary scrolling.
    bool scrollWheel(double x);
    // The visible area moved to horizontal origin `x`.
    void reflectScrolledClipView(double x);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void setPull(double x);

    QPointer<MainWindowController> m_controller;
    ScrollState m_scrollState = ScrollState::Idle;
    double m_pull = 0;
};
