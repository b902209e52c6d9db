#pragma once

#include "widgets/Animation.h"

#include <QPointer>
#include <QStackedWidget>

enum class PageTransition { None, HorizontalStrip };

// A strip of pages, one shown at a time. Horizontal scrolling pages through it only while
// allowScrolling is on; otherwise scroll-wheel events over it are dropped. setSelectedIndex()
// works either way, and with the horizontal-strip transition slides the new page in.
class NoScrollPageController : public QStackedWidget {
    Q_OBJECT

public:
    // The scroll distance (in wheel angle units, 120 a notch) that turns one page.
    static constexpr int pagingDistance = 120;

    explicit NoScrollPageController(QWidget *parent = nullptr);

    bool allowScrolling() const { return m_allowScrolling; }
    void setAllowScrolling(bool allowScrolling) { m_allowScrolling = allowScrolling; }

    int selectedIndex() const { return currentIndex(); }
    // Out-of-range indexes are ignored. The index changes at once; a slide runs for
    // transitionDuration() and ends early with completeTransition().
    void setSelectedIndex(int index, PageTransition transition = PageTransition::None);
    QWidget *selectedPage() const { return currentWidget(); }

    PageTransition transitionStyle() const { return m_transitionStyle; }
    // The transition that scroll paging uses.
    void setTransitionStyle(PageTransition style) { m_transitionStyle = style; }
    double transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(double seconds) { m_transitionDuration = seconds; }
    bool isTransitioning() const;
    void completeTransition();

Q_SIGNALS:
    void selectedIndexChanged(int index);
    void transitionCompleted();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void placePages(QWidget *from, QWidget *to, int direction, double progress);

    bool m_allowScrolling = false;
    PageTransition m_transitionStyle = PageTransition::HorizontalStrip;
    double m_transitionDuration = Animation::defaultDuration;
    int m_scrollDistance = 0;
};
