#pragma once

#include <QList>
#include <QString>

// One of a notification's additional actions: `identifier` comes back when it is chosen.
struct UserNotificationAction {
    QString identifier;
    QString title;

    friend bool operator==(const UserNotificationAction &, const UserNotificationAction &) = default;
};

// A notification as the program fills it; `identifier` names it for replacing, removing and
// for telling which notification the user answered. Texts are plain text.
struct UserNotification {
    QString identifier;
    QString title;
    QString informativeText;
    QString actionButtonTitle; // empty: no action button
    QList<UserNotificationAction> additionalActions;
    // UntilAnswered: stays on screen, with no expiry, until the user acts on it or it is removed.
    enum class Persistence { Expires, UntilAnswered };
    Persistence persistence = Persistence::Expires;

    friend bool operator==(const UserNotification &, const UserNotification &) = default;
};
