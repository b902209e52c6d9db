#pragma once

#include <QString>

namespace ModelNotifications {
// Lists and panes rebuild on it; the object is what changed, or the store controller.
inline const QString ModelChangedNotification = QStringLiteral("ModelChangedNotification");
} // namespace ModelNotifications
