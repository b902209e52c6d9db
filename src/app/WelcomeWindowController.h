#pragma once

#include <QObject>

// The welcome window shown at launch while "showWelcomeScreen" is set.
class WelcomeWindowController : public QObject
{
    Q_OBJECT

public:
    static WelcomeWindowController *sharedWindowController();

    void showWindow();
    int showCount() const { return m_showCount; }

private:
    WelcomeWindowController() = default;
    int m_showCount = 0;
};
