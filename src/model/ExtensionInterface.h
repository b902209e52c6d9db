#pragma once

#include <QString>

class ExtensionIdentifierMO;

// What the work-time operations ask of one extension about the items it wrote for a work-time.
// Neither call answers; what an extension does with the change, and its failures, are its own.
class ExtensionInterface {
public:
    virtual ~ExtensionInterface() = default;

    // The work-time of the link has new times.
    virtual void updateItemWithIdentifier(ExtensionIdentifierMO *link) = 0;
    // The work-time of the link has been deleted.
    virtual void removeItemWithIdentifier(ExtensionIdentifierMO *link) = 0;
    // The deletion of the link's work-time was undone: what removeItemWithIdentifier took away
    // comes back.
    virtual void restoreItemWithIdentifier(ExtensionIdentifierMO *link) = 0;
    // The title the user knows the extension by where removeItemWithIdentifier takes its item
    // away (a calendar's event); empty where what it wrote stays (a file's line).
    virtual QString removesItemsAs() const { return {}; }
};
