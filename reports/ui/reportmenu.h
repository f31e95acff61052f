#pragma once

#include <QList>

#include <QString>

class QMenu;
class QWidget;

namespace cr {
class Connection;
}

namespace reports {

// Fills `menu` with the report menu of the "Relatório" button. Every action
// has an objectName: act + report class (actTRptValesAberto), act + window
// class for the window items (actTFrmResumo: the window opens modally and is
// freed after), and actPorTipoPagamento / actResumoVencimento, the report
// items of TRptPorTipoPagamento and TRptResumoVencimento. Report items run
// on the data module's connection, with `parent` as owner of the period
// dialog's result, the error box and the preview.
void buildReportMenu(QMenu *menu, QWidget *parent);

// A report item: the period dialog, the fiscal setting, the preview.
void runMenuReport(QWidget *parent, const QString &reportName);

// Receipts: the list's "Imprimir" (by Controles), the payment window's
// receipt (by Controle) and the sales window's note receipt (by CodigoNota).
void reprintReceipt(QWidget *parent, const QString &controles);
void printPaymentReceipt(QWidget *parent, const QString &controle);
void printSaleReceipt(QWidget *parent, const QString &codigoNota);
// The payment booklet of a note (the list's "Imprimir Carnê"), and of the
// installments a refinancing made (its viewer's), on `conn`.
void printCarneOfNote(QWidget *parent, const QString &codigoNota);
void printCarneOfRows(QWidget *parent, cr::Connection &conn, const QList<qint64> &controles);
// "Comprovante de Estorno" of the reversal logged as `logContador`.
void printReversalReceipt(QWidget *parent, const QString &logContador);

}  // namespace reports
