#include "contacts/ContactController.h"

#include "contacts/VCardFolderAddressBook.h"
#include "model/AddressBookInterface.h"
#include "model/ClientMO.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>

namespace {
ContactController *s_controller = nullptr;
}

ContactController *ContactController::sharedContactController()
{
    if (!s_controller) {
        if (!AddressBookInterface::shared()) {
            AddressBookInterface::setShared(
                std::make_shared<VCardFolderAddressBook>(VCardFolderAddressBook::defaultFolder()));
            // The folder watcher must go while the application still runs.
            if (auto *app = QCoreApplication::instance())
                QObject::connect(
                    app, &QCoreApplication::aboutToQuit, app, [] { AddressBookInterface::setShared(nullptr); });
        }
        s_controller = new ContactController;
    }
    return s_controller;
}

void ContactController::resetSharedContactController()
{
    delete s_controller;
    s_controller = nullptr;
}

ContactController::ContactController()
{
    NotificationCenter::defaultCenter()->addObserver(this, AddressBookInterface::DatabaseChangedExternallyNotification,
        nullptr, [this](const Notification &note) { addressBookChangeExtern(note); });
    // A folder still being read on a worker: its clients are read again once it is there.
    auto *folder = dynamic_cast<VCardFolderAddressBook *>(AddressBookInterface::shared().get());
    if (folder && !folder->hasLoaded())
        connect(folder, &VCardFolderAddressBook::loaded, this, [] { ClientMO::validateAllClients(); });
    ClientMO::validateAllClients();
}

void ContactController::addressBookChangeExtern(const Notification &notification)
{
    // Persons added or removed elsewhere are not passed on: only updated ones are.
    const QVariant updated = notification.userInfo.value(AddressBookInterface::UpdatedRecordsKey);
    if (updated.isValid())
        ClientMO::updateRecordsWithRecordIDArray(updated.toStringList());
}
