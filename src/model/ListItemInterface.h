#pragma once

#include <QColor>
#include <QList>
#include <QString>

// Actions of item-menu entries; the main list's controller answers them.
namespace ListItemActions {
inline const QString selectListItem = QStringLiteral("selectListItem");
inline const QString showInfo = QStringLiteral("showInfo");
inline const QString removeListItem = QStringLiteral("removeListItem");
inline const QString additionMenuAction = QStringLiteral("additionMenuAction");
} // namespace ListItemActions

// One entry of an item menu, as data: the view turns it into a menu entry with no target and
// an empty key equivalent.
struct ListItemMenuEntry {
    enum class Type { Action, Separator };

    Type type = Type::Action;
    QString title;
    QString action;
    int tag = 0;
    bool enabled = true;

    static ListItemMenuEntry separator() { return { Type::Separator, {}, {}, 0, false }; }
    friend bool operator==(const ListItemMenuEntry &, const ListItemMenuEntry &) = default;
};

// The context menu of a row of the main list.
struct ListItemMenu {
    static inline const QString DefaultTitle = QStringLiteral("Item Menu");

    QString title = DefaultTitle;
    QList<ListItemMenuEntry> entries;
};

// A row of the main list that is not a stored record: the texts, image and identity the list
// cell shows.
class ListItemInterface {
public:
    static inline const QString ListCellIdentifier = QStringLiteral("listCell");

    virtual ~ListItemInterface() = default;

    virtual QString cellIdentifier() const { return ListCellIdentifier; }
    virtual QString listTitle() const = 0;
    virtual QString subText1() const = 0;
    virtual QString subText2() const = 0;
    virtual QColor subText2Color() const = 0;
    virtual QString subText3() const = 0;
    // The name of the row image.
    virtual QString image() const = 0;
    // Stable for the item's life, unique among items.
    virtual QString internalUUID() const = 0;
    virtual bool isShowingDetails() const = 0;
    virtual void setIsShowingDetails(bool showing) = 0;
    // What the row tells when the pointer rests on it; empty for nothing.
    virtual QString toolTip() const { return {}; }
};
