#pragma once

// One row of the cash book `caixa` as the postings write it.

#include <QDate>
#include <QString>
#include <QVariant>

#include "data/connection.h"
#include "data/rowwriter.h"

namespace settlement {

struct CashRow {
    QString tipo = QStringLiteral("CREDITO");
    QVariant descricao;  // the client's name
    QVariant codigoNota;
    QVariant codigoCliente;
    QDate data;
    QString hora;
    QString usuario;
    double credito = 0;  // also `valor`; a debit on a counter-entry
    // A reversal's counter-entry: the amount leaves the till (Debito, es "S").
    bool counterEntry = false;
    QString especie;
    QVariant condicao;
    int branchCode = 0;
    QString branchName;
    int shift = 0;
    // The seller's three columns are written only when a code is given.
    QVariant codigoFuncionario;
    QString nomeFuncionario;
    QString numeroAutenticacao;  // written when not empty
    QDate dataMovimento;         // written when valid
};

struct Context;

// A row for `installment` (a row of `receber`: Nome, CodigoNota,
// CodigoCliente) written now by `ctx`'s operator, branch and shift.
CashRow cashRowFor(const Context &ctx, const cr::Record &installment);

// Appends the row; returns its Controle.
qint64 insertCashRow(cr::Connection &c, const CashRow &row);

}  // namespace settlement
