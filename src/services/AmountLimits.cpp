/*
 * Checks numbers against inclusive bounds; NaN and infinities fail every check, and amountOrNone()
 * turns a refused amount into 0.
 */
#include "services/AmountLimits.h"

#include <cmath>

namespace AmountLimits {

bool isAmount(double amount)
{
    return std::isfinite(amount) && amount >= 0.0 && amount <= MaximumAmount;
}

bool isExchangeRate(double rate)
{
    return std::isfinite(rate) && rate >= MinimumExchangeRate && rate <= MaximumExchangeRate;
}

double amountOrNone(double amount)
{
    return isAmount(amount) ? amount : 0.0;
}

} // namespace AmountLimits
