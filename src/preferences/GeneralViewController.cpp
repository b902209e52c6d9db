/*
 * Builds the whole pane in the constructor and afterwards only reacts to clicks and changed
 * values. addCell and addMinutesBox append to the same vertical layout, so the order of the calls
 * is the order on the screen. Changes to the reminder and idle settings are passed on through two
 * optional callbacks in m_services. The login switch and the help button report failures in one
 * shared label, where each new outcome replaces the last.
 */
#include "preferences/GeneralViewController.h"

#include "engine/CountController.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/IdleTimeSource.h"
#include "preferences/ActionTableCellView.h"
#include "preferences/GeneralLoginItemController.h"
#include "services/DefaultsKeys.h"
#include "widgets/BoundedSpinBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}
} // namespace

// The services are copied, so the caller's struct need not outlive the call. The login controller
// is a child of the pane and is created before the body runs, because the check box asks it for
// its first state.
GeneralViewController::GeneralViewController(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_loginItem(new GeneralLoginItemController(services.autostartDirectory, {}, this))
{
    using namespace DefaultsKeys;
    setWindowTitle(tr("General"));
    setObjectName(u"GeneralViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 20);
    layout->setSpacing(2);

    layout->addWidget(sectionLabel(tr("Counting"), this));
    ActionTableCellView *remind = addCell(tr("Remind me when nothing is counted"), CounterNotification);
    // Qt runs slots in the order they were connected. Connecting after the cell is built lets any
    // slot the cell attached to this signal run before the reschedule.
    connect(remind->stateButton(), &QCheckBox::clicked, this, &GeneralViewController::rescheduleCountObserver);
    // The boxes take what the engine takes.
    m_notificationDelay = addMinutesBox(
        tr("Remind after"), CounterNotificationDelay, CountController::MinimumMinutes, CountController::MaximumMinutes);
    connect(m_notificationDelay, &QDoubleSpinBox::valueChanged, this, &GeneralViewController::rescheduleCountObserver);
    addCell(tr("Starting stops only the work-times of the same timeline"), MultiTimelineTracking);
    addCell(tr("New work-times go to the selected timeline"), UseSelectedTimeline);

    layout->addWidget(sectionLabel(tr("Idle time"), this));
    ActionTableCellView *idle = addCell(tr("Stop counting when I am away"), DetectIdle);
    // The source may be null, or present but unavailable; both cases give the second text. It is
    // worked out once, here, so a source that comes or goes later does not change the line.
    const IdleTimeSource *source = m_services.idleTimeSource;
    idle->setSubTitleText(source && source->isAvailable() ? tr("Idle time from %1").arg(source->backendDisplayName())
                                                          : tr("No idle time source is available on this desktop"));
    connect(idle->stateButton(), &QCheckBox::clicked, this, &GeneralViewController::rescheduleIdleObserver1);
    m_idleTime = addMinutesBox(
        tr("Away after"), DetectIdleTime, CountController::MinimumMinutes, CountController::MaximumMinutes);
    connect(m_idleTime, &QDoubleSpinBox::valueChanged, this, &GeneralViewController::rescheduleIdleObserver1);
    ActionTableCellView *idleNote = addCell(tr("Tell me when counting stopped for idle time"), DetectIdleNotification);
    connect(idleNote->stateButton(), &QCheckBox::clicked, this, &GeneralViewController::rescheduleIdleObserver1);

    layout->addWidget(sectionLabel(tr("Status item and window"), this));
    addCell(tr("Show the counter time in the status item"), MenuBarDisplayTime);
    addCell(tr("Show the counter revenue in the status item"), MenuBarDisplayRevenue);
    addCell(tr("Close the window when it stays covered"), CloseOnConcealed);
    addCell(tr("Show the welcome window at start"), ShowWelcomeScreen);

    layout->addWidget(sectionLabel(tr("Login"), this));
    m_startAtLogin = new QCheckBox(tr("Start Vorlo at login"), this);
    m_startAtLogin->setChecked(m_loginItem->state() == GeneralLoginItemController::LoginItemState::Registered);
    // clicked is emitted for user action but not by setChecked, so neither the initial state above
    // nor the correction in startAtLogin starts another registration.
    connect(m_startAtLogin, &QCheckBox::clicked, this, &GeneralViewController::startAtLogin);
    layout->addWidget(m_startAtLogin);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    // Hidden until something fails, so the empty label takes no room in the layout.
    m_message->hide();
    layout->addWidget(m_message);
    layout->addStretch(1);

    m_helpButton = new QToolButton(this);
    m_helpButton->setObjectName(u"helpButton"_qs);
    m_helpButton->setText(u"?"_qs);
    m_helpButton->setToolTip(tr("Help"));
    m_helpButton->setFixedSize(22, 22);
    // The radius of 11 is half the fixed size of 22, which makes the button a circle; change the
    // two together.
    m_helpButton->setStyleSheet(u"QToolButton { border: 1px solid palette(mid); border-radius: 11px;"
                                " background: palette(button); font-weight: bold; }"
                                "QToolButton:pressed { background: palette(midlight); }"_qs);
    connect(m_helpButton, &QToolButton::clicked, this, &GeneralViewController::openHelp);
    auto *helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    helpRow->addWidget(m_helpButton);
    layout->addLayout(helpRow);
}

// Needs the pane's layout to be installed already, as the row goes to its end. The pane owns the
// cell as its parent; m_cells only remembers it for cellForKey.
ActionTableCellView *GeneralViewController::addCell(const QString &title, const QString &key)
{
    auto *cell = new ActionTableCellView(title, key, this);
    layout()->addWidget(cell);
    m_cells << cell;
    return cell;
}

BoundedSpinBox *GeneralViewController::addMinutesBox(const QString &label, const QString &key, int minimum, int maximum)
{
    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(22, 0, 0, 4);
    rowLayout->addWidget(new QLabel(label, row));
    auto *box = new BoundedSpinBox(row);
    // The preference key doubles as the object name, so the box can be found by it with findChild.
    box->setObjectName(key);
    box->setDecimals(0);
    // The range has to come before the value, because setValue clamps to whatever range is in
    // force at that moment.
    box->setRange(minimum, maximum);
    box->setSuffix(tr(" min"));
    // Clamping happens in 64 bits before the cast to int, so a stored 5000000000 shows as the
    // maximum instead of being cut to some unrelated number. The slot that writes the setting is
    // not connected yet, so a clamped value is displayed without replacing the stored one until
    // the user changes the box.
    box->setValue(
        int(qBound(qint64(minimum), UserDefaults::standardUserDefaults()->integerForKey(key), qint64(maximum))));
    // Written before the reschedule hooks connected after this run, so they see the new value.
    connect(box, &QDoubleSpinBox::valueChanged, this,
        [key](double value) { UserDefaults::standardUserDefaults()->setInteger(qRound64(value), key); });
    rowLayout->addWidget(box);
    rowLayout->addStretch(1);
    layout()->addWidget(row);
    return box;
}

// Searches the check-box rows only. The minute boxes are never added to m_cells, so the key of one
// of those, like any unknown key, gives nullptr and the caller has to check.
ActionTableCellView *GeneralViewController::cellForKey(const QString &preferenceKey) const
{
    for (ActionTableCellView *cell : m_cells) {
        if (cell->preferenceKey() == preferenceKey)
            return cell;
    }
    return nullptr;
}

void GeneralViewController::rescheduleCountObserver()
{
    // Calling an empty std::function throws, so a pane built without services must skip the call;
    // the setting then simply has no immediate effect from here.
    if (m_services.rescheduleCountObserver)
        m_services.rescheduleCountObserver();
}

void GeneralViewController::rescheduleIdleObserver1()
{
    if (m_services.rescheduleIdleObserver)
        m_services.rescheduleIdleObserver();
}

void GeneralViewController::openHelp()
{
    // The manager is made for this one click and holds nothing worth keeping. Empty members of
    // m_services make it fall back to its own folder and opener.
    HelpManager help(m_services.helpFolder, m_services.openUrl);
    const Result<QUrl> opened = help.openHelpAnchor(SettingsHelpAnchor, HelpManager::HelpBookName);
    // Success clears the label too, even if the text in it came from a failed login change.
    m_message->setText(opened ? QString() : opened.error().displayText());
    m_message->setVisible(!opened);
}

void GeneralViewController::startAtLogin()
{
    using State = GeneralLoginItemController::LoginItemState;
    // The box has already toggled when clicked arrives, so its state is what the user wants, not
    // what is in force.
    const State wanted = m_startAtLogin->isChecked() ? State::Registered : State::NotRegistered;
    const Result<void> done = m_loginItem->setState(wanted);
    m_message->setText(done ? QString() : done.error().displayText());
    m_message->setVisible(!done);
    // The disk has the last word: if registering failed and no entry exists, the tick disappears
    // again while the message stays.
    m_startAtLogin->setChecked(m_loginItem->state() == State::Registered);
}
