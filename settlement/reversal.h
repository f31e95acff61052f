#pragma once

// Reversal of a wrong settlement ("Estornar Baixa"): the installment open
// again, counter-entries for the money it recorded (the cash book is never
// edited), the cheque returned, the bank movements mirrored, a "Valor do
// Dpc" remainder taken back while still open, and a log row. One unit of
// work. Plain values and a connection in; no widgets.

#include <QString>

#include "data/connection.h"
#include "settlement/posting.h"

namespace settlement {

struct Reversal {
    qint64 controle = 0;  // the settled installment
    QString reason;       // required; goes on the counter-entries
    int maxDays = 30;     // DIASESTORNO: how old a settlement may be reversed
    // The settlement the operator saw and confirmed (its authentication
    // number and time); when given, a row changed since is not touched.
    QString seenAuthentication;
    QString seenHorafim;
};

struct ReversalResult {
    double amount = 0;          // TotalPg of the reversed settlement
    int counterEntries = 0;     // caixa rows written
    int bankEntries = 0;        // contacorrente rows written
    bool chequeReturned = false;
    qint64 remainderRemoved = 0;  // Controle of the "Valor do Dpc" row taken back
    qint64 logContador = 0;       // the log row, for the receipt
};

// Texts of the refusals (title "Atenção").
QString emptyReasonMessage();
QString notSettledMessage();
QString changedElsewhereMessage();

// Refuses with Refused (nothing written) or runs the whole reversal.
ReversalResult reverse(cr::Connection &c, const Reversal &r, const Context &ctx);

}  // namespace settlement
