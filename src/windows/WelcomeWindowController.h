#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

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
    void showWindow();
    void close();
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
};
