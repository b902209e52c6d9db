#pragma once

#include <QList>
#include <QWidget>

class NoScrollPageController;
class WelcomeContentViewController;

// The pager of the welcome window: five pages, stepped through one at a time with a slide.
class WelcomeBasicViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr double stepDelay = 0.1;
    static constexpr double slideDuration = 0.9;

    explicit WelcomeBasicViewController(QWidget *parent = nullptr);

    const QList<WelcomeContentViewController *> &viewControllerArray() const { return m_pages; }
    int currentIndex() const { return m_currentIndex; }
    WelcomeContentViewController *currentPage() const;
    NoScrollPageController *pageController() const { return m_pageController; }

    // Back to the first page, without a slide; run each time the window is shown.
    void viewWillAppear();
    // forward() or back() stepDelay seconds later.
    void showNext();
    void showPrevious();
    // Slide to the next or previous page; nothing at either end.
    void forward();
    void back();

Q_SIGNALS:
    void closeRequested();

private:
    void buildPages();
    void slideTo(int index);

    NoScrollPageController *m_pageController = nullptr;
    QList<WelcomeContentViewController *> m_pages;
    int m_currentIndex = 0;
};
