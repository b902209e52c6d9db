/*
 * Shows one reminder, event or to-do as a section of the info popover, with buttons to complete
 * it, show it in its application or delete it. The section keeps only its kind; detail() asks the
 * container for the inspected item whenever it is needed, so the title and the actions work on
 * what the container holds at that moment. Whether the popover also shows a time record decides if
 * the section can expand and if the popover stays open after showing or deleting.
 */
#include "inspectors/AdditionActionInfoViewController.h"

#include "inspectors/InfoPopoverContainer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Builds one small flat button of the row. It takes no focus, so a click on it does not move the
// keyboard focus, and the style hides the menu arrow, which would not fit beside the sign in 26 by
// 20 pixels.
QToolButton *segment(const QString &text, const QString &tip, QWidget *parent)
{
    auto button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setFixedSize(26, 20);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #c8c8c8; border-radius: 4px; color: #555; }"
                                         "QToolButton:hover { background: #ececec; }"
                                         "QToolButton:disabled { color: #c0c0c0; }"
                                         "QToolButton::menu-indicator { image: none; }"));
    return button;
}
} // namespace

AdditionActionInfoViewController::AdditionActionInfoViewController(
    Kind kind, InfoPopoverContainer *container, QWidget *parent)
    : InfoSection(container, parent)
    , m_kind(kind)
{
    // Clicking the section itself gives it the focus, as displayDetails does in code.
    setFocusPolicy(Qt::ClickFocus);
    auto outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 0, 10, 0);
    outer->setSpacing(0);
    auto row = new QHBoxLayout();
    row->setSpacing(4);
    const QString kindText = kind == Kind::Reminder ? tr("Reminder") : kind == Kind::Event ? tr("Event") : tr("To-Do");
    m_caption = new QLabel(kindText, this);
    setDimmedText(m_caption);
    m_title = new QLabel(this);
    // Titles come from the user's items. By default QLabel guesses the format, so a title such as
    // "<b>Call</b>" would be shown as bold text instead of as typed.
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_caption);
    // The stretch gives the title the spare width and keeps the buttons at the right edge.
    row->addWidget(m_title, 1);

    const QString appName = kind == Kind::Reminder ? tr("Reminders")
        : kind == Kind::Event                      ? tr("Calendar")
                                                   : tr("Things");
    // Events cannot be completed, so they get no such button; code that uses m_complete has to
    // expect that it is missing.
    if (kind != Kind::Event) {
        m_complete = segment(
            QStringLiteral("✓"), kind == Kind::Reminder ? tr("Complete Reminder") : tr("Complete To-Do"), this);
        connect(m_complete, &QToolButton::clicked, this, &AdditionActionInfoViewController::completeAction);
        row->addWidget(m_complete);
    }
    m_show = segment(QStringLiteral("↗"), tr("Show in %1").arg(appName), this);
    connect(m_show, &QToolButton::clicked, this, &AdditionActionInfoViewController::showAction);
    row->addWidget(m_show);
    m_menu = new QMenu(this);
    // To-dos get no delete entry, so their menu holds just the show action and deleteAction is
    // reached for reminders and events alone.
    if (kind == Kind::Reminder)
        m_menu->addAction(tr("Delete Reminder"), this, &AdditionActionInfoViewController::deleteAction);
    else if (kind == Kind::Event)
        m_menu->addAction(tr("Delete Event"), this, &AdditionActionInfoViewController::deleteAction);
    m_menu->addAction(tr("Show in %1").arg(appName), this, &AdditionActionInfoViewController::showAction);
    m_menuButton = segment(QStringLiteral("⋯"), tr("Actions"), this);
    // Opens the menu on a plain click; the button has no action of its own.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership; the menu belongs to this section through its parent.
    m_menuButton->setMenu(m_menu);
    row->addWidget(m_menuButton);
    outer->addLayout(row, 1);
    m_message = new QLabel(this);
    QPalette warning = m_message->palette();
    warning.setColor(QPalette::WindowText, QColor(190, 40, 40));
    m_message->setPalette(warning);
    // Hidden until a deletion fails, so the layout reserves no room for it.
    m_message->hide();
    outer->addWidget(m_message);
    // The same background that setDisplayMode draws for the Short mode.
    setBackgroundMode(BackgroundMode::TopLine);
}

