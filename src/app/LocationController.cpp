/*
 * Hands out a single controller, made on the first call and never deleted.
 */
#include "app/LocationController.h"

LocationController *LocationController::sharedLocationController()
{
    static LocationController *controller = new LocationController;
    return controller;
}
