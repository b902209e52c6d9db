#pragma once

// The bounds of every amount and rate the program takes in: a work-time's rate per hour or
// fixed amount, a timeline's and the default hourly rate, and exchange rates, whether they come
// from a field, the settings, a file or a peer. What lies outside them is refused, so that no
// sum turns infinite and every total stays exact to the cent.
namespace AmountLimits {
// A hundred million: a rate per hour in the weakest currencies stays below it.
inline constexpr double MaximumAmount = 100'000'000.0;
inline constexpr double MinimumExchangeRate = 0.000001;
inline constexpr double MaximumExchangeRate = 1'000'000.0;

// Finite and from 0 to MaximumAmount.
bool isAmount(double amount);
// Finite and from MinimumExchangeRate to MaximumExchangeRate.
bool isExchangeRate(double rate);
// The amount, or 0 (none) when it is out of bounds: for amounts read from settings and files.
double amountOrNone(double amount);
} // namespace AmountLimits
