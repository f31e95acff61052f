#pragma once

#include <QDate>
#include <QString>

#include "core/settings.h"
#include "data/connection.h"
#include "data/resultset.h"

// The computing reports: each fills the scratch tables of its report and
// reads back the rows the report prints. A run is one unit of work on a
// private (session-local) copy of every scratch table it uses, so two
// workstations running the same report, or a settlement refilling
// recebertemp meanwhile, never mix rows; the shared tables are never read
// nor written. A connection lost in the middle drops the private copies:
// the whole run starts again (or fails whole, as the loss policy says).
// No widgets here: the windows and the command-line export share these.
namespace reports {

// Financial summary of a period: one row per category present, columns
// Tabela, Creditos, Debitos (money, two decimals as stored).
cr::ResultSet computeSummary(cr::Connection &conn, const QDate &from, const QDate &to);

// Crediário installments paid in the period, one row per client name:
// Codigocliente, descricao, total. `fiscalSetting` must be F, N or A (the
// caller checks it: any other value produces nothing).
cr::ResultSet computeSynthetic(cr::Connection &conn, const QDate &from, const QDate &to,
                               const QString &fiscalSetting);

// Payments of the period spread over the months.
struct AnnualMovement {
    // One row per client and year/month, ordered by client name, year and
    // month: Codigocliente, descricao, mes ("01".."12"), ano ("2024"), total.
    cr::ResultSet byMonth;
    // One row per client name: Codigocliente, descricao, total01 ..
    // total12 (null for a month without payments), totalgeral (empty
    // months count as zero).
    cr::ResultSet columns;
};
// A fiscal setting other than F, N or A keeps no row (empty lists).
AnnualMovement computeAnnual(cr::Connection &conn, const QDate &from, const QDate &to,
                             const QString &fiscalSetting);
// The columns report takes one column per month name: a period whose
// months would share a column is refused.
bool spansMoreThanTwelveMonths(const QDate &from, const QDate &to);

// Paid receivables per calendar month, in date order, months whose rounded
// sum is zero left out: id (1, 2, ...), mes01 (the sum), descricao
// ("JANEIRO/2024").
cr::ResultSet computePaidByMonth(cr::Connection &conn, const QDate &from, const QDate &to);

// Released-interest comparison of the crediário installments paid in the
// period (recebertemp columns), ordered by DataQuitacao, CondicaoVenda,
// Nome, CodigoNota. Days keep their sign (an early payment compares with
// negative interest); late days within the grace period are charged
// nothing, and past it the interest counts from the due date plus the fee.
cr::ResultSet computeInterest(cr::Connection &conn, const QDate &from, const QDate &to,
                              const QString &fiscalSetting, const cr::LateCharges &charges);
// Daily interest only (`jurosDia` percent a day), no fee, no grace.
inline cr::ResultSet computeInterest(cr::Connection &conn, const QDate &from, const QDate &to,
                                     const QString &fiscalSetting, double jurosDia) {
    return computeInterest(conn, from, to, fiscalSetting, cr::LateCharges{jurosDia, 0, 0});
}
// The report's password, compared without regard to case.
bool releasePasswordMatches(const QString &typed, const QString &setting);

// Installments settled in the period by payment kind: Grupo (the kind as
// shown), CodigoCliente, Nome, CodigoNota, Controles, DataQuitacao,
// TipoRecebimento, TotalPg; ordered by Grupo, DataQuitacao, Nome.
cr::ResultSet computeByPaymentKind(cr::Connection &conn, const QDate &from, const QDate &to,
                                   const QString &fiscalSetting);
// "Dinheiro", "DINHEIRO", "Dpc" -> "DINHEIRO"; "CARTÃO CREDITO",
// "Cartao de Credito" -> "CARTAO CREDITO"; empty -> "Não informado".
QString paymentKindGroup(const QString &tipoRecebimento);

// Aging as of `asOf` of the installments not settled by then, one row per
// client: CodigoCliente, Nome, AVencer, Dias30, Dias60, Dias90, Mais90,
// Total (money rounded to cents), ordered by Nome, CodigoCliente.
cr::ResultSet computeAging(cr::Connection &conn, const QDate &asOf, const QString &fiscalSetting);

}  // namespace reports
