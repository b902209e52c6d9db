/*
 * Builds the currency and number controls of a token's popover and writes each change straight
 * into the token through the delegate. loadView() fills the controls from the token first and
 * connects them afterwards; from then on each control calls its change method or
 * setCurrencyCode(). The chosen currency is read once and then kept in m_currencyCode, while
 * updatedTitle() goes by the selected row of the box. Without a delegate the controls still work,
 * but nothing is written.
 */
#include "extensions/editor/CurrencyFormatViewController.h"

#include "extensions/editor/TokenFieldEditing.h"
#include "services/CurrencyCodes.h"
#include "services/CurrencyController.h"
#include "services/CurrencyMenu.h"
#include "services/FormatOptions.h"
#include "widgets/BoundedSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

CurrencyFormatViewController::CurrencyFormatViewController(CurrencyController *currencies, QWidget *parent)
    : FormatPopover(parent)
    , m_currencies(currencies)
{
}

CurrencyController *CurrencyFormatViewController::currencies() const
{
    // A controller given to the constructor is used in place of the shared one; it is only pointed
    // to here and has to outlive the popover.
    return m_currencies ? m_currencies : CurrencyController::sharedCurrencyController();
}

bool CurrencyFormatViewController::isCurrencyChoice(const QString &value)
{
    return value == TokenKeys::TimeRecordCurrency || value == TokenKeys::TimelineCurrency
        || value == TokenKeys::DefaultCurrency;
}

QVariantList CurrencyFormatViewController::allCurrencyArray()
{
    // Built once and then kept. An empty list can serve as the sign for "not built yet" because a
    // built one holds at least the four fixed entries.
    if (!m_allCurrencyArray.isEmpty())
        return m_allCurrencyArray;
    auto entry = [](const QString &label, const QString &value) {
        return QVariantMap { { QStringLiteral("label"), label }, { QStringLiteral("value"), value } };
    };
    // The "---" row carries the default currency's value, so picking it chooses the default
    // currency. A search by value finds the real "Default Currency" row first, at index 2 rather
    // than 3.
    m_allCurrencyArray = { entry(tr("Work-time Currency"), TokenKeys::TimeRecordCurrency),
        entry(tr("Timeline Currency"), TokenKeys::TimelineCurrency),
        entry(tr("Default Currency"), TokenKeys::DefaultCurrency),
        entry(QStringLiteral("---"), TokenKeys::DefaultCurrency) };
    for (const CurrencyMenuEntry &currency : CurrencyMenu::buildAllCurrencyArray())
        m_allCurrencyArray.append(currency.toVariantMap());
    return m_allCurrencyArray;
}

QString CurrencyFormatViewController::currencyCode()
{
    // The optional tells "not read yet" from an empty code. The answer is kept even if there was
    // no delegate to ask, so the delegate has to be set before the first call.
    if (!m_currencyCode) {
        const QString stored = delegate()
            ? delegate()->currentRepresentedTokenObject().value(FormatOptions::CurrenctSymbol).toString()
            : QString();
        // The three currency choices are kept as stored, since they stand for a currency found
        // elsewhere; any other value goes through the conversion to a code.
        m_currencyCode = isCurrencyChoice(stored) ? stored : CurrencyCodes::currencyCodeForLocalIdentifier(stored);
    }
    return *m_currencyCode;
}

void CurrencyFormatViewController::setCurrencyCode(const QString &code)
{
    // Reading the current code also fills the cache on first use. Choosing the same code again
    // ends here, with no rate request and no write to the token.
    const QString current = currencyCode();
    if (code == current)
        return;
    // A rate is only needed between two fixed codes. A switch from "EUR" to "USD" asks for one if
    // none is known; a switch from "EUR" to the timeline's currency doesn't.
    if (!current.isEmpty() && !code.isEmpty() && !isCurrencyChoice(current) && !isCurrencyChoice(code)) {
        CurrencyController *controller = currencies();
        if (!controller->knownFactor(current, code)) {
            // Adds both pairs, archives them when the rate comes and removes them when it fails;
            // the token takes the new currency either way.
            controller->getRatesForCurrencyCodes({ current, code }, [](const CurrencyController::RateAnswer &) {});
        }
    }
    // Stored before the delegate is told, so that a call to currencyCode() during the update
    // already gets the new code.
    m_currencyCode = code;
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::CurrenctSymbol, code, QString());
}

