#pragma once

#include "extensions/editor/FormatPopover.h"

#include <QVariantList>

class BoundedSpinBox;
class CurrencyController;
class QCheckBox;
class QComboBox;

// The popover of a revenue token: the currency it is written in (the work-time's, the
// timeline's, the default one or a fixed code) and the number options. Switching from one
// code to another makes sure a rate between them is known, without waiting for it.
class CurrencyFormatViewController : public FormatPopover {
    Q_OBJECT

public:
    // `currencies` nullptr: the shared currency controller.
    explicit CurrencyFormatViewController(CurrencyController *currencies = nullptr, QWidget *parent = nullptr);

    void loadView() override;
    std::optional<QString> updatedTitle() const override;

    // {"label", "value"} of every choice, the three currency choices and "---" first.
    QVariantList allCurrencyArray();
    // The chosen "CurrenctSymbol": read from the token on first use (a locale identifier gives
    // that locale's currency).
    QString currencyCode();
    void setCurrencyCode(const QString &code);
    static bool isCurrencyChoice(const QString &value);

    QComboBox *currencyPopoverButton() const { return m_currency; }
    void changeDecimals(int decimals);
    void changeSeperator(bool on);
    void changeMultiplicator(double factor);
    void changeIgnoreRounding(bool ignore);

private:
    CurrencyController *currencies() const;

    CurrencyController *m_currencies = nullptr;
    QVariantList m_allCurrencyArray;
    std::optional<QString> m_currencyCode;
    QComboBox *m_currency = nullptr;
    BoundedSpinBox *m_decimals = nullptr;
    QCheckBox *m_thousands = nullptr;
    BoundedSpinBox *m_multiplicator = nullptr;
    QCheckBox *m_ignoreRounding = nullptr;
};
