#pragma once

#include <QObject>

// Watches the address book for changes of the clients' cards.
class ContactController : public QObject
{
    Q_OBJECT

public:
    static ContactController *sharedContactController();

private:
    ContactController() = default;
};
