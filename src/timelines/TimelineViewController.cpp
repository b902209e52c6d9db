/*
 * Switches a stacked widget between the list page and the detail page. The list is built and
 * prepared at construction, the detail page on the first forward step and then reused. A page is
 * prepared before it becomes current, so its old content does not show.
 */
#include "timelines/TimelineViewController.h"

#include "timelines/TimelineDetailViewController.h"
#include "timelines/TimelineListViewController.h"

#include <QStackedWidget>
#include <QVBoxLayout>

// Outside any namespace, as the resource's initialiser is declared where the macro stands.
static void initTimelineResources()
{
    Q_INIT_RESOURCE(timelines);
}

TimelineViewController::TimelineViewController(QWidget *parent)
    : QWidget(parent)
{
    // The images live in the static library, whose resource object nothing else references.
    initTimelineResources();
    setObjectName(QStringLiteral("timelineViewController"));
    setFixedSize(ContentWidth, ContentHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_list = new TimelineListViewController(m_pages);
    m_pages->addWidget(m_list);
    m_list->setTimelineViewController(this);
    m_list->prepaireForDisplay();
}

int TimelineViewController::currentPage() const
{
    return m_pages->currentIndex();
}

void TimelineViewController::navigateForward()
{
    if (!m_detail) {
        m_detail = new TimelineDetailViewController(m_pages);
        m_pages->addWidget(m_detail);
    }
    // Runs on each forward step, since the kept page may still hold what it showed for another
    // timeline.
    m_detail->setTimelineViewController(this);
    m_detail->prepaireForDisplay();
    m_pages->setCurrentWidget(m_detail);
}

void TimelineViewController::navigateBack()
{
    m_list->setTimelineViewController(this);
    m_list->prepaireForDisplay();
    m_pages->setCurrentWidget(m_list);
    // Has to follow the switch, when the list is the current page; for the first showing the
    // popover makes this call itself.
    m_list->prepaireAfterDisplay();
}

void TimelineViewController::closePopover()
{
    Q_EMIT closeRequested();
}
