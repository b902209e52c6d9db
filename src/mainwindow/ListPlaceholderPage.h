#pragma once

#include "mainwindow/MainListPage.h"

#include <QPointer>

class ExtendetScrollView;
class ListBackgroundView;
class MainWindowController;

// Stands in the page strip for the main list until the list itself is installed: an empty list
// surface of a fixed height, with the list's scroll gestures.
class ListPlaceholderPage : public MainListPage {
public:
    static constexpr double ListHeight = 200;

    explicit ListPlaceholderPage(MainWindowController *controller);
    ~ListPlaceholderPage() override;

    QWidget *view() override;
    void setDisplayMode(ListDisplayMode mode) override;
    void setSearchString(const QString &) override { }
    bool selectNextRow(RowDirection) override { return false; }
    void selectListItem(const QVariant &) override { }
    ListSelection tableSelectedItem() const override { return {}; }
    void showInfo() override { }
    void display() override;

private:
    MainWindowController *m_controller;
    QPointer<ListBackgroundView> m_background;
    QPointer<ExtendetScrollView> m_scrollView;
};
