#pragma once

// The installments of `receber` as every work list sees them: the one rule
// for the amount due on a date, its calculated fields, and the searches of
// open installments as statements with bound values.

#include <QDate>
#include <functional>
#include <optional>

#include "data/searchcondition.h"

namespace cr {
class Dataset;
class RecordView;
}  // namespace cr

namespace receivables {

// Days late and amount due of an installment on `on`: simple interest at
// `jurosDia` percent a day on `Valor` from the day after the due date, less
// `Desconto`. Left unrounded, as every window shows it.
struct Due {
    int dias = 0;           // 0 when not late or without a due date
    double jurosd = 0;
    double valorjuros = 0;  // Valor + jurosd
    double mtotalPg = 0;    // valorjuros - Desconto
};
Due dueOf(double valor, double desconto, const QDate &dataVenc, const QDate &on,
          double jurosDia);
// The same rule on a listed row (Valor, Desconto, DataVenc).
Due dueOf(const cr::RecordView &r, const QDate &on, double jurosDia);

// The batch's variant: a marked row is due in full, its discount counted
// as nothing.
Due batchDueOf(double valor, const QDate &dataVenc, const QDate &on, double jurosDia);

// The main window's variant: nothing on a settled row (it owes nothing) or
// on one without a due date, and
// its "jurosdesconto" is the interest less the discount.
struct MainListDue {
    Due due;
    double jurosDesconto = 0;  // jurosd - Desconto
};
std::optional<MainListDue> mainListDueOf(const cr::RecordView &r, const QDate &on,
                                         double jurosDia);

// The calculated fields of a work list, by the rule above on the date
// `on()` gives: dias (blank when not late), jurosd, valorjuros,
// jurosdesconto and MtotalPg (both the amount due).
void addDueFields(cr::Dataset &ds, std::function<QDate()> on);
// The main window's: dias, JurosD, valorjuros, jurosdesconto and
// ValorDesconto, all blank on a settled row.
void addMainListDueFields(cr::Dataset &ds, std::function<QDate()> on);

// ---- searches of open installments (neither cancelled nor replaced)

enum class TextSearch { Codigo, Nome, Nota, Letra };
enum class DateSearch { Emissao, Vencimento, Quitacao };

// The main list: every installment of the search, settled ones included.
cr::BoundSql mainListSearch(cr::Connection &conn, TextSearch kind, const QString &typed);
QString mainListDateSearch(DateSearch kind);

// The settlement window's list (its filter hides settled rows; the letter
// search leaves them out on the server).
cr::BoundSql settlementSearch(cr::Connection &conn, TextSearch kind, const QString &typed);
// Emissao or Vencimento, between :dti and :dtf.
QString settlementDateSearch(DateSearch kind);

// The refinancing window's: open store-credit installments without a
// fiscal note (Codigo, Nome or Nota, the note matched exactly).
cr::BoundSql refinancingSearch(cr::Connection &conn, TextSearch kind, const QString &typed);

}  // namespace receivables
