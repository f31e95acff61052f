#pragma once

// Sends raw bytes to a matrix printer: a device or file path (starts with
// '/'), or a CUPS queue printed raw (no filter touches the control codes).

#include <QByteArray>
#include <QString>

namespace matrix {

// The message for the operator, empty when the job went out.
QString sendRaw(const QString &printer, const QByteArray &bytes,
                const QString &title = QStringLiteral("Recibo"));

// Whether this build can print to CUPS queues.
bool hasCups();

}  // namespace matrix
