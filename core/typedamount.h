#pragma once

// The rules of an amount the operator types: Brazilian form, nothing
// negative, at most two decimals, within the money limit.

#include <QString>
#include <optional>

namespace cr {

// "Ops, Valor de pagamento vazio !!!!"
QString emptyAmountMessage();
// A payment amount: a number, nothing negative, not zero after rounding,
// within the limit, at most two decimals. Returns the refusal text, empty
// when the amount is good.
QString checkAmount(double amount);
// Parses a typed amount in Brazilian form ("1.234,56", "110", "52,3");
// nothing when it is not a number, has more than two decimals or passes
// the limit.
std::optional<double> parseAmount(const QString &typed);

}  // namespace cr
