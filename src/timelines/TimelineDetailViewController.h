#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QSvgRenderer;
class QToolButton;
class QWidget;
class TimelineMO;
class TimelinePane;
class TimelineViewController;

// The second page of the timeline popover: the current timeline in six panes chosen by a row of
// buttons (Defaults, Additions, Locations, Note, Contact, Stats). A pane lives while it is shown;
// every preparation reloads the current timeline and opens the Defaults pane.
class TimelineDetailViewController : public QWidget {
    Q_OBJECT

public:
    enum PaneIndex { Defaults = 0, Additions = 1, Locations = 2, Note = 3, Contact = 4, Stats = 5 };
    static constexpr double DoneDelaySeconds = 0.1;

    explicit TimelineDetailViewController(QWidget *parent = nullptr);
    ~TimelineDetailViewController() override;

    void setTimelineViewController(TimelineViewController *controller);
    TimelineViewController *timelineViewController() const;

    TimelineMO *timeline() const;
    void setTimeline(TimelineMO *timeline);
    TimelinePane *currentViewController() const { return m_current; }
    QToolButton *paneButton(int index) const { return m_buttons.at(size_t(index)); }

    void prepaireForDisplay();
    void viewModeButtonAction(int tag);
    void changeViewControllerForIndex(int index);
    void doneAction();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TimelineMO> m_timeline;
    QPointer<TimelineViewController> m_timelineViewController;
    TimelinePane *m_current = nullptr;
    QWidget *m_containerView = nullptr;
    QSvgRenderer *m_background = nullptr;
    std::array<QToolButton *, 6> m_buttons {};
};
