#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <memory>

#include "data/resultset.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QChartView;
class QGraphicsSimpleTextItem;
class QStackedBarSeries;

namespace cr {
class Connection;
}

// The computing report windows of the report menu. Each asks for its own
// options, runs its computation on the data module's connection and shows
// the report's preview; database errors reach the standard error box.
namespace reports {

// False (after telling the operator) when `from` comes after `to`.
bool checkPeriodOrder(QWidget *parent, const QDate &from, const QDate &to);
inline const QString kPeriodOrderMessage =
    QStringLiteral("A data inicial não pode ser posterior à data final.");
// The data module's connection (null before start-up made it).
cr::Connection *windowConnection();

// "Opção de Relatorio de Resumo": the financial summary of a period.
class TFrmResumo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmResumo(QWidget *parent = nullptr);

    QDateEdit *DataIni;
    QDateEdit *DataFinal;
    QPushButton *btnGerar;
    QPushButton *btnClose;

    void gerar();
};

// "Recebimento Sintético no Periodo": what each client paid in a period.
class TFrmResumoRecebimentos : public QDialog {
    Q_OBJECT
public:
    explicit TFrmResumoRecebimentos(QWidget *parent = nullptr);

    QDateEdit *DataIni;
    QDateEdit *DataFinal;
    QProgressBar *Animate1;  // busy indicator
    QPushButton *btnGerar;
    QPushButton *btnClose;

    void gerar();
};

// The annual movement: one collection ("&Gerar") per opening, printed as
// a list per client and month or as a grid of month columns.
class TFrmMovimentacaoAnual : public QDialog {
    Q_OBJECT
public:
    explicit TFrmMovimentacaoAnual(QWidget *parent = nullptr);

    QDateEdit *DataIni;
    QDateEdit *DataFinal;
    QProgressBar *Animate1;
    QPushButton *btnGerar;
    QPushButton *btnNormal;
    QPushButton *btnColunas;
    QPushButton *btnClose;

    void gerar();
    void normal();
    void colunas();

    static inline const QString kTooLongMessage =
        QStringLiteral("O período não pode passar de 12 meses.");

private:
    // The period and rows of the collection; the reports print these.
    QDate m_from, m_to;
    std::shared_ptr<const cr::ResultSet> m_byMonth, m_columns;
};

// "Grafico de Contas a Receber Quitada no Periodo": the monthly receipts of
// a period as a bar chart, and their report.
class TFrmResumoquitado : public QDialog {
    Q_OBJECT
public:
    explicit TFrmResumoquitado(QWidget *parent = nullptr);

    QPushButton *btnGerar;  // "Gerar Dados para o Grafico"
    QPushButton *btnFechar;
    QPushButton *btnImprimir;
    QChartView *chart;  // objectName "chart"
    // The empty chart, saying what to do, until the data is generated.
    QChartView *chartVazio;
    QProgressBar *ProgressBar1;

    void gerar();
    void imprimir();
    // Bar value labels as drawn above the bars (Brazilian money text).
    QStringList valueLabels() const;

private:
    void showChart();
    void placeLabels();

    QDate m_from, m_to;
    std::shared_ptr<const cr::ResultSet> m_rows;
    QStackedBarSeries *m_series = nullptr;
    QList<QGraphicsSimpleTextItem *> m_labels;
};

// "LIBERAÇÃO DO RELATORIO": the interest report, released by password.
class TFrmLiberacaoRelatorio : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLiberacaoRelatorio(QWidget *parent = nullptr);

    QLineEdit *edtSenha;
    QProgressBar *Animate1;
    QPushButton *btnOK;
    QPushButton *btnCancelado;

    void ok();
};

// "Opção de Relatorio de Contas a Receber Por Cliente no Periodo": the open
// installments of one client, chosen by code.
class TOpReceberIndvidualCliente : public QDialog {
    Q_OBJECT
public:
    explicit TOpReceberIndvidualCliente(QWidget *parent = nullptr);

    QComboBox *LkpCliente;  // "Nome do Cliente": name and code, data = code
    QLabel *lblCliente;     // which client will be printed
    QDateEdit *DTI;
    QDateEdit *DTF;
    QPushButton *btnOK;
    QPushButton *btnCancel;

    // Client list: "SELECT CodigoCliente,Nome From Cliente Order By Nome".
    static inline const QString kClientesSql =
        QStringLiteral("SELECT CodigoCliente,Nome From Cliente Order By Nome");
    QString chosenCode() const;
    void ok();

private:
    void showChosen();
};

}  // namespace reports
