#pragma once

#include "timelines/TimelinePane.h"

class QListWidget;

// The Additions pane: the items the timeline's recent work-times were counted on (their main
// additions), newest first, each once.
class TimelineAdditionsViewController : public TimelinePane {
    Q_OBJECT

public:
    // How many of the newest work-times are looked at.
    static constexpr int RecentWorkTimes = 100;

    explicit TimelineAdditionsViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;
    QListWidget *listView() const { return m_list; }

private:
    QListWidget *m_list = nullptr;
};
