#pragma once

#include "timelines/TimelinePane.h"

#include <QPointer>

class CurrencyChangeConversion;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

// The Defaults pane: title, label, colour, hourly rate and its currency, goals per day and month
// and the reminder to count. A currency switch converts the hourly rate with the known exchange
// rate or a fetched one; when there is none the rate stays and the pane says so. The fetch runs
// in the background and ends even when the pane goes away.
class TimelineDefaultsViewController : public TimelinePane {
    Q_OBJECT

public:
    explicit TimelineDefaultsViewController(QWidget *parent = nullptr);

    void prepaireForDisplay() override;
    void currencyPopupAction(int index);
    void rescheduleCountObserver();

    QComboBox *currencyPopup() const { return m_currencyPopup; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QLabel *messageLabel() const { return m_message; }
    QLineEdit *titleField() const { return m_title; }
    QDoubleSpinBox *rateField() const { return m_rate; }

    // The conversion of the timeline's rate, kept with the timeline so that a fetch outlives
    // the pane.
    static CurrencyChangeConversion *conversionFor(TimelineMO *timeline);

private:
    void observeTimeline();
    void handleTimelineChanged(const QString &key);
    void load();
    void chooseColor();
    void syncColorButton();
    void attachConversion();

    QLineEdit *m_title = nullptr;
    QLineEdit *m_label = nullptr;
    QToolButton *m_color = nullptr;
    QDoubleSpinBox *m_rate = nullptr;
    QComboBox *m_currencyPopup = nullptr;
    QDoubleSpinBox *m_goalPerDay = nullptr;
    QDoubleSpinBox *m_goalPerMonth = nullptr;
    QCheckBox *m_counterNotifications = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QLabel *m_message = nullptr;
    QPointer<TimelineMO> m_observed;
    bool m_loading = false;
};
