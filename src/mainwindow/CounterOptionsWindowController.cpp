/*
 * Shows one shared dialog whose controls edit the counter's settings directly in the user
 * defaults. Each change by the user is stored at once and then asks the count controller to
 * recalculate, so there is nothing to confirm or cancel. Opening the sheet loads the stored values
 * into the controls before it is placed and shown. Closing only hides it, and the same instance
 * serves the next opening.
 */
#include "mainwindow/CounterOptionsWindowController.h"

#include "engine/CountController.h"
#include "mainwindow/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "services/DefaultsKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Becomes null when the dialog is deleted, also when its parent deletes it, so the next request
// makes a new one.
QPointer<CounterOptionsWindowController> s_shared;

void bindCheckBox(QCheckBox *box, const QString &key, CounterOptionsWindowController *sheet)
{
    // toggled is also emitted when code changes the box, which is why load() blocks the boxes'
    // signals.
    QObject::connect(box, &QCheckBox::toggled, sheet, [key, sheet](bool on) {
        UserDefaults::standardUserDefaults()->setBool(on, key);
        sheet->recalculateCounterBase();
    });
}

// The combo's items carry the setting's values, which start at 1.
void bindComboBox(QComboBox *combo, const QString &key, CounterOptionsWindowController *sheet)
{
    // activated is emitted only for a choice by the user, so load() can set the combos without
    // blocking them.
    QObject::connect(combo, &QComboBox::activated, sheet, [combo, key, sheet](int index) {
        UserDefaults::standardUserDefaults()->setInteger(combo->itemData(index).toLongLong(), key);
        sheet->recalculateCounterBase();
    });
}
} // namespace

CounterOptionsWindowController *CounterOptionsWindowController::sharedWindowController(QWidget *parent)
{
    // The parent counts only when the dialog is made; later calls return the existing one whatever
    // they pass.
    if (!s_shared)
        s_shared = new CounterOptionsWindowController(parent);
    return s_shared;
}

void CounterOptionsWindowController::destroySharedWindowController()
{
    // Deleting a null pointer does nothing, so this may be called when no sheet was ever made.
    delete s_shared;
}

CounterOptionsWindowController::CounterOptionsWindowController(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(SheetTitle);
    setObjectName(QStringLiteral("counterOptionsSheet"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Blocks input to the parent window while the sheet is open, but lets the caller carry on.
    setWindowModality(Qt::WindowModal);

    m_scope = new QComboBox(this);
    const QStringList scopes { tr("Work-time"), tr("Main addition"), tr("Timeline"), tr("Timeline goal"), tr("Client"),
        tr("Everything") };
    // The stored value is the position plus one: "Work-time" is 1 and "Everything" is 6.
    // Reordering the texts would change the meaning of settings already saved.
    for (int i = 0; i < scopes.size(); ++i)
        m_scope->addItem(scopes.at(i), i + 1);
    m_range = new QComboBox(this);
    const QStringList ranges { tr("Today"), tr("This week"), tr("This month"), tr("This year"), tr("All time") };
    for (int i = 0; i < ranges.size(); ++i)
        m_range->addItem(ranges.at(i), i + 1);
    m_billableOnly = new QCheckBox(tr("Only work-times not yet billed"), this);
    m_showTime = new QCheckBox(tr("Show the time"), this);
    m_alwaysSeconds = new QCheckBox(tr("Always show seconds"), this);
    m_showRevenue = new QCheckBox(tr("Show the revenue"), this);

    auto *form = new QFormLayout;
    form->addRow(tr("Count:"), m_scope);
    form->addRow(tr("Period:"), m_range);
    form->addRow(QString(), m_billableOnly);
    form->addRow(tr("Show:"), m_showTime);
    form->addRow(QString(), m_alwaysSeconds);
    form->addRow(QString(), m_showRevenue);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("Done"));
    // The Close button has the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &CounterOptionsWindowController::closeSheet);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    bindComboBox(m_scope, DefaultsKeys::CounterDisplayMode, this);
    bindComboBox(m_range, DefaultsKeys::CounterDisplayTimeRange, this);
    bindCheckBox(m_billableOnly, CounterDisplayBillableOnly, this);
    bindCheckBox(m_showTime, DefaultsKeys::CounterShowTime, this);
    bindCheckBox(m_alwaysSeconds, DefaultsKeys::CounterShowAlwaysSeconds, this);
    bindCheckBox(m_showRevenue, DefaultsKeys::CounterShowRevenue, this);
}

void CounterOptionsWindowController::load()
{
    UserDefaults *defaults = UserDefaults::standardUserDefaults();
    // Without the blockers, setting a box would write its value back and ask for a recalculation
    // merely because the sheet was opened. They are released when the method returns.
    const QSignalBlocker blockers[] = { QSignalBlocker(m_showTime), QSignalBlocker(m_alwaysSeconds),
        QSignalBlocker(m_showRevenue), QSignalBlocker(m_billableOnly) };
    // A stored value with no matching item, such as 0, gives index -1 and leaves the combo without
    // a selection.
    m_scope->setCurrentIndex(m_scope->findData(int(defaults->integerForKey(DefaultsKeys::CounterDisplayMode))));
    m_range->setCurrentIndex(m_range->findData(int(defaults->integerForKey(DefaultsKeys::CounterDisplayTimeRange))));
    m_billableOnly->setChecked(defaults->boolForKey(CounterDisplayBillableOnly));
    m_showTime->setChecked(defaults->boolForKey(DefaultsKeys::CounterShowTime));
    m_alwaysSeconds->setChecked(defaults->boolForKey(DefaultsKeys::CounterShowAlwaysSeconds));
    m_showRevenue->setChecked(defaults->boolForKey(DefaultsKeys::CounterShowRevenue));
}

void CounterOptionsWindowController::beginSheet()
{
    load();
    // The size has to be settled first, because the centring below uses width().
    adjustSize();
    if (QWidget *parent = parentWidget()) {
        const QRect frame = parent->geometry();
        // Centred across the parent and level with its top: a parent at x 100 and 800 wide puts a
        // sheet 400 wide at x 300.
        const QRect standard(frame.x() + (frame.width() - width()) / 2, frame.y(), width(), height());
        move(MainWindowController::windowWillPositionSheetUsingRect(standard, windowTitle()).topLeft());
    }
    show();
    raise();
    activateWindow();
}

void CounterOptionsWindowController::closeSheet()
{
    // The dialog is kept, so focus is taken off the control here and does not linger on it while
    // hidden.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    hide();
}

void CounterOptionsWindowController::recalculateCounterBase()
{
    CountController::sharedCountController()->setCounterRecalculate(true);
}
