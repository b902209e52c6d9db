#pragma once

#include <QWidget>

class TimelineDetailViewController;
class TimelineMO;

// A pane of the timeline detail page; it edits the page's timeline directly.
class TimelinePane : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    void setTimelineDetailViewController(TimelineDetailViewController *page) { m_page = page; }
    TimelineDetailViewController *timelineDetailViewController() const { return m_page; }
    TimelineMO *timeline() const;

    virtual void prepaireForDisplay() { }

private:
    TimelineDetailViewController *m_page = nullptr; // the page owns the pane
};
