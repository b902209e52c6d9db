#pragma once

#include "inspectors/InfoSection.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class RevenueCurrencySwitch;
class TimeRecordMO;

// The revenue of a work-time: short, its rate and revenue; expanded, the fixed-rate switch,
// the rate (opening the revenue editor) and the currency, whose change converts the rate.
// While a rate is being fetched the currency cannot be changed again.
class RevenueInfoViewController : public InfoSection {
    Q_OBJECT

public:
    static constexpr int FirstHeight = 30;
    static constexpr int ShortHeight = 32;
    static constexpr int DetailsHeight = 72;

    explicit RevenueInfoViewController(InfoPopoverContainer *container, QWidget *parent = nullptr);

    void setTimeRecord(TimeRecordMO *record);
    RevenueCurrencySwitch *currencySwitch() const { return m_switch; }

    void setDisplayMode(DisplayMode mode) override;
    void displayShort() override;
    void displayDetails() override;
    void commitEditing() override;
    bool insensitiveForPoint(const QPoint &globalPoint) const override;

    QPushButton *revenuBaseButton() const { return m_baseButton; }
    QComboBox *currencyPopupButton() const { return m_currency; }
    QCheckBox *fixedButton() const { return m_fixed; }
    QLabel *statusLabel() const { return m_status; }

    void revenueAction();
    void currencyAction(int index);

private:
    void refresh();

    QPointer<TimeRecordMO> m_record;
    RevenueCurrencySwitch *m_switch = nullptr;
    QWidget *m_shortView = nullptr;
    QWidget *m_detailsView = nullptr;
    QLabel *m_shortRate = nullptr;
    QLabel *m_shortRevenue = nullptr;
    QCheckBox *m_fixed = nullptr;
    QPushButton *m_baseButton = nullptr;
    QComboBox *m_currency = nullptr;
    QLabel *m_status = nullptr;
    bool m_filling = false;
};
