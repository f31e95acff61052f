#pragma once

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace sales {
class NoticeMailer;
class SaleList;
enum class CancelMode;
}  // namespace sales

namespace cr {

class Connection;
class Dataset;
class DbGrid;

// "Cancelamento": finds a sale by note number or client name, lists its
// products, installments and cash rows, reprints its receipt and cancels it
// (stock back, rows deleted, the sale marked), then sends the notice by
// e-mail in the background and logs its progress.
class TfrmL_Venda2 : public QDialog {
    Q_OBJECT
public:
    // `mailer`: where the notices go; the program's own when none is given.
    explicit TfrmL_Venda2(QWidget *parent = nullptr, sales::NoticeMailer *mailer = nullptr);
    ~TfrmL_Venda2() override;


    Dataset *MySaida;
    Dataset *MyItensSaida;
    Dataset *MyReceber;
    Dataset *MyCaixa;

    QLineEdit *edtLocalizar;
    DbGrid *EvDBGrid3D1;  // sales
    DbGrid *EvDBGrid3D2;  // "Produtos Vendidos"
    DbGrid *EvDBGrid3D3;  // "Parcelas Crediario"
    QLabel *lblCaixa;     // the sale's cash rows
    QPlainTextEdit *mmoProcesso;
    QLabel *lblAguarde;    // the blinking label
    QPushButton *BitBtn2;  // "Cancelar"
    QPushButton *BitBtn3;  // "Nº da Nota"
    QPushButton *BitBtn4;  // "Nome do Cliente"
    QPushButton *BitBtn5;  // "&Cancela Venda"
    QPushButton *BitBtn6;  // "&Imprimir Venda"
    QTimer *Timer1;

    // Handlers, public so the tests drive the real flow.
    void searchByNote();
    void searchByName();
    void cancelSale();
    void deleteSale();
    void printSale();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *buildSearch();
    QWidget *buildBottom();
    // The sales whose column matches the typed text (as a prefix).
    void search(bool byName);
    void followSale();
    void showCashRows();
    qint64 currentNote() const;
    // The unit, its log lines and messages; true when it committed.
    bool runCancellation(qint64 nota, sales::CancelMode mode);
    void log(const QString &line);

    Connection *m_conn;
    sales::SaleList *m_list;
    sales::NoticeMailer *m_mailer;
    qint64 m_shownNote = -1;
};

}  // namespace cr
