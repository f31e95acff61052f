/*
 * Shows a PIX payload as a QR code that fills the space the layout leaves it, with the amount and
 * date in large bold labels, the transaction id, and the payload itself in a read-only field for
 * copying. The code widget keeps the payload as UTF-8 bytes for painting, and the dialog keeps the
 * text for payload(). Nothing is written anywhere; Fechar accepts the dialog.
 */
#include "settlement/ui/pixqrdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brformat.h"
#include "reports/engine/qr.h"

namespace cr {

namespace {
// Paints the code in whatever square the layout gives it.
class QrView : public QWidget {
public:
    QrView(const QString &payload, QWidget *parent)
        : QWidget(parent), m_text(payload.toUtf8()) {
        setObjectName(QStringLiteral("qrPix"));
        setAccessibleName(QStringLiteral("QR Code PIX"));
        // A phone reads a code of this size from across the counter.
        setMinimumSize(320, 320);
        // Expanding both ways, and added with stretch 1, the code takes whatever height and width
        // the labels below leave free.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The white fill gives the code its light background; paintQr is handed the widget's whole
        // rectangle to place the code in.
        rpt::paintQr(p, QRectF(rect()), m_text);
    }

private:
    QByteArray m_text;
};

// Doubles the label's current point size and makes it bold and centred; used for the amount and
// the date.
QLabel *bigLabel(const QString &text, const char *name, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 2);
    f.setBold(true);
    l->setFont(f);
    return l;
}
}  // namespace

PixQrDialog::PixQrDialog(const QString &payload, double amount, const QDate &date,
                         const QString &txid, QWidget *parent)
    : QDialog(parent), m_payload(payload) {
    setObjectName(QStringLiteral("FrmQrPix"));
    setWindowTitle(QStringLiteral("QR PIX"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QrView(payload, this), 1);
    // The amount follows "R$ " with the #,##0.00 pattern: thousands grouped, always two decimals.
    v->addWidget(bigLabel(QStringLiteral("R$ ") +
                              br::formatFloat(QStringLiteral("#,##0.00"), amount),
                          "lblValor", this));
    v->addWidget(bigLabel(br::formatDate(date), "lblData", this));
    auto *id = new QLabel(QStringLiteral("Transação: ") + txid, this);
    id->setObjectName(QStringLiteral("lblTransacao"));
    id->setAlignment(Qt::AlignCenter);
    v->addWidget(id);
    auto *label = new QLabel(QStringLiteral("PIX copia e cola"), this);
    auto *text = new QLineEdit(payload, this);
    text->setObjectName(QStringLiteral("edtCopiaECola"));
    text->setReadOnly(true);
    // The buddy lets the label name the copy field and move focus to it by its shortcut.
    label->setBuddy(text);
    v->addWidget(label);
    v->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("btnFechar"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(close, 0, Qt::AlignRight);
}

}  // namespace cr
