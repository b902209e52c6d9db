#pragma once

#include "inspectors/AdditionDetail.h"
#include "inspectors/InfoSection.h"

class QLabel;
class QMenu;
class QToolButton;

// The one-line action section of a reminder, a calendar event or a to-do: complete, show in
// its application, and a menu with the delete command. In an addition inspector it acts on the
// list item and closes the popover once the item is dealt with; in a work-time inspector it
// acts on the work-time's addition record, can expand, and stays open after show and delete.
// A delete that fails keeps the popover open and says so.
class AdditionActionInfoViewController : public InfoSection {
    Q_OBJECT

public:
    using Kind = AdditionDetail::Kind;

    AdditionActionInfoViewController(Kind kind, InfoPopoverContainer *container, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setDisplayMode(DisplayMode mode) override;
    void displayShort() override;
    void displayDetails() override;
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

    QToolButton *completeButton() const { return m_complete; }
    QToolButton *showButton() const { return m_show; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *actionMenu() const { return m_menu; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    // Enables or disables the complete segment (a completed reminder cannot be completed).
    void setCompleteEnabled(bool enabled);
    void refresh();

    void completeAction();
    void showAction();
    void deleteAction();

private:
    AdditionDetail detail() const;

    Kind m_kind;
    QLabel *m_caption = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QToolButton *m_complete = nullptr;
    QToolButton *m_show = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
};
