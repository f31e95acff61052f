#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "data/connection.h"
#include "reports/frame.h"

// The payment booklet (carnê) and the PIX codes of the counter: what the
// windows call. The preview takes the request as any other report's
// (previewReport / openPreview); the headless export runs the same form.
namespace reports {

inline const QString kCarneReport = QStringLiteral("TRptCarne");

// The carnê of a note: its installments not cancelled or replaced, in
// due-date order. The form throws NotFound when none of them is open.
ReportRequest carneForNote(const QString &codigoNota);
// The carnê of these installments (the refinancing viewer's rows), each
// numbered among its note's installments.
ReportRequest carneForRows(const QList<qint64> &controles);

// The static BR Code for `amountDue` of the installment `controle`
// (transaction id "CR" + Controle), with the [PIX] settings and the
// company's name and city as defaults. Nothing when CHAVE is empty or
// invalid (said once per run through pix::notice), the amount is not above
// zero or does not fit the code.
std::optional<QString> counterPayload(cr::Connection &conn, double amountDue, qint64 controle);

}  // namespace reports
