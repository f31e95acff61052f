/*
 * Validates payment amounts that the operator types. checkAmount turns a parsed double into a
 * refusal sentence, or an empty string when the amount is accepted. parseAmount turns
 * Brazilian-form text into a double, or into nothing when the text does not fit that form.
 */
#include "core/typedamount.h"

#include <QRegularExpression>
#include <cmath>

#include "core/routines.h"

namespace cr {

QString emptyAmountMessage() { return QStringLiteral("Ops, Valor de pagamento vazio !!!!"); }

QString checkAmount(double amount) {
    if (!std::isfinite(amount)) return QStringLiteral("Valor de pagamento inválido.");
    if (amount < 0) return QStringLiteral("O valor de pagamento não pode ser negativo.");
    if (RD2(amount) == 0) return emptyAmountMessage();
    if (exceedsMoneyLimit(amount)) return moneyLimitMessage(QStringLiteral("Vl.Pago R$"));
    // The 1e-9 tolerance lets ordinary binary error in a double pass, while any real difference
    // from the amount's RD2 value is refused.
    if (std::fabs(amount - RD2(amount)) > 1e-9)
        return QStringLiteral("O valor de pagamento aceita no máximo duas casas decimais.");
    return {};
}

std::optional<double> parseAmount(const QString &typed) {
    static const QRegularExpression plain(QStringLiteral("^\\d+(,\\d{1,2})?$"));
    static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(\\.\\d{3})+(,\\d{1,2})?$"));
    QString t = typed.trimmed();
    // The text must be plain digits with an optional comma and one or two decimals ("52,3"), or
    // thousands grouped by dots ("1.234,56"); "1234.56" and "52,345" match neither.
    if (!plain.match(t).hasMatch() && !grouped.match(t).hasMatch()) return std::nullopt;
    t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || exceedsMoneyLimit(v)) return std::nullopt;
    return v;
}

}  // namespace cr
