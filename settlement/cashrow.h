#pragma once

// One row of the cash book `caixa` as the postings write it.

#include <QDate>
#include <QString>
#include <QVariant>

#include "data/connection.h"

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

// Appends the row; returns its Controle.
qint64 insertCashRow(cr::Connection &c, const CashRow &row);

}  // namespace settlement
