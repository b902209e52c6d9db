#include "mainwindow/MainWindowController.h"

#include <QWidget>

MainWindowController *MainWindowController::sharedMainWindowController()
{
    static MainWindowController *controller = new MainWindowController;
    return controller;
}

void MainWindowController::makeWindow()
{
    if (m_window)
        return;
    m_window = new QWidget;
    m_window->setWindowTitle(QStringLiteral("Vorlo"));
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->resize(360, 520);
}

bool MainWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

void MainWindowController::showWindow()
{
    makeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindowController::close()
{
    if (m_window)
        m_window->hide();
    m_occluded = false;
}

void MainWindowController::bringToFront()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
    m_occluded = false;
}

void MainWindowController::showSearchField()
{
    ++m_searchFieldRequests;
}

QWidget *MainWindowController::window() const
{
    return m_window;
}
