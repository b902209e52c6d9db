#pragma once

#include <QObject>

struct Notification;

// Keeps the clients' copies of their cards current: re-reads every client at start and the
// clients whose persons changed while the program runs.
class ContactController : public QObject {
    Q_OBJECT

public:
    // Made on first use; installs the vCard folder address book when none is installed.
    static ContactController *sharedContactController();
    // Drops the shared instance (tests).
    static void resetSharedContactController();

    void addressBookChangeExtern(const Notification &notification);

private:
    ContactController();
};
