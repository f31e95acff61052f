#pragma once

#include <QDate>
#include <QDialog>

#include "settlement/posting.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace cr {

class Connection;
class Dataset;
class DateEdit;
class DbGrid;

// "Formas de Pagamento": takes the payment of the one installment the
// settlement window confirmed. Each posting is one unit of the posting
// library; the amount shown changes only once a posting went through. The
// window closes only when the installment is paid, or after a posting that
// failed (nothing was written).
class TFrmFormaPag : public QDialog {
    Q_OBJECT
public:
    // What the settlement window hands over.
    struct Handover {
        qint64 controle = 0;   // the installment chosen
        QDate settlementDate;  // "Data de Quitação"
        double amount = 0;     // "Vl.Pago R$"
    };

    // `paymentList` is the settlement window's `mycaixatemp`, `accounts` the
    // shared bank accounts (tbConta).
    TFrmFormaPag(Connection *conn, const Handover &in, Dataset *paymentList, Dataset *accounts,
                 QWidget *parent = nullptr);

    QComboBox *cboFormaPagamento;
    QLineEdit *edtValorPagto;
    QPushButton *BtnOk;
    DbGrid *gridCaixaTemp;
    QTabWidget *PageControl1;
    QWidget *TabCheque;
    QWidget *TabBanco;
    // "Cheque"
    QLineEdit *edtBanco, *edtAgencia, *edtConta, *edtCheque, *edtValorCheque;
    DateEdit *edtDataEmissao, *edtDataVencimento;
    QLineEdit *edtCpf, *edtCnpj, *edtEmitente, *edtLocal;
    QPushButton *BtnConcluir, *BtnCancelar;
    // "Banco"
    DateEdit *edtDataQuitacao;
    QComboBox *cboTipoPagamento;
    QLineEdit *edtValorDuplicata, *edtValorPago, *edtDiferenca;
    QPushButton *BtnEnviaBanco;
    DbGrid *gridContas;

    double amount() const { return m_amount; }
    double remaining() const { return m_remaining; }
    bool posted() const { return m_posted; }
    const settlement::Result &result() const { return m_result; }
    bool canClose() const;

    // Handlers, public so the tests drive the real flow.
    void ok();
    void concluir();
    void cancelarCheque();
    void enviaBanco();

public slots:
    void reject() override;
    void done(int r) override;

signals:
    // The installment was settled or changed elsewhere: the list behind
    // is out of date.
    void installmentGone();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildChequePage();
    QWidget *buildBancoPage();
    bool runPosting(const settlement::Payment &p);
    settlement::Payment payment(settlement::Kind kind) const;
    void showPage(QWidget *page);  // nullptr hides the page control
    void showAmount();
    void clearKind();
    void updateButtons();

    Connection *m_conn;
    Handover m_in;
    Dataset *m_accounts;
    double m_amount;
    double m_remaining;
    bool m_chequeEntry = false;
    bool m_busy = false;
    bool m_posted = false;
    bool m_failed = false;
    bool m_asked = false;
    settlement::Result m_result;
};

}  // namespace cr
