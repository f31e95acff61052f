#pragma once

#include <QDate>
#include <QDialog>

namespace cr {

// "QR PIX": the static PIX code of an amount due, big enough to scan from
// the screen, with the amount and the date in large type. Shows only;
// nothing is written (the payment is then settled with the kind "Pix").
class PixQrDialog : public QDialog {
    Q_OBJECT
public:
    PixQrDialog(const QString &payload, double amount, const QDate &date, const QString &txid,
                QWidget *parent = nullptr);

    QString payload() const { return m_payload; }

private:
    QString m_payload;
};

}  // namespace cr
