/*
 * Lists, in an editable grid, the note's installments that have no settlement date and no Pago
 * mark, and prints their booklet. The constructor binds the note as Mnota and opens the dataset at
 * once, with any error shown by guarded. Columns other than due date, total and value refuse
 * editing through ReadOnlyColumn. Both printCarne and done first push the open cell editor into
 * the dataset and post a pending edit, so the booklet and the table see what was last typed; done
 * then closes the dataset before the dialog ends.
 */
#include "refinancing/ui/tfrmvisualizarparcelasfinanciadas.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/vendor.h"
#include "data/dataset.h"
#include "reports/ui/reportmenu.h"
#include "widgets/dbgrid.h"
#include "widgets/headerband.h"
#include "widgets/errorbox.h"

namespace cr {

const char *const TFrmVisualizarParcelasFinanciadas::kSql =
    "SELECT * FROM RECEBER WHERE (Codigonota =:Mnota) and (dataquitacao is null) and ((PAGO is "
    "null) or (pago = \"\"))";

namespace {
// A column the operator may read but not type into.
class ReadOnlyColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning no editor makes a column read-only even though the grid as a whole is editable.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        return nullptr;
    }
};
}  // namespace

TFrmVisualizarParcelasFinanciadas::TFrmVisualizarParcelasFinanciadas(Connection *conn,
                                                                     const QString &note,
                                                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FrmVisualizarParcelasFinanciadas"));
    setWindowTitle(vendor::tagline());
    resize(1100, 420);
    MyReceber = new Dataset(conn, this);
    MyReceber->setObjectName(QStringLiteral("MyReceber"));
    MyReceber->setSql(QString::fromLatin1(kSql));
    MyReceber->setParam(QStringLiteral("Mnota"), note);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(makeHeaderBand(this, QStringLiteral("VIisualizar Parcelas Financiadas"),
                                QStringLiteral("Panel1"), QStringLiteral("Panel3"))
                     .panel);

    const QString money = QStringLiteral("#,##0.00");
    CRDBGrid1 = new DbGrid(this);
    CRDBGrid1->setObjectName(QStringLiteral("CRDBGrid1"));
    CRDBGrid1->setAccessibleName(QStringLiteral("Parcelas Financiadas"));
    CRDBGrid1->setDataset(MyReceber,
                          {{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
                           {QStringLiteral("Nº Controles"), QStringLiteral("Controles"), {}, 90},
                           {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
                           {QStringLiteral("Dt.Vecimento\n"), QStringLiteral("DataVenc"), {}, 90},
                           {QStringLiteral("Dt.Quitação"), QStringLiteral("DataQuitacao"), {}, 80},
                           {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 240},
                           {QStringLiteral("Total R$"), QStringLiteral("Total"), money, 90},
                           {QStringLiteral("Parcelas R$"), QStringLiteral("Valor"), money, 90}});
    CRDBGrid1->setEditable(true);
    auto *readOnly = new ReadOnlyColumn(CRDBGrid1);
    // Columns 0, 1, 2, 4 and 5 (note, controls, issue date, settlement date, name) are read-only;
    // 3, 6 and 7 (due date, total, value) stay editable.
    for (int col : {0, 1, 2, 4, 5}) CRDBGrid1->setItemDelegateForColumn(col, readOnly);
    // Column 5, the client's name, is the one set to fill the grid's spare width.
    CRDBGrid1->setFillColumn(5);
    v->addWidget(CRDBGrid1, 1);

    // The new installments' booklet, as the viewer lists them now.
    auto *carne = new QAction(QStringLiteral("Imprimir Carnê"), this);
    carne->setObjectName(QStringLiteral("ImprimirCarne1"));
    // The connection is captured as a pointer, so it must outlive this dialog for as long as the
    // action can fire.
    connect(carne, &QAction::triggered, this, [this, conn] { printCarne(*conn); });
    CRDBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    CRDBGrid1->addAction(carne);
    auto *carneButton = new QPushButton(carne->text(), this);
    carneButton->setObjectName(QStringLiteral("BtnImprimirCarne"));
    carneButton->setAutoDefault(false);
    // The button only triggers the action, so the context menu and the button both run the same
    // printCarne.
    connect(carneButton, &QPushButton::clicked, carne, &QAction::trigger);
    v->addWidget(carneButton, 0, Qt::AlignRight);

    auto *footer = new QLabel(vendor::contact(), this);
    footer->setObjectName(QStringLiteral("PanelRodape"));
    footer->setAlignment(Qt::AlignCenter);
    v->addWidget(footer);

    guarded(this, [this] { MyReceber->open(); });
}

void TFrmVisualizarParcelasFinanciadas::printCarne(Connection &conn) {
    // An edit typed last is saved first, so the slips show it.
    CRDBGrid1->commitOpenEditor();
    // A failed post aborts the print, so no booklet is made from values the table did not take.
    if (MyReceber->isEditing() && !guarded(this, [this] { MyReceber->post(); })) return;
    QList<qint64> controles;
    // The booklet covers every listed row, in the dataset's order, identified by Controle.
    for (int r = 0; r < MyReceber->rowCount(); ++r)
        controles.append(MyReceber->value(r, QStringLiteral("Controle")).toLongLong());
    guarded(this, [&] { reports::printCarneOfRows(this, conn, controles); });
}

void TFrmVisualizarParcelasFinanciadas::done(int r) {
    // Leaving the window leaves the row: an edit typed last is saved too,
    // also while its cell editor is still open; one the server refuses is
    // shown and dropped.
    CRDBGrid1->commitOpenEditor();
    QWidget *typing = QApplication::focusWidget();
    // Focus inside the grid's cell editor is moved to the grid itself before the row is posted.
    if (typing && typing != CRDBGrid1 && CRDBGrid1->isAncestorOf(typing)) CRDBGrid1->setFocus();
    // A post the server refuses is cancelled, so the dataset closes with no pending edit.
    if (MyReceber->isEditing() && !guarded(this, [this] { MyReceber->post(); }))
        MyReceber->cancel();
    MyReceber->close();
    QDialog::done(r);
}

}  // namespace cr
