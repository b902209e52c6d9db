#pragma once

#include <QString>

#include <optional>

// The exchange rates the model converts amounts with.
class RateProvider
{
public:
    virtual ~RateProvider() = default;
    // The factor that turns an amount in `from` into `to` (1 for the same code); nothing when
    // no rate is known.
    virtual std::optional<double> knownFactor(const QString &from, const QString &to) = 0;
};

// The rates the exchange-rate controller knows now.
class CurrencyRateProvider : public RateProvider
{
public:
    std::optional<double> knownFactor(const QString &from, const QString &to) override;
};
