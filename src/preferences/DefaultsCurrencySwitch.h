#pragma once

#include <QObject>
#include <QString>

class CurrencyChangeConversion;
class CurrencyController;

// Switches the default currency: "DefaultCurrency" takes the new code at once, and the default
// hourly rate "DefaultRevenuePerHour" is converted into it, at once with a known rate or when a
// fetched one arrives. Without a rate the hourly rate stays as it was.
class DefaultsCurrencySwitch : public QObject {
    Q_OBJECT

public:
    // `controller` nullptr: the shared currency controller.
    explicit DefaultsCurrencySwitch(CurrencyController *controller = nullptr, QObject *parent = nullptr);

    void selectCurrency(const QString &code);
    bool isBusy() const;

Q_SIGNALS:
    void busyChanged(bool busy);
    // `message` is for the user.
    void rateNotFound(const QString &message);
    void finished();

private:
    CurrencyChangeConversion *m_conversion = nullptr;
};
