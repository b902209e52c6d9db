#pragma once

#include "model/ListItemInterface.h"

#include <optional>

class AdditionMO;

// The optional side of a row of the main list, answered by the items of the addition sources
// (and any other row object that offers more than texts). The list asks an object for it with
// dynamic_cast; an object without it offers no menu, removal or search text.
class ListItemOperations {
public:
    virtual ~ListItemOperations() = default;

    // The text the search words must occur in, and the sort key among a source's items.
    virtual QString searchString() const = 0;
    virtual QString sortString() const = 0;
    // The addition record that stands for the item; null while nothing was counted on it.
    virtual AdditionMO *addition() const { return nullptr; }

    virtual std::optional<ListItemMenu> menuForItem() const { return std::nullopt; }
    // Nothing when the item cannot be removed; else whether the row is to leave the list.
    virtual std::optional<bool> removeItem() { return std::nullopt; }
    virtual std::optional<bool> additionMenuActionForTag(int tag)
    {
        Q_UNUSED(tag)
        return std::nullopt;
    }
    // True when removeItem() deletes something kept outside the program (a calendar event, a
    // reminder), so that the list asks the user first.
    virtual bool removalDeletesOutsideData() const { return false; }
    // True when the menu action of that tag deletes something kept outside the program.
    virtual bool menuTagDeletesOutsideData(int tag) const
    {
        Q_UNUSED(tag)
        return false;
    }
};
