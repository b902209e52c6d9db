#pragma once

#include <QWidget>

class QStackedWidget;
class TimelineDetailViewController;
class TimelineListViewController;

// The content of the timeline popover: two pages, the timeline list (shown first) and the
// detail panes of the current timeline. Each page is prepared every time it is shown.
class TimelineViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int ContentWidth = 330;
    static constexpr int ContentHeight = 330;

    explicit TimelineViewController(QWidget *parent = nullptr);

    TimelineListViewController *listViewController() const { return m_list; }
    // Made when first shown.
    TimelineDetailViewController *detailViewController() const { return m_detail; }
    // 0 the list, 1 the detail panes.
    int currentPage() const;

    void navigateForward();
    void navigateBack();
    // Closes the popover that shows this content.
    void closePopover();

Q_SIGNALS:
    void closeRequested();

private:
    QStackedWidget *m_pages = nullptr;
    TimelineListViewController *m_list = nullptr;
    TimelineDetailViewController *m_detail = nullptr;
};
