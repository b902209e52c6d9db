#pragma once

#include "mainwindow/MainListPage.h"

#include <QPointer>

#include <memory>

class ExtendetScrollView;
class ListBackgroundView;
class ListCountingActions;
class ListJournalRows;
class ListViewController;
class MainWindowController;

// Hosts the main list in the main window's page strip: passes the window's requests to the
// list's controller, and the list's height and mode requests back to the window. Its view is the
// rounded list background holding the over-scroll view, which holds the list.
class ListMainPage : public MainListPage {
public:
    ListMainPage(MainWindowController *window, std::shared_ptr<ListCountingActions> actions);
    ~ListMainPage() override;

    ListViewController *listViewController() const { return m_list.get(); }
    ListBackgroundView *backgroundView() const;
    ExtendetScrollView *scrollView() const;

    QWidget *view() override;
    void setDisplayMode(ListDisplayMode mode) override;
    void setSearchString(const QString &text) override;
    bool selectNextRow(RowDirection direction) override;
    void selectListItem(const QVariant &record) override;
    ListSelection tableSelectedItem() const override;
    void showInfo() override;
    void display() override;
    void cleenupAfterDisplay() override;
    void focusTable() override;
    QWidget *makeReportPanel(QWidget *parent) override;
    void addReportAction(QWidget *button) override;
    void exportReportAction(QWidget *button) override;
    ListJournalRows *journalRows() const { return m_journal.get(); }

private:
    QPointer<MainWindowController> m_window;
    std::unique_ptr<ListViewController> m_list;
    std::shared_ptr<ListJournalRows> m_journal;
    QPointer<ListBackgroundView> m_background;
    QPointer<ExtendetScrollView> m_scrollView;
};
