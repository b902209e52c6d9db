/*
 * Creates one controller on first use and never deletes it.
 */
#include "app/ContactController.h"

ContactController *ContactController::sharedContactController()
{
    static ContactController *controller = new ContactController;
    return controller;
}
