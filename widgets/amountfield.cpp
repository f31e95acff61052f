#include "widgets/amountfield.h"

#include <QLineEdit>
#include <cmath>
#include <limits>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/typedamount.h"

namespace cr {

namespace {
const char *const kInvalidStyle = "QLineEdit { border: 2px solid #d00000; }";

void mark(QLineEdit *e) {
    const bool bad = !typedAmount(e).has_value();
    e->setStyleSheet(bad ? QString::fromLatin1(kInvalidStyle) : QString());
    e->setProperty("invalidAmount", bad);
    // The frame is not all: screen readers get the reason too.
    e->setAccessibleDescription(bad ? amountProblem(e) : QString());
}

// The field's name as its label shows it, without the trailing colon.
QString fieldName(const QLineEdit *e) {
    QString n = e->accessibleName().trimmed();
    if (n.endsWith(QLatin1Char(':'))) n.chop(1);
    return n.trimmed();
}

// The typed text read as a number at all (any sign, any decimals).
std::optional<double> looseNumber(const QLineEdit *e) {
    double v = 0;
    if (!br::parseDouble(e->text().trimmed(), &v) || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

void watchAmount(QLineEdit *edit) {
    edit->setAlignment(Qt::AlignRight);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { mark(edit); });
    mark(edit);
}

std::optional<double> typedAmount(const QLineEdit *edit) {
    const QString t = edit->text().trimmed();
    if (t.isEmpty()) return 0.0;
    return parseAmount(t);
}

QString amountProblem(const QLineEdit *edit) {
    if (typedAmount(edit)) return {};
    const QString limit = limitProblem(edit);
    if (!limit.isEmpty()) return limit;
    // Say what is wrong when it is a number at all (negative, too many
    // decimals); anything else is not an amount.
    const double v = looseNumber(edit).value_or(std::numeric_limits<double>::quiet_NaN());
    const QString why = checkAmount(v);
    return why.isEmpty() ? checkAmount(std::numeric_limits<double>::quiet_NaN()) : why;
}

QString limitProblem(const QLineEdit *edit) {
    const std::optional<double> v = looseNumber(edit);
    if (!v || !exceedsMoneyLimit(*v)) return {};
    return moneyLimitMessage(fieldName(edit));
}

QString amountText(double value) { return br::formatFloat(QStringLiteral("#,##0.00"), value); }

}  // namespace cr