void CurrencyFormatViewController::loadView()
{
    auto *form = new QFormLayout;
    m_currency = new QComboBox(this);
    for (const QVariant &element : allCurrencyArray()) {
        const QVariantMap entry = element.toMap();
        m_currency->addItem(entry.value(QStringLiteral("label")).toString(), entry.value(QStringLiteral("value")));
    }
    form->addRow(tr("Currency:"), m_currency);
    m_decimals = new BoundedSpinBox(this);
    m_decimals->setObjectName(FormatOptions::Decimals);
    m_decimals->setDecimals(0);
    m_decimals->setRange(0, 6);
    form->addRow(tr("Decimals:"), m_decimals);
    m_multiplicator = new BoundedSpinBox(this);
    m_multiplicator->setObjectName(FormatOptions::Multiplicator);
    m_multiplicator->setDecimals(4);
    m_multiplicator->setRange(-1000000, 1000000);
    form->addRow(tr("Multiplier:"), m_multiplicator);
    contentLayout()->addLayout(form);
    m_thousands = new QCheckBox(tr("Thousands separator"), this);
    contentLayout()->addWidget(m_thousands);
    m_ignoreRounding = new QCheckBox(tr("Use the stored revenue, not the rounded times"), this);
    contentLayout()->addWidget(m_ignoreRounding);

    // A code the list doesn't have shows row 2, the default currency. This changes only what is
    // displayed: the token keeps its value until the user picks a row.
    const int index = m_currency->findData(currencyCode());
    m_currency->setCurrentIndex(index < 0 ? 2 : index);
    // The values are set before the signals are connected. valueChanged and toggled also fire on
    // changes made by code, so connecting earlier would write the token back while it is still
    // being loaded.
    if (delegate()) {
        const TokenDictionary token = delegate()->currentRepresentedTokenObject();
        m_thousands->setChecked(token.value(FormatOptions::ThousandsSeperator).toBool());
        m_decimals->setValue(token.value(FormatOptions::Decimals).toInt());
        m_multiplicator->setValue(token.value(FormatOptions::Multiplicator).toFloat());
        m_ignoreRounding->setChecked(token.value(FormatOptions::IgnoreRounding).toBool());
    }
    connect(m_currency, &QComboBox::activated, this,
        [this](int row) { setCurrencyCode(m_currency->itemData(row).toString()); });
    connect(
        m_decimals, &QDoubleSpinBox::valueChanged, this, [this](double decimals) { changeDecimals(qRound(decimals)); });
    connect(m_multiplicator, &QDoubleSpinBox::valueChanged, this, &CurrencyFormatViewController::changeMultiplicator);
    connect(m_thousands, &QCheckBox::toggled, this, &CurrencyFormatViewController::changeSeperator);
    connect(m_ignoreRounding, &QCheckBox::toggled, this, &CurrencyFormatViewController::changeIgnoreRounding);
}

void CurrencyFormatViewController::changeDecimals(int decimals)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::Decimals, qint64(decimals), QString());
}

void CurrencyFormatViewController::changeSeperator(bool on)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::ThousandsSeperator, on, QString());
}

void CurrencyFormatViewController::changeMultiplicator(double factor)
{
    // Narrowed to float and widened again, which matches the toFloat() in loadView(). An entry of
    // 0.1 is therefore stored as about 0.100000001.
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::Multiplicator, double(float(factor)), QString());
}

void CurrencyFormatViewController::changeIgnoreRounding(bool ignore)
{
    if (delegate())
        delegate()->updateTokenKey(FormatOptions::IgnoreRounding, ignore, QString());
}

std::optional<QString> CurrencyFormatViewController::updatedTitle() const
{
    // Before loadView() there is no box to read, so there is no title to give.
    if (!m_currency)
        return std::nullopt;
    return TokenFieldEditing::currencyMark(m_currency->currentData().toString());
}
