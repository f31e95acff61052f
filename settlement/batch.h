#pragma once

// Batch settlements: card installments of one type due in a period, and the
// installments marked in the crediário batch window. Each confirmation is one
// unit of work; every row is taken only while it is still open.

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "data/connection.h"
#include "settlement/posting.h"

namespace settlement {

// The open card installments of one type due in [from, to].
extern const QString kCardListSql;  // :MTipo, :DataI, :DataF
// The crediário batch search by name (":nome" is the LIKE pattern).
extern const QString kBatchSearchSql;
// The search text as the LIKE parameter: a prefix, backslash as itself.
cr::Params batchSearchParams(const QString &typed);
cr::Params cardListParams(int tipo, const QDate &from, const QDate &to);

// What a batch wrote.
struct BatchResult {
    int settled = 0;
    int leftOut = 0;          // settled or changed elsewhere meanwhile
    double total = 0;         // sum of the amounts settled
    qint64 lastControle = 0;  // the last installment settled, for the receipt
    QString lastNota, lastNome;
    QVariant lastCliente;
    QDate lastEmissao;
    bool resolvedAfterLoss = false;
};

// "N parcela(s) já quitada(s) em outra estação ficaram fora da baixa."
QString leftOutMessage(int n);
QString emptyNameMessage();   // "Nome do Cliente em Branco !!!"
QString futureDateMessage();  // "Ops,Data da Baixa Maior que a Data do Dia Corrente  !!!!"
QString emptyTypeMessage();   // "Tipo de Pagamento Está em Branco !!!"

// "OK" of the card batch: each listed installment paid at its full value
// with today's date. Nothing listed writes nothing.
BatchResult settleCards(cr::Connection &c, const QList<qint64> &controles, const Context &ctx);

// ---- the crediário batch

// The figures of a freshly marked row.
struct Mark {
    qint64 controle = 0;
    double valor = 0;        // what marking added to the selection total
    double valorbaixar = 0;  // value with interest, shown as "V.C.Juros R$"
};

// Marks the rows that are still open and unclaimed (TotalPg = Valor), all in
// one unit; returns the rows actually marked, in the order given.
QList<Mark> markRows(cr::Connection &c, const QList<qint64> &controles, const Context &ctx);
// Clears the marks of these rows (only while still open); returns how many.
int unmarkRows(cr::Connection &c, const QList<qint64> &controles);
// "Valor para Baixar": at most two decimals, nothing negative.
QString checkBatchAmount(double amount);
// Sets the amount to settle of a row this window marked, or claims an open
// and unclaimed row with it. False when the row is no longer available.
bool setAmount(cr::Connection &c, qint64 controle, double amount, bool alreadyMarked);

// `caixa.especie` for the payment type typed; empty for any other text.
QString especieOf(const QString &tipo);

struct BatchPayment {
    QList<qint64> controles;  // the rows this window marked, in list order
    QDate date;               // payment date (today when invalid)
    QString tipo;             // payment type text
};

// "&OK": settles every marked row still open with its stored TotalPg and
// writes its cash row, all or nothing. Rows whose amount rounds to zero are
// skipped. Throws Refused for a future date or an empty type.
BatchResult settleMarked(cr::Connection &c, const BatchPayment &p, const Context &ctx);

}  // namespace settlement
