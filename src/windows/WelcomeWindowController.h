#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QWidget;
class WelcomeBasicViewController;

// The welcome window shown at launch while "showWelcomeScreen" is set: a frameless dark window,
// moved by dragging its background, that holds the five-page pager. Closing it keeps the
// controller; showing it again starts at the first page.
class WelcomeWindowController : public QObject {
    Q_OBJECT

public:
    static WelcomeWindowController *sharedWindowController();
    // Takes the shared controller and its window down (at quit, while the application exists).
    static void releaseSharedWindowController();
    ~WelcomeWindowController() override;

    // Made on first use.
    QWidget *window();
    WelcomeBasicViewController *pager();
    // Shows the window in front. Placed once per run: centred on the screen, or beside
    // `besides` (the main window's frame) when the centre would cover it.
    void showWindow(const QRect &besides = QRect());
    // Raises the shown window above the others and gives it the keyboard.
    void bringToFront();
    bool isVisible() const;
    void close();
    // Where a window of `size` goes on `available` so that it does not cover `besides`.
    static QPoint placement(const QRect &available, const QSize &size, const QRect &besides);
    bool windowShouldClose() const { return true; }
    int showCount() const { return m_showCount; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WelcomeWindowController() = default;
    void awakeFromNib();

    QPointer<QWidget> m_window;
    QPointer<WelcomeBasicViewController> m_pager;
    QPoint m_dragOffset;
    bool m_dragging = false;
    int m_showCount = 0;
    bool m_placed = false;
};
