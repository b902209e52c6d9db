#include "mainwindow/ListPlaceholderPage.h"

#include "mainwindow/ExtendetScrollView.h"
#include "mainwindow/ListBackgroundView.h"
#include "mainwindow/MainWindowController.h"

#include <QVBoxLayout>

ListPlaceholderPage::ListPlaceholderPage(MainWindowController *controller) : m_controller(controller) {}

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
    view();
    m_background->setDisplayMode(mode);
}

void ListPlaceholderPage::display()
{
    m_controller->resizeForListViewHeightAnimatesCompletionHandler(ListHeight, ResizeAnimation::None);
}
