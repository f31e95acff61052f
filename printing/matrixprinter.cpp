/*
 * Delivers an already built byte stream to a printer. It either writes the stream to a path or, in
 * builds with CUPS, sends it as a raw job on a queue. A failure comes back as a Portuguese message
 * for the operator, and success as an empty string.
 */
#include "printing/matrixprinter.h"

#include <QFile>

#ifdef CR_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace matrix {

bool hasCups() {
#ifdef CR_HAVE_CUPS
    return true;
#else
    return false;
#endif
}

QString sendRaw(const QString &printer, const QByteArray &bytes, const QString &title) {
    const QString target = printer.trimmed();
    // The target is trimmed first, so blanks around the setting do not turn a path into a queue
    // name.
    if (target.startsWith(QLatin1Char('/'))) {
        // A device (/dev/usb/lp0) or a file: appended, never truncated.
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return QStringLiteral("Impressora %1 indisponível: %2").arg(target, f.errorString());
        // A short write or a failed flush counts as refused, with the device's own error text.
        if (f.write(bytes) != bytes.size() || !f.flush())
            return QStringLiteral("Impressora %1 recusou a impressão: %2")
                .arg(target, f.errorString());
        return {};
    }
#ifdef CR_HAVE_CUPS
    QByteArray queue = target.toUtf8();
    // An empty setting falls back to the CUPS default destination.
    if (queue.isEmpty()) {
        const char *def = cupsGetDefault();
        if (!def) return QStringLiteral("Nenhuma impressora matricial configurada.");
        queue = def;
    }
    const QByteArray name = title.toUtf8();
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), name.constData(), 0, nullptr);
    // cupsCreateJob returns 0 when no job was created, so there is nothing to cancel.
    if (job == 0)
        return QStringLiteral("Impressora %1 recusou a impressão: %2")
            .arg(QString::fromUtf8(queue), QString::fromUtf8(cupsLastErrorString()));
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, name.constData(),
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) !=
            HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK) {
        // The error text is read before cupsCancelJob, which makes its own request and can replace
        // it.
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob(queue.constData(), job);
        return QStringLiteral("Impressora %1 recusou a impressão: %2")
            .arg(QString::fromUtf8(queue), why);
    }
    return {};
#else
    Q_UNUSED(title);
    return QStringLiteral(
               "Impressora %1: este programa foi gerado sem CUPS; use o caminho do "
               "dispositivo (ex.: /dev/usb/lp0).")
        .arg(target);
#endif
}

}  // namespace matrix
