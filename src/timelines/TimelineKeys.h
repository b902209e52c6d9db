#pragma once

#include "engine/CountController.h"
#include "services/DefaultsKeys.h"

// The settings and notifications the timeline views read, under their one definition.
namespace TimelineKeys {
inline const QString &ShowLocationTimelines = DefaultsKeys::ShowLocationTimelines;
inline const QString &ShowArchivedTimelines = DefaultsKeys::ShowArchivedTimelines;
inline const QString &ChangeOfRegionsNotification = CountController::ChangeOfRegionsNotification;
} // namespace TimelineKeys
