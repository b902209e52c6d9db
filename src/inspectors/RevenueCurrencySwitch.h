#pragma once

#include <QObject>
#include <QPointer>

class CurrencyChangeConversion;
class CurrencyController;
class TimeRecordMO;

// A work-time's switch of currency with the conversion of its revenue base: the currency
// changes at once; the amount is converted by the known or fetched rate, but only while the
// work-time still has the currency and the amount it had when the switch began (a late answer
// after another edit is dropped), and only by a rate that is finite and above 0. Without a
// rate the amount stays as it is and notConverted() says so. One switch at a time.
class RevenueCurrencySwitch : public QObject {
    Q_OBJECT

public:
    // `controller` nullptr: the shared one.
    explicit RevenueCurrencySwitch(
        TimeRecordMO *record, CurrencyController *controller = nullptr, QObject *parent = nullptr);

    bool isBusy() const { return m_conversion != nullptr; }
    // Answers false when a switch is still waiting for its rate or nothing changes.
    bool changeCurrency(const QString &to);

Q_SIGNALS:
    void busyChanged(bool busy);
    void notConverted(const QString &message);
    void converted(double factor);

private:
    void finish(const QString &to, float baseAtStart, double factor, bool failed);

    QPointer<TimeRecordMO> m_record;
    QPointer<CurrencyController> m_controller;
    CurrencyChangeConversion *m_conversion = nullptr;
};
