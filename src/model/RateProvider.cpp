/*
 * Answers the model's rate questions from the shared currency controller, asking it anew on each
 * call.
 */
#include "model/RateProvider.h"

#include "services/CurrencyController.h"

std::optional<double> CurrencyRateProvider::knownFactor(const QString &from, const QString &to)
{
    return CurrencyController::sharedCurrencyController()->knownFactor(from, to);
}
