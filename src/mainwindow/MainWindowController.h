#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Owns the main window: shows, hides and raises it, and knows whether it is covered.
class MainWindowController : public QObject
{
    Q_OBJECT

public:
    static MainWindowController *sharedMainWindowController();

    bool isVisible() const;
    // True while the visible window is fully covered by other windows.
    bool occluded() const { return m_occluded; }
    void setOccluded(bool occluded) { m_occluded = occluded; }

    void showWindow();
    void close();
    void bringToFront();
    void showSearchField();
    int searchFieldRequests() const { return m_searchFieldRequests; }

    QWidget *window() const;

private:
    MainWindowController() = default;
    void makeWindow();

    QPointer<QWidget> m_window;
    bool m_occluded = false;
    int m_searchFieldRequests = 0;
};
