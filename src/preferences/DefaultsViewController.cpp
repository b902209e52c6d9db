/*
 * Builds the form for the default currency, hourly rate and working times, and keeps it in step
 * with the user defaults. The number fields write their key on every change, while a new currency
 * goes through DefaultsCurrencySwitch, which may also convert the hourly rate. What is stored from
 * elsewhere, that conversion included, comes back through UserDefaults::valueChanged and refreshes
 * the currency or the rate field.
 */
#include "preferences/DefaultsViewController.h"

#include "platform/UserDefaults.h"
#include "preferences/DefaultsCurrencySwitch.h"
#include "services/AmountLimits.h"
#include "services/CurrencyController.h"
#include "services/CurrencyMenu.h"
#include "services/DefaultsKeys.h"
#include "widgets/BoundedSpinBox.h"
#include "windows/RatesWindowController.h"
#include "windows/ShellServices.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
QList<CurrencyMenuEntry> currencyEntries()
{
    // The shell's list is used when there is a shell; otherwise the list is built here, so the
    // pane also works on its own.
    if (ShellServices *delegate = ShellServices::shared())
        return delegate->allCurrencyArray();
    return CurrencyMenu::buildAllCurrencyArray();
}
} // namespace

DefaultsViewController::DefaultsViewController(CurrencyController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_switch(new DefaultsCurrencySwitch(controller, this))
{
    setWindowTitle(tr("Defaults"));
    setObjectName(u"DefaultsViewController"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 20);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(form);

    auto *currencyRow = new QHBoxLayout;
    m_currencyPopup = new QComboBox(this);
    for (const CurrencyMenuEntry &entry : currencyEntries())
        m_currencyPopup->addItem(entry.label(), entry.value());
    currencyRow->addWidget(m_currencyPopup);
    m_progressIndicator = new QProgressBar(this);
    // Equal limits of 0 make the bar a busy indicator without a percentage, as the length of a
    // rate fetch is unknown.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedWidth(48);
    m_progressIndicator->hide();
    currencyRow->addWidget(m_progressIndicator);
    currencyRow->addStretch(1);
    form->addRow(tr("Currency:"), currencyRow);

    m_revenue = new BoundedSpinBox(this);
    m_revenue->setObjectName(QStringLiteral("defaultRateField"));
    m_revenue->setRange(0, AmountLimits::MaximumAmount);
    m_revenue->setDecimals(2);
    form->addRow(tr("Hourly rate:"), m_revenue);
    addIntegerBox(form, tr("Working day:"), DefaultsKeys::WorkingHoursPerDay, 24, tr(" hours"));
    addIntegerBox(form, tr("Working week:"), DefaultsKeys::WorkingDaysPerWeek, 7, tr(" days"));

    // Drawn as every working button: a push button in a disabled grey reads as one that is off.
    m_ratesButton = new QPushButton(tr("Exchange Rates…"), this);
    form->addRow(QString(), m_ratesButton);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);
    layout->addStretch(1);

    // The stored values are shown before the handlers are connected, so opening the pane writes
    // nothing.
    showStoredCurrency();
    showStoredRevenue();
    connect(m_currencyPopup, &QComboBox::activated, this, &DefaultsViewController::currencyPopupAction);
    connect(m_revenue, &QDoubleSpinBox::valueChanged, this, [](double value) {
        UserDefaults::standardUserDefaults()->setDouble(value, DefaultsKeys::DefaultRevenuePerHour);
    });
    connect(m_ratesButton, &QPushButton::clicked, this, &DefaultsViewController::showCurrencyRates);
    // The busy flag is the visibility, so the bar shows exactly while the switch reports work.
    connect(m_switch, &DefaultsCurrencySwitch::busyChanged, m_progressIndicator, &QWidget::setVisible);
    connect(m_switch, &DefaultsCurrencySwitch::rateNotFound, this, [this](const QString &message) {
        m_message->setText(message);
        m_message->show();
    });
    // Other keys are ignored here; the two working-time fields read their value only when they are
    // made.
    connect(UserDefaults::standardUserDefaults(), &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == DefaultsKeys::DefaultCurrency)
            showStoredCurrency();
        else if (key == DefaultsKeys::DefaultRevenuePerHour)
            showStoredRevenue();
    });
}

// Makes a whole-number field bound to one key, which also serves as its object name. The range
// starts at 1, so a working day or week can't be set to zero.
BoundedSpinBox *DefaultsViewController::addIntegerBox(
    QFormLayout *form, const QString &label, const QString &key, int maximum, const QString &suffix)
{
    auto *box = new BoundedSpinBox(this);
    box->setObjectName(key);
    box->setDecimals(0);
    box->setRange(1, maximum);
    box->setSuffix(suffix);
    // A stored value outside the range is shown at the nearest limit: with a maximum of 24, 0
    // shows as 1 and 30 as 24. The handler is connected only afterwards, so the stored number
    // stays until the user edits the field.
    box->setValue(int(qBound(qint64(1), UserDefaults::standardUserDefaults()->integerForKey(key), qint64(maximum))));
    connect(box, &QDoubleSpinBox::valueChanged, this,
        [key](double value) { UserDefaults::standardUserDefaults()->setInteger(qRound64(value), key); });
    form->addRow(label, box);
    return box;
}

void DefaultsViewController::showStoredCurrency()
{
    const int index
        = m_currencyPopup->findData(UserDefaults::standardUserDefaults()->stringForKey(DefaultsKeys::DefaultCurrency));
    // A stored code that is not in the list gives -1 and leaves the box without a selection.
    // Setting the index does not send activated, so this cannot start another currency switch.
    m_currencyPopup->setCurrentIndex(index);
}

void DefaultsViewController::showStoredRevenue()
{
    // Without the blocker, showing a rate would store it again as rounded by the field: a stored
    // 33.333 shows as 33.33 and would be overwritten with that.
    const QSignalBlocker blocker(m_revenue);
    // The settings file may hold anything; a rate beyond any real one shows as none.
    m_revenue->setValue(AmountLimits::amountOrNone(
        UserDefaults::standardUserDefaults()->doubleForKey(DefaultsKeys::DefaultRevenuePerHour)));
}

void DefaultsViewController::currencyPopupAction()
{
    // The old message is hidden before the switch starts, because a new failure may be reported
    // during the call and would otherwise be hidden at once.
    m_message->hide();
    m_switch->selectCurrency(m_currencyPopup->currentData().toString());
}

void DefaultsViewController::showCurrencyRates()
{
    // Only a pane without its own controller uses the shared window. If there is no shared one
    // either, the branch below makes one for this pane.
    RatesWindowController *sheet = m_controller ? nullptr : RatesWindowController::sharedWindowController();
    if (!sheet) {
        // A pane on a controller of its own (tests) gets a sheet of its own, kept with the pane.
        sheet = findChild<RatesWindowController *>();
        // The search above finds the sheet from an earlier click, since it was made as a child of
        // this pane. A second click thus reuses it.
        if (!sheet)
            sheet = new RatesWindowController(m_controller, this);
    }
    // The sheet belongs to the top-level window around the pane, not to the pane itself.
    sheet->beginSheet(window());
}
