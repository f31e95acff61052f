#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QVariant>

#include "receivables/installments.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace settlement {
class SettlementList;
}

namespace cr {

class Connection;
struct BoundSql;
class Dataset;
class DbGrid;
class DbLink;

// "Baixa de Duplicatas": finds a client's open installments with their days
// late and interest, takes the settlement date and the amount paid of one
// of them, and hands both to the payment window, which posts. The date and
// amount typed here are written only by that payment; "Salvar" stores only
// the discount, the interest and the note.
class TFrmBaixa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBaixa(QWidget *parent = nullptr);
    ~TFrmBaixa() override;

    using TextSearch = receivables::TextSearch;
    using DateSearch = receivables::DateSearch;

    Dataset *MytbReceber;
    Dataset *MyFuncionario;
    Dataset *mycaixatemp;
    Dataset *myvendas;

    QLineEdit *edtLocalizar;
    QDateEdit *DTI;
    QDateEdit *DTF;
    QTabWidget *PageControl1;
    DbGrid *DBGrid1;
    DbGrid *DBGrid2;
    QLineEdit *edtDataQuitacao;
    QLineEdit *edtDesconto;
    QLineEdit *edtJuros;
    QLineEdit *edtVlCalculado;
    QLineEdit *edtCalcularPara;
    QLabel *lblTotalDevido;
    // The date the days late and amounts are computed to (today when empty).
    QDate dueDate() const;
    void setDueDate(const QDate &date);
    QLineEdit *edtTotalPg;
    QLabel *lblTotalPg;
    QLineEdit *edtObs;
    QMenu *listMenu;

    QPushButton *button(const QString &objectName) const { return m_buttons.value(objectName); }
    bool isEditingMode() const { return m_editingMode; }
    // The date typed in "Data de Quitação": invalid when empty or not a date.
    QDate typedSettlementDate() const;

    // Handlers, public so the tests drive the real flow.
    void textSearch(TextSearch kind);
    void letterSearch(QChar letter);
    void dateSearch(DateSearch kind);
    void salvar();
    void cancelar();
    void baixa();
    void showSales();
    // "QR PIX": the code of the current installment's amount due on the
    // date of "Calcular para" (today when empty).
    void showPixQr();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void showTotalDue();
    QWidget *buildHeader();
    QWidget *buildToolBars();
    QWidget *buildSearchGroup();
    QWidget *buildListPage();
    QWidget *buildDetailsPage();
    QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text);
    void setEditingMode(bool on);
    void move(void (Dataset::*step)());
    void dropPendingEdit();
    void startEditing();
    void showAmountField(bool clear);
    void resetSettlementInputs();
    void currentMoved();
    void afterPayment();
    void refreshList();

    Connection *m_conn;
    settlement::SettlementList *m_list;
    QHash<QString, QPushButton *> m_buttons;
    QWidget *m_barFechar, *m_barEdit, *m_barNav;
    QList<DbLink *> m_links;
    QVariant m_shownControle;
    bool m_editingMode = false;
};

}  // namespace cr
