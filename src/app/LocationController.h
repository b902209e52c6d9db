#pragma once

#include <QObject>

// Follows the user's position and the places of the timelines.
class LocationController : public QObject
{
    Q_OBJECT

public:
    static LocationController *sharedLocationController();

private:
    LocationController() = default;
};
