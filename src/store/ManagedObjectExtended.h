#pragma once

#include <QString>

class ManagedObject;
class ManagedObjectContext;

// Store-level operations every record answers.
class ManagedObjectExtended
{
public:
    // The first record of `entityName` with that `buid`, soft-deleted ones included; nullptr
    // when there is none or the fetch fails. A null context means the main-queue context.
    static ManagedObject *getItemWithName(const QString &entityName, const QString &buid,
                                          ManagedObjectContext *context = nullptr);
    // Hands the record to the record sync; with the sync switched off that saves the record's
    // own context (later, on its queue).
    static void sync(ManagedObject *object);
};
