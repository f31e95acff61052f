#include "reports/computations.h"

// Stubs while the computations are written.
namespace reports {
cr::ResultSet computeSummary(cr::Connection &, const QDate &, const QDate &) { return {}; }
cr::ResultSet computeSynthetic(cr::Connection &, const QDate &, const QDate &, const QString &) { return {}; }
AnnualMovement computeAnnual(cr::Connection &, const QDate &, const QDate &, const QString &) { return {}; }
bool spansMoreThanTwelveMonths(const QDate &from, const QDate &to) { return from.addMonths(12) <= to; }
cr::ResultSet computePaidByMonth(cr::Connection &, const QDate &, const QDate &) { return {}; }
cr::ResultSet computeInterest(cr::Connection &, const QDate &, const QDate &, const QString &, double) { return {}; }
bool releasePasswordMatches(const QString &typed, const QString &setting) { return typed.compare(setting, Qt::CaseInsensitive) == 0; }
cr::ResultSet computeByPaymentKind(cr::Connection &, const QDate &, const QDate &, const QString &) { return {}; }
QString paymentKindGroup(const QString &t) { return t; }
cr::ResultSet computeAging(cr::Connection &, const QDate &, const QString &) { return {}; }
}  // namespace reports
