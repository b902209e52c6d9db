/*
 * Counts and logs each request for the welcome window on one instance, made on first use and never
 * deleted.
 */
#include "app/WelcomeWindowController.h"

#include "app/AppLog.h"

WelcomeWindowController *WelcomeWindowController::sharedWindowController()
{
    static WelcomeWindowController *controller = new WelcomeWindowController;
    return controller;
}

void WelcomeWindowController::showWindow()
{
    ++m_showCount;
    qCInfo(lcApp) << "welcome window requested";
}
