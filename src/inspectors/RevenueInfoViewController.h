#pragma once

#include "inspectors/ShortDetailsInfoSection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RevenueCurrencySwitch;
class TimeRecordMO;

// The revenue of a work-time: short, its rate and revenue; expanded, the fixed-rate switch,
// the rate (opening the revenue editor) and the currency, whose change converts the rate.
// While a rate is being fetched the currency cannot be changed again.
class RevenueInfoViewController : public ShortDetailsInfoSection {
    Q_OBJECT

public:
    explicit RevenueInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setTimeRecord(TimeRecordMO *record) override;
    RevenueCurrencySwitch *currencySwitch() const { return m_switch; }

    void displayDetails() override;
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

    QPushButton *revenuBaseButton() const { return m_baseButton; }
    QComboBox *currencyPopupButton() const { return m_currency; }
    QCheckBox *fixedButton() const { return m_fixed; }
    QLabel *statusLabel() const { return m_status; }

    void revenueAction();
    void currencyAction(int index);

protected:
    void refresh() override;
    QList<FloatingEditorWindow *> editors() const override;

private:
    RevenueCurrencySwitch *m_switch = nullptr;
    QCheckBox *m_fixed = nullptr;
    QPushButton *m_baseButton = nullptr;
    QComboBox *m_currency = nullptr;
    QLabel *m_status = nullptr;
    bool m_filling = false;
};
