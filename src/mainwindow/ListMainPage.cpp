/*
 * Connects the list's controller and the journal rows with the main window. Requests from the
 * window go down to the controller or the journal, while height, mode and typed text come back
 * through a handler and two signals set up in the constructor. The widgets are built on the first
 * call of view(); until then a mode change reaches only the controller, and view() catches up from
 * it. The controller keeps ownership of the list's own widget, so the destructor has to detach it
 * from the scroll view.
 */
#include "mainwindow/ListMainPage.h"

#include "mainwindow/ExtendetScrollView.h"
#include "mainwindow/ListBackgroundView.h"
#include "mainwindow/ListJournalRows.h"
#include "mainwindow/ListTableView.h"
#include "mainwindow/ListViewController.h"
#include "mainwindow/MainWindowController.h"
#include "model/TimeRecordMO.h"

#include <QVBoxLayout>

// Members are initialised in the order of their declaration, so the list exists when the journal
// takes its pointer. On destruction m_window goes after the list, so the handlers below can still
// test it while the list is being torn down.
ListMainPage::ListMainPage(MainWindowController *window, std::shared_ptr<ListCountingActions> actions)
    : m_window(window)
    , m_list(std::make_unique<ListViewController>(std::move(actions)))
    , m_journal(std::make_shared<ListJournalRows>(m_list.get()))
{
    m_list->setJournalSource(m_journal);
    m_list->setResizeHandler(
        [this](float height, ListViewController::Animate animate, std::function<void()> completion) {
            // With the window gone nothing is resized, but the completion still runs; otherwise
            // the work the list has put off until then would never happen.
            if (!m_window) {
                completion();
                return;
            }
            m_window->resizeForListViewHeightAnimatesCompletionHandler(height,
                animate == ListViewController::Animate::Yes ? ResizeAnimation::Animated : ResizeAnimation::None,
                std::move(completion));
        });
    QObject::connect(m_list.get(), &ListViewController::windowDisplayModeRequested, m_list.get(), [this](int mode) {
        if (m_window)
            m_window->setDisplayMode(static_cast<WindowDisplayMode>(mode));
    });
    QObject::connect(m_list.get(), &ListViewController::textTyped, m_list.get(), [this](const QString &text) {
        if (m_window)
            m_window->typeInSearchField(text);
    });
}

ListMainPage::~ListMainPage()
{
    // The page strip owns the view once shown; otherwise it goes with the page. The list's own
    // view is its controller's, so it leaves the scroll view first.
    if (m_scrollView)
        m_scrollView->takeWidget();
    // A parent means that the strip owns the view and will delete it. Deleting the background
    // takes the scroll view with it, as its child.
    if (m_background && !m_background->parent())
        delete m_background;
}

QWidget *ListMainPage::makeReportPanel(QWidget *parent)
{
    return m_journal->makeReportPanel(parent);
}

void ListMainPage::addReportAction(QWidget *button)
{
    m_journal->addReportAction(button);
}

void ListMainPage::exportReportAction(QWidget *button)
{
    // Set before the menu opens: the export call blocks while the menu is up, and the alert can be
    // raised from within it.
    m_journal->setAlertParent(button ? button->window() : nullptr);
    m_journal->exportReportAction(button);
}

QWidget *ListMainPage::view()
{
    if (!m_background) {
        m_background = new ListBackgroundView;
        m_scrollView = new ExtendetScrollView(m_window, m_background);
        m_scrollView->viewport()->setAutoFillBackground(false);
        // The list scrolls its rows itself; this view only takes the sideways pulls.
        m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QWidget *list = m_list->view();
        if (ListTableView *table = m_list->tableView()) {
            // The background draws the light surface with its rounded corners; rows draw on it.
            QPalette colours = table->palette();
            // Only this role is changed on a copy of the palette, so the table keeps its other
            // colours.
            colours.setColor(QPalette::Base, Qt::transparent);
            table->setPalette(colours);
            table->viewport()->setAutoFillBackground(false);
        }
        // From here the scroll view would delete the list's widget along with itself, which is why
        // the destructor calls takeWidget() first.
        m_scrollView->setWidget(list);
        // The scroll area makes its widget fill itself, square; the background's rounded
        // surface is to show through.
        list->setAutoFillBackground(false);
        auto *layout = new QVBoxLayout(m_background);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scrollView);
        // The mode may have been set before the background existed, so it is read back from the
        // list.
        m_background->setDisplayMode(static_cast<ListDisplayMode>(m_list->displayMode()));
    }
    return m_background;
}

ListBackgroundView *ListMainPage::backgroundView() const
{
    return m_background;
}

ExtendetScrollView *ListMainPage::scrollView() const
{
    return m_scrollView;
}

void ListMainPage::setDisplayMode(ListDisplayMode mode)
{
    // The enums are converted by number, here and in view(), so their values have to stay in step.
    m_list->setDisplayMode(static_cast<ListViewController::DisplayMode>(mode));
    if (m_background)
        m_background->setDisplayMode(mode);
}

void ListMainPage::setSearchString(const QString &text)
{
    m_list->setSearchString(text);
}

bool ListMainPage::selectNextRow(RowDirection direction)
{
    return m_list->selectNextRow(
        direction == RowDirection::Down ? ListViewController::Direction::Down : ListViewController::Direction::Up);
}

void ListMainPage::selectListItem(const QVariant &record)
{
    // A variant that holds no object pointer gives null, which is passed on to the list.
    m_list->selectListItem(record.value<QObject *>());
}

ListSelection ListMainPage::tableSelectedItem() const
{
    QObject *item = m_list->tableSelectedItem();
    ListSelection selection;
    if (!item)
        return selection;
    if (auto record = qobject_cast<TimeRecordMO *>(item)) {
        selection.kind = ListSelection::Kind::WorkTime;
        // Stored as a QObject pointer, the type that selectListItem reads, so the record can be
        // handed back to it unchanged.
        selection.workTime.record = QVariant::fromValue<QObject *>(record);
        selection.workTime.state = static_cast<int>(record->cState());
        selection.workTime.endDate = record->endDate();
        return selection;
    }
    selection.kind = ListSelection::Kind::Other;
    return selection;
}

void ListMainPage::showInfo()
{
    m_list->showInfo();
}

void ListMainPage::display()
{
    m_list->display();
}

void ListMainPage::cleenupAfterDisplay()
{
    m_list->cleenupAfterDisplay();
}

void ListMainPage::focusTable()
{
    if (ListTableView *table = m_list->tableView())
        table->setFocus();
}