// Without a container the detail is built on a null item, so callers need no check of their own
// before using it. Fetch it anew for each use instead of storing it, since the container's item
// can change.
AdditionDetail AdditionActionInfoViewController::detail() const
{
    InfoPopoverContainer *container = parentViewController();
    return AdditionDetail(container ? container->inspectedItemFor(m_kind) : nullptr);
}

void AdditionActionInfoViewController::refresh()
{
    const AdditionDetail item = detail();
    m_title->setText(item.title());
    if (!item.isLive())
        m_title->setToolTip(tr("The item is no longer in its calendar; its last known values are shown."));
}

// Has no effect for events, so the caller need not know the kind.
void AdditionActionInfoViewController::setCompleteEnabled(bool enabled)
{
    if (m_complete)
        m_complete->setEnabled(enabled);
}

// Details and Short have a background of their own; another mode keeps the one drawn last. The
// base class call has to stay, as the mode itself is handed on there.
void AdditionActionInfoViewController::setDisplayMode(DisplayMode mode)
{
    if (mode == displayMode())
        return;
    if (mode == DisplayMode::Details)
        setDrawnBackgroundMode(BackgroundMode::SelectedGradient);
    else if (mode == DisplayMode::Short)
        setDrawnBackgroundMode(BackgroundMode::TopLine);
    InfoSection::setDisplayMode(mode);
}

void AdditionActionInfoViewController::displayShort()
{
    setDisplayMode(DisplayMode::Short);
}

void AdditionActionInfoViewController::displayDetails()
{
    // The focus is taken even when the section then stays short. Details are opened only beside a
    // time record; for an item inspected alone this call changes nothing else.
    setFocus(Qt::OtherFocusReason);
    InfoPopoverContainer *container = parentViewController();
    if (container && container->hasTimeRecord())
        setDisplayMode(DisplayMode::Details);
}

// True when the point, in screen coordinates, lies on one of the row's buttons. A button added to
// the row has to be added here as well.
bool AdditionActionInfoViewController::insensitiveForPoint(const QPoint &globalPoint) const
{
    return pointIsOnControl(globalPoint, m_complete) || pointIsOnControl(globalPoint, m_show)
        || pointIsOnControl(globalPoint, m_menuButton);
}

// Closes the popover in either case, also when it shows a time record, unlike the show and delete
// actions.
void AdditionActionInfoViewController::completeAction()
{
    AdditionDetail item = detail();
    item.perform(AdditionDetail::Action::Complete);
    if (InfoPopoverContainer *container = parentViewController())
        container->close();
}

void AdditionActionInfoViewController::showAction()
{
    AdditionDetail item = detail();
    item.perform(AdditionDetail::Action::Show);
    InfoPopoverContainer *container = parentViewController();
    // An item inspected alone leaves nothing to look at once its application shows it, so the
    // popover closes; with a time record it stays open.
    if (container && !container->hasTimeRecord())
        container->close();
}

void AdditionActionInfoViewController::deleteAction()
{
    AdditionDetail item = detail();
    const AdditionDetail::Outcome outcome = item.perform(AdditionDetail::Action::Delete);
    InfoPopoverContainer *container = parentViewController();
    // Anything but Done leaves the popover open and the item marked as before, so that the message
    // can be read and the deletion tried again.
    if (outcome != AdditionDetail::Outcome::Done) {
        m_message->setText(
            m_kind == Kind::Event ? tr("The event could not be deleted.") : tr("The reminder could not be deleted."));
        m_message->show();
        // Makes room for the message line under the row.
        setFixedSectionHeight(46);
        return;
    }
    m_message->hide();
    if (!container)
        return;
    // Tells the container that the item of this kind is gone before deciding about closing,
    // because with a time record the popover stays open and must not go on treating the item as
    // present.
    container->setItemValid(m_kind, false);
    if (!container->hasTimeRecord())
        container->close();
}
