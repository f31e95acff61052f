#pragma once

// The payment-control receipt of the crediário batch, laid out for the
// matrix printer: 48 columns, 22 lines, 20 characters per inch.

#include <QDate>
#include <QString>
#include <QVariant>

#include "printing/matrixpage.h"

namespace settlement {

struct BatchReceipt {
    QString company;  // configuracao Nome
    QString nota;     // of the last installment settled
    QDate emissao;
    QString hora;      // CurrentTimeText
    QVariant cliente;  // CodigoCliente
    QString nome;
    double total = 0;  // the committed total
    QString tipo;      // payment type
};

matrix::Page batchReceiptPage(const BatchReceipt &r);

}  // namespace settlement
