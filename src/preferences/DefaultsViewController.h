#pragma once

#include <QWidget>

class BoundedSpinBox;
class CurrencyController;
class DefaultsCurrencySwitch;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The "Defaults" preferences pane: the default currency and hourly rate of new timelines, the
// length of a working day and week, and the exchange-rate sheet.
class DefaultsViewController : public QWidget {
    Q_OBJECT

public:
    // `controller` nullptr: the shared currency controller.
    explicit DefaultsViewController(CurrencyController *controller = nullptr, QWidget *parent = nullptr);

    QPushButton *ratesButton() const { return m_ratesButton; }
    QComboBox *currencyPopup() const { return m_currencyPopup; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QDoubleSpinBox *revenuePerHourBox() const { return m_revenue; }
    QLabel *messageLabel() const { return m_message; }
    DefaultsCurrencySwitch *currencySwitch() const { return m_switch; }

    // Switches the default currency to the pop-up's selected entry.
    void currencyPopupAction();
    void showCurrencyRates();

private:
    void showStoredCurrency();
    void showStoredRevenue();
    BoundedSpinBox *addIntegerBox(
        class QFormLayout *form, const QString &label, const QString &key, int maximum, const QString &suffix);

    CurrencyController *m_controller = nullptr;
    DefaultsCurrencySwitch *m_switch = nullptr;
    QComboBox *m_currencyPopup = nullptr;
    QDoubleSpinBox *m_revenue = nullptr;
    QPushButton *m_ratesButton = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QLabel *m_message = nullptr;
};
