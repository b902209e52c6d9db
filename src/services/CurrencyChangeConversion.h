#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

class CurrencyController;
class ManagedObjectContext;

// The one way a switch of currency converts an amount kept in the old currency. The owner's
// currency changes at once; the amount is multiplied by a known rate at once, or by a fetched
// one when it arrives. Without a rate the amount stays as it is (never multiplied by 0) and
// rateNotFound() is emitted for the owner to show. Switches made while a rate is being fetched
// are converted in order. Destroying the conversion (with its parent) drops pending work.
class CurrencyChangeConversion : public QObject {
    Q_OBJECT

public:
    using AmountGetter = std::function<double()>;
    using AmountSetter = std::function<void(double amount)>;
    using CurrencySetter = std::function<void(const QString &code)>;

    // `controller` nullptr: the shared controller.
    explicit CurrencyChangeConversion(CurrencyController *controller = nullptr, QObject *parent = nullptr);

    // The amount to convert; without one a switch only makes sure that a rate exists.
    void setAmountAccessors(AmountGetter amount, AmountSetter setAmount);
    void setCurrencySetter(CurrencySetter setCurrency);
    // The context whose records the setters change: a switch is one undo step there, the
    // currency set at once and the amount converted when the rate arrives.
    void setUndoContext(ManagedObjectContext *context);

    void changeCurrency(const QString &from, const QString &to);

    bool isBusy() const { return m_busy; }
    // What the user reads when a converted amount would be too large.
    static QString outOfRangeMessage(const QString &to);

Q_SIGNALS:
    // The progress indicator's cue.
    void busyChanged(bool busy);
    // `message` is the text for the user, `reason` the detail.
    void rateNotFound(const QString &from, const QString &to, const QString &message, const QString &reason);
    // The converted amount would lie beyond AmountLimits::MaximumAmount: it stays as it was.
    void amountOutOfRange(const QString &from, const QString &to, const QString &message);
    // One switch is done, converted or not.
    void conversionFinished(const QString &from, const QString &to, double factor);

private:
    struct Switch {
        QString from;
        QString to;
        quint64 undoStep = 0;
    };

    void processNext();
    void applyFactor(const Switch &change, double factor);
    void setBusy(bool busy);

    QPointer<CurrencyController> m_controller;
    AmountGetter m_amount;
    AmountSetter m_setAmount;
    CurrencySetter m_setCurrency;
    QPointer<ManagedObjectContext> m_undoContext;
    std::deque<Switch> m_pending;
    bool m_busy = false;
};
