#pragma once

#include <QString>
#include <optional>

class QLineEdit;

namespace cr {

// A money edit of the settlement windows: Brazilian form, at most two
// decimals, never negative. A text that breaks the rule keeps a red frame
// until it is corrected.
void watchAmount(QLineEdit *edit);
// The amount typed: nothing when the text breaks the rule; 0 for an empty
// text.
std::optional<double> typedAmount(const QLineEdit *edit);
// Why the text of `edit` is refused, in the operator's words (empty when it
// is a good amount or empty).
QString amountProblem(const QLineEdit *edit);
// Set when the typed number passes the money limit: the message names the
// field by its label.
QString limitProblem(const QLineEdit *edit);
// An amount as the edits show it: 1.234,56.
QString amountText(double value);

}  // namespace cr
