/*
 * Shows an empty list surface and asks the window for a fixed height, so that the window can work
 * without a real list. The view is built on first use, by whichever of view() and setDisplayMode
 * comes first. A mode change resizes the window later and animated, display() at once and without
 * animation. The controller is held as a plain pointer and has to outlive the page.
 */
#include "mainwindow/ListPlaceholderPage.h"

#include "mainwindow/ExtendetScrollView.h"
#include "mainwindow/ListBackgroundView.h"
#include "mainwindow/MainWindowController.h"

#include "platform/Scheduler.h"

#include <QVBoxLayout>

ListPlaceholderPage::ListPlaceholderPage(MainWindowController *controller)
    : m_controller(controller)
{
}

ListPlaceholderPage::~ListPlaceholderPage()
{
    // The page strip owns the view once shown; otherwise it goes with the page.
    if (m_background && !m_background->parent())
        delete m_background;
}

QWidget *ListPlaceholderPage::view()
{
    if (!m_background) {
        m_background = new ListBackgroundView;
        m_scrollView = new ExtendetScrollView(m_controller, m_background);
        m_scrollView->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *content = new QWidget;
        content->setAttribute(Qt::WA_TranslucentBackground);
        m_scrollView->setWidget(content);
        auto *layout = new QVBoxLayout(m_background);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scrollView);
    }
    return m_background;
}

void ListPlaceholderPage::setDisplayMode(ListDisplayMode mode)
{
    // Called for its side effect: the background is used on the next line, and the mode may be set
    // before anyone has asked for the view.
    view();
    m_background->setDisplayMode(mode);
    // A list sizes the window once its rows have been rebuilt for the new mode.
    QPointer<MainWindowController> controller = m_controller;
    // The callback captures its own guarded pointer instead of the page, so it does not depend on
    // the page still being there.
    Scheduler::shared()->rearm(m_background, QStringLiteral("resize"), {}, 0.1, [controller] {
        if (controller)
            controller->resizeForListViewHeightAnimatesCompletionHandler(ListHeight, ResizeAnimation::Animated);
    });
}

void ListPlaceholderPage::display()
{
    m_controller->resizeForListViewHeightAnimatesCompletionHandler(ListHeight, ResizeAnimation::None);
}
