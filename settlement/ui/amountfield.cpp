/*
 * Checks a money amount typed in a line edit on every change, framing it red and setting an
 * invalidAmount property while it does not parse. Empty text counts as zero; anything else is
 * decided by settlement::parseAmount. amountProblem turns a failed amount into the text
 * checkAmount gives for it.
 */
#include "settlement/ui/amountfield.h"

#include <QLineEdit>
#include <limits>

#include "core/brformat.h"
#include "settlement/posting.h"

namespace cr {

namespace {
const char *const kInvalidStyle = "QLineEdit { border: 2px solid #d00000; }";

void mark(QLineEdit *e) {
    const bool bad = !typedAmount(e).has_value();
    e->setStyleSheet(bad ? QString::fromLatin1(kInvalidStyle) : QString());
    e->setProperty("invalidAmount", bad);
}
}  // namespace

void watchAmount(QLineEdit *edit) {
    edit->setAlignment(Qt::AlignRight);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { mark(edit); });
    mark(edit);
}

std::optional<double> typedAmount(const QLineEdit *edit) {
    const QString t = edit->text().trimmed();
    // Blank text yields 0.0 rather than no value, so an empty field is never framed red.
    if (t.isEmpty()) return 0.0;
    return settlement::parseAmount(t);
}

QString amountProblem(const QLineEdit *edit) {
    if (typedAmount(edit)) return {};
    // Say what is wrong when it is a number at all (negative, too many
    // decimals); anything else is not an amount.
    double v = 0;
    // Text that is no number at all becomes NaN, so checkAmount gives its not-an-amount message;
    // if checkAmount finds nothing wrong with a parsed value, the NaN message is used as well.
    if (!br::parseDouble(edit->text().trimmed(), &v)) v = std::numeric_limits<double>::quiet_NaN();
    const QString why = settlement::checkAmount(v);
    return why.isEmpty() ? settlement::checkAmount(std::numeric_limits<double>::quiet_NaN()) : why;
}

QString amountText(double value) { return br::formatFloat(QStringLiteral("#,##0.00"), value); }

}  // namespace cr
