#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>

#include "settlement/batch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cr {

class Connection;
class Dataset;
class DbGrid;
class RecordView;

// "Baixa de Contas a Receber Por Lote": a client's open installments,
// marked with Ins or keypad +/-, amounts raised for interest, settled with
// one payment type and date in one unit of work, and the payment-control
// receipt previewed for the matrix printer.
class TFrmbaixalote2 : public QDialog {
    Q_OBJECT
public:
    explicit TFrmbaixalote2(QWidget *parent = nullptr);
    ~TFrmbaixalote2() override;

    Dataset *MyReceber;
    QLineEdit *edtLocalizar;
    QPushButton *SpeedButton2;  // Nome
    DbGrid *DBGrid1;
    QLabel *lblQuantidade;
    QLabel *lblSelecionados;
    QLineEdit *edtValorSJuros;   // "Valor S/Juros "
    QLineEdit *edtValorReceber;  // "Valor a Receber R$ "
    QLineEdit *DTPagamento;      // empty means today
    QComboBox *cboTipoPagamento;
    QPushButton *BitBtn1;  // &OK
    QPushButton *BitBtn2;  // &Cancelar
    QPushButton *BitBtn3;  // &Recalcular

    int count() const { return int(m_marks.size()); }
    double total() const { return m_total; }
    const settlement::BatchResult &lastResult() const { return m_last; }
    static QColor rowTextColor(const RecordView &r, const QDate &today);

    // Handlers, public so the tests drive the real flow.
    void search();
    void toggleCurrent();  // Ins
    void markAll();        // keypad +
    void unmarkAll();      // keypad -
    void valorParaBaixar();
    void recalcular();
    void ok();
    void cancelar();

public slots:
    void done(int r) override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QWidget *buildBottomPanel();
    void setPaymentControls(bool on);
    void updateLabels();
    void refreshListed(const QList<qint64> &controles);
    QList<qint64> listedControles() const;
    void releaseMarks();
    void reload();
    void addMark(qint64 controle, double valor);

    Connection *m_conn;
    QList<QWidget *> m_paymentControls;
    QHash<qint64, double> m_marks;  // our marks: what each added to the total
    double m_total = 0;
    QString m_searched;
    settlement::BatchResult m_last;
};

}  // namespace cr
