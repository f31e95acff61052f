#pragma once

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QHash>

#include "receivables/installments.h"
#include "refinancing/claims.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace refinancing {
class RefinancingList;
}

namespace cr {

class Connection;
class Dataset;
class DbGrid;
class RecordView;

// "Refinanciamento do Contas a Receber": finds a client's open
// installments, marks those to refinance (each mark a claim on the row,
// given back unless confirmed), and replaces them by a new plan with its
// down payment in the cash book.
class TFrmFinanciamento : public QDialog {
    Q_OBJECT
public:
    TFrmFinanciamento(const QDate &refinancingDate, const QString &operatorName,
                      QWidget *parent = nullptr);
    ~TFrmFinanciamento() override;

    using Search = receivables::TextSearch;

    Dataset *MyReceber;
    Dataset *Vendas;
    Dataset *Produto;
    Dataset *MyTipoCartao;
    Dataset *tbParcela;

    QLineEdit *edtLocalizar;
    QLabel *lblDataSelecionada;
    DbGrid *DBGrid1;
    DbGrid *DBGrid2;
    QLabel *lblQuantidade;
    QLabel *lblSelecionados;
    QLineEdit *edtValorTotal;
    QLabel *lblControle;  // the banner "Nº de Controle : "
    QComboBox *LkpModali;
    QLabel *lblNumeroCartao;
    QLineEdit *edtNumeroCartao;
    QLabel *lblTipoCartao;
    QComboBox *LkpTipoCartao;
    QLineEdit *edtValorReceber;
    QLineEdit *edtDataRefinanciamento;
    QComboBox *cboTipoFinanciamento;
    QPushButton *BitBtn1;         // OK
    QPushButton *BitBtn2;         // &Cancelar
    QPushButton *BitBtn3;         // &Visualizar as Parcelas
    QPushButton *TSpeedButton12;  // Novo &Refinanciamento

    QPushButton *button(const QString &objectName) const { return m_buttons.value(objectName); }
    QDate refinancingDate() const { return m_date; }
    QString operatorName() const { return m_operator; }
    const refinancing::Marks &marks() const { return m_marks; }
    // The note of the last refinancing confirmed here: what the viewer lists.
    QString confirmedNote() const { return m_confirmedNote; }
    // The workstation's name, stamped on every claim.
    QString computerName() const { return m_computer; }

    // Text colour of a listed installment: blue when marked, red when
    // overdue, green otherwise.
    static QColor rowTextColor(const RecordView &r, const QDate &today);

    // Handlers, public so the tests drive the real flow.
    void search(Search kind);
    void toggleCurrent();  // Ins
    void markAll();        // numeric keypad +
    void unmarkAll();      // numeric keypad -
    void ok();
    void cancelar();
    void visualizar();
    void planChosen();

public slots:
    void done(int r) override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *buildHeader();
    QWidget *buildSearchBar();
    QWidget *buildBottomPanel();
    QWidget *buildFooter();
    QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text);
    void formShow();
    void showCardControls(bool on);
    void updateLabels();
    bool giveBackAll();
    void afterClaims(const QList<qint64> &touched, const refinancing::ClaimResult *r);
    void refreshListed(const QList<qint64> &controles);
    void resyncMarks();
    void resetAfterConfirmation();
    void closeDatasets();
    bool refuse(const QString &title, const QString &text);

    Connection *m_conn;
    refinancing::RefinancingList *m_list;
    QDate m_date;
    QString m_operator;
    QString m_computer;
    refinancing::Marks m_marks;
    QString m_confirmedNote;
    QHash<QString, QPushButton *> m_buttons;
    bool m_shown = false;
};

}  // namespace cr
