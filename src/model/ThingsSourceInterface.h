#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// What the to-do addition records ask of the to-do source. A to-do record is a dictionary of
// the to-do's fields ("itemIdent", "itemName", "itemNotes", dates as QDateTime). Installed at
// launch; with none installed a to-do addition answers from its snapshot and acts on nothing.
class ThingsSourceInterface {
public:
    virtual ~ThingsSourceInterface() = default;

    static std::shared_ptr<ThingsSourceInterface> shared() { return s_shared.lock(); }
    // Held weakly: the source that installs itself stays its own owner.
    static void setShared(const std::shared_ptr<ThingsSourceInterface> &source) { s_shared = source; }

    // Reads one to-do now; runs the event loop until the to-do manager answers or its time
    // limit passes. Nothing when it is unknown or cannot be read.
    virtual std::optional<QVariantMap> getItemWithEntryId(const QString &itemIdent) = 0;
    // Reads one to-do without waiting: the handler gets the answer on the main thread, nothing
    // when it is unknown or cannot be read. A source that answers at once may call it at once.
    using ItemHandler = std::function<void(const std::optional<QVariantMap> &record)>;
    virtual void requestItemWithEntryId(const QString &itemIdent, ItemHandler handler)
    {
        handler(getItemWithEntryId(itemIdent));
    }
    virtual void showItem(const QVariantMap &record) = 0;
    virtual void completeItem(const QVariantMap &record) = 0;
    // Write the record's "itemName" or "itemNotes" to the to-do named by its "itemIdent": called
    // for each key typed, so a source may wait for the typing to pause and write the last one.
    virtual void updateTitleForItem(const QVariantMap &record) = 0;
    virtual void updateNotesForItem(const QVariantMap &record) = 0;
    // Starts a refresh of the offered to-dos unless one started less than 2 s ago.
    virtual void requestToDos() = 0;

private:
    static inline std::weak_ptr<ThingsSourceInterface> s_shared;
};
