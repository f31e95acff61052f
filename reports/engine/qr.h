#pragma once

#include <QByteArray>
#include <QRectF>
#include <vector>

class QPainter;

namespace rpt {

// A QR code's modules (error correction M), without the quiet zone.
struct QrMatrix {
    int size = 0;  // modules a side; 0 when the text cannot be encoded
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};
QrMatrix qrEncode(const QByteArray &text);

// Modules of quiet zone kept white around the code.
inline constexpr int kQrQuietZone = 4;
// The smallest printed side a report gives a code, quiet zone included.
inline constexpr double kQrMinMm = 25;

// Paints the code as filled squares (crisp in PDF and on any printer),
// centred in the largest square `target` holds, quiet zone included, on a
// white ground. Nothing when the text cannot be encoded.
void paintQr(QPainter &painter, const QRectF &target, const QByteArray &text);
void paintQr(QPainter &painter, const QRectF &target, const QrMatrix &matrix);

}  // namespace rpt
