/*
 * Encodes text as a QR matrix with libqrencode and paints it as filled rectangles. qrEncode copies
 * the module pattern out and frees the library's code, so a QrMatrix owns its data. paintQr fits
 * the modules and quiet zone into the target square and draws each run of dark modules into one
 * path.
 */
#include "reports/engine/qr.h"

#include <qrencode.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace rpt {

QrMatrix qrEncode(const QByteArray &text) {
    QrMatrix m;
    if (text.isEmpty()) return m;
    // Version 0 lets the library pick the smallest code that holds the text at level M. Empty text
    // and a failed encode both give a matrix of size 0.
    QRcode *code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code) return m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // Only the lowest bit of each byte marks a dark module; the other bits are dropped.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

void paintQr(QPainter &p, const QRectF &target, const QByteArray &text) {
    paintQr(p, target, qrEncode(text));
}

void paintQr(QPainter &p, const QRectF &target, const QrMatrix &m) {
    if (m.size <= 0) return;
    const double side = std::min(target.width(), target.height());
    // The side is divided among the modules plus the quiet zone on both sides. A 21-module code in
    // a 25 mm square gets 25 / 29 ≈ 0.86 mm modules.
    const double module = side / (m.size + 2 * kQrQuietZone);
    const QPointF origin(target.center().x() - side / 2 + kQrQuietZone * module,
                         target.center().y() - side / 2 + kQrQuietZone * module);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(target.center().x() - side / 2, target.center().y() - side / 2, side, side),
               Qt::white);
    // One path of runs of dark modules per row: few objects in the PDF and
    // no hairline gaps between neighbouring squares.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size;) {
            if (!m.at(x, y)) {
                ++x;
                continue;
            }
            // A row 0111001 gives two rectangles: three modules from x = 1 and one at x = 6.
            int run = x;
            while (run < m.size && m.at(run, y)) ++run;
            path.addRect(QRectF(origin.x() + x * module, origin.y() + y * module,
                                (run - x) * module, module));
            x = run;
        }
    p.fillPath(path, Qt::black);
    p.restore();
}

}  // namespace rpt
