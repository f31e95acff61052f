/*
 * Lists the installments returned by the card-list query for one card type and two dates, and
 * settles every listed row in one batch. The constructor builds two datasets on the shared
 * connection, or on a connection of its own when DM() is null: card types for the combo and
 * installments for the grid. It then fills the combo from the card-type query. localizar binds the
 * chosen type code and both dates into MyReceber and reopens it. ok sends the keys of all listed
 * rows to settleCards, re-reads those rows so the grid shows their new values, and warns when some
 * were left out.
 */
#include "settlement/ui/tfrmbaixalote1.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "settlement/batch.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"
#include "widgets/headerband.h"

namespace cr {

namespace {
// Card types are sorted by name. The combo text comes from nomecartao and each item's data from
// codigocartao, which localizar reads back as the type code.
const QString kTipoCartaoSql =
    QStringLiteral("Select codigocartao, nomecartao From tipocartao Order By nomecartao");
}

Tfrmbaixalote1::Tfrmbaixalote1(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmbaixalote1"));
    setWindowTitle(vendor::contact());
    TDM *dm = DM();
    // Without a data module the dialog creates its own connection, parented to the dialog so it is
    // deleted with the window. Both datasets below use whichever connection is chosen here.
    m_conn = dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);
    MyTipoCartao = new Dataset(m_conn, this);
    MyTipoCartao->setObjectName(QStringLiteral("MyTipoCartao"));
    MyTipoCartao->setSql(kTipoCartaoSql);
    MyReceber = new Dataset(m_conn, this);
    MyReceber->setObjectName(QStringLiteral("MyReceber"));
    MyReceber->setSql(settlement::kCardListSql);

    auto *v = new QVBoxLayout(this);
    v->addWidget(makeHeaderBand(this, QStringLiteral("Baixa de Cartão de Credito Por Lote"),
                                QStringLiteral("PanelTitulo"), QStringLiteral("BtnFecharX"))
                     .panel);
    auto *bar = new QHBoxLayout;
    auto *lblPeriodo = new QLabel(QStringLiteral("Período:"), this);
    DTI = new DateEdit(this);
    DTI->setObjectName(QStringLiteral("DTI"));
    DTI->setAccessibleName(QStringLiteral("Período: de"));
    lblPeriodo->setBuddy(DTI);
    DTF = new DateEdit(this);
    DTF->setObjectName(QStringLiteral("DTF"));
    DTF->setAccessibleName(QStringLiteral("Período: até"));
    // Both ends start at today, so a first search without changing them covers a single day.
    DTI->setDate(QDate::currentDate());
    DTF->setDate(QDate::currentDate());
    auto *lblTipo = new QLabel(QStringLiteral("Tipo de Cartão"), this);
    LkpTipoCartao = new QComboBox(this);
    LkpTipoCartao->setObjectName(QStringLiteral("LkpTipoCartao"));
    LkpTipoCartao->setAccessibleName(lblTipo->text());
    LkpTipoCartao->setMinimumWidth(180);
    lblTipo->setBuddy(LkpTipoCartao);
    SpeedButton2 = new QPushButton(QStringLiteral("&Localizar"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Localizar Nota Por Nome do Cliente"));
    bar->addWidget(lblPeriodo);
    bar->addWidget(DTI);
    bar->addWidget(DTF);
    bar->addWidget(lblTipo);
    bar->addWidget(LkpTipoCartao);
    bar->addWidget(SpeedButton2);
    bar->addStretch(1);
    v->addLayout(bar);

    const QString money = QStringLiteral("#,##0.00");
    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Parcelas de Cartão"));
    DBGrid1->setDataset(
        MyReceber,
        {{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
         {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
         {QStringLiteral("Dt.Venc."), QStringLiteral("DataVenc"), {}, 80},
         {QStringLiteral("Dt.Quitação"), QStringLiteral("DataQuitacao"), {}, 80},
         {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 220},
         {QStringLiteral("Valor R$"), QStringLiteral("Valor"), money, 80},
         {QStringLiteral("Total Pagto."), QStringLiteral("TotalPg"), money, 80},
         {QStringLiteral("Tipo de Cartão"), QStringLiteral("descricaotipocartao"), {}, 110}});
    // Column 4, counting from 0, is Nome do Cliente; it takes any extra width of the grid.
    DBGrid1->setFillColumn(4);
    v->addWidget(DBGrid1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    resize(1100, 560);

    // Localizar and OK run through guarded, as does the combo fill below; Cancelar only rejects
    // the dialog.
    connect(SpeedButton2, &QPushButton::clicked, this,
            [this] { guarded(this, [this] { localizar(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded(this, [this] { ok(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The card types are read once, when the window is built, so types added later appear only in
    // a new window. Item order follows the query's Order By.
    guarded(this, [this] {
        MyTipoCartao->open();
        for (int i = 0; i < MyTipoCartao->rowCount(); ++i)
            LkpTipoCartao->addItem(MyTipoCartao->value(i, QStringLiteral("nomecartao")).toString(),
                                   MyTipoCartao->value(i, QStringLiteral("codigocartao")));
    });
}

// Closing first means a search with no type chosen (index -1, e.g. an empty type table) leaves the
// grid empty instead of showing the previous result.
void Tfrmbaixalote1::localizar() {
    MyReceber->close();
    if (LkpTipoCartao->currentIndex() < 0) return;
    // cardListParams turns the type code and both dates into named parameters. Each one is copied
    // into MyReceber under the same name before the query opens.
    const cr::Params p =
        settlement::cardListParams(LkpTipoCartao->currentData().toInt(), DTI->date(), DTF->date());
    for (const QString &n : p.names()) MyReceber->setParam(n, p.value(n));
    MyReceber->open();
}

void Tfrmbaixalote1::ok() {
    // Nothing is settled when no search ran or the search found no rows.
    if (!MyReceber->isActive() || MyReceber->isEmpty()) return;
    QList<qint64> keys;
    QList<QVariant> keyValues;
    // Every listed row goes into the batch, not only the current one. keyValues holds the same
    // keys as QVariant, the form refreshRows takes.
    for (int i = 0; i < MyReceber->rowCount(); ++i) {
        keys << MyReceber->value(i, QStringLiteral("Controle")).toLongLong();
        keyValues << keys.last();
    }
    settlement::Context ctx;
    ctx.user = currentUserName();
    ctx.timeText = CurrentTimeText();
    // The user name and current time travel with the keys in the context handed to settleCards.
    const settlement::BatchResult r = settlement::settleCards(*m_conn, keys, ctx);
    // The settled rows stay listed with their new values.
    const int row = MyReceber->currentRow();
    MyReceber->refreshRows(keyValues);
    if (row >= 0 && row < MyReceber->rowCount()) MyReceber->setCurrentRow(row);
    // leftOut counts the keys settleCards did not settle. The warning appears only when that count
    // is above zero, after the grid has been refreshed.
    if (r.leftOut > 0)
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             settlement::leftOutMessage(r.leftOut));
}

}  // namespace cr
