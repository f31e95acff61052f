/*
 * Runs the refinancing window. The operator searches open installments by note, client code or
 * name, marks rows in the upper grid with Ins or keypad +/-, and confirms a new plan with OK. Each
 * mark is a claim stored in the database under this workstation's host name: marking and unmarking
 * go through claim and giveBack, `m_marks` keeps only what was granted, and the touched rows are
 * refreshed after each change. OK checks the typed values, reads the source installment and the
 * plan, asks for a down payment when the plan wants one, and passes a Request to
 * `refinancing::confirm`. A new search, cancelling, closing or destroying the window gives
 * unconfirmed marks back.
 */
#include "refinancing/ui/tfrmfinanciamento.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/searchcondition.h"
#include "data/tdm.h"
#include "refinancing/confirmation.h"
#include "refinancing/refinancinglist.h"
#include "refinancing/ui/tfrmvisualizarparcelasfinanciadas.h"
#include "settlement/posting.h"
#include "widgets/amountfield.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"
#include "widgets/fittext.h"
#include "widgets/headerband.h"
#include "widgets/installmentgrid.h"
#include "widgets/tfrmvalent.h"

namespace cr {

namespace {

// The money pattern for the "Selecionados" label and the grids' money columns.
const char *const kMoney = "#,##0.00";
const QString kAttention = QStringLiteral("Atenção");
// Title used only for the empty-date and empty-method refusals; the other refusals use
// `kAttention`.
const QString kErrorTitle = QStringLiteral("Telvo Sistemas, Atenção !!!");

QString dateText(const QDate &d) { return br::formatDate(d); }

}  // namespace

// `m_computer` is the host name, and it identifies this workstation's claims in every claim,
// give-back and leftover call below.
TFrmFinanciamento::TFrmFinanciamento(const QDate &refinancingDate, const QString &operatorName,
                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_date(refinancingDate),
      m_operator(operatorName),
      m_computer(QSysInfo::machineHostName()) {
    TrimMemory();
    setObjectName(QStringLiteral("FrmFinanciamento"));
    setWindowTitle(vendor::contact());
    setWindowState(Qt::WindowMaximized);
    TDM *dm = DM();
    // Without a data module the window makes its own connection and gives it the dialog as parent.
    m_conn = dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);

    // The plan list is shared with the data module when there is one; the aliases below point at
    // datasets that belong to `m_list` or to the data module.
    m_list = new refinancing::RefinancingList(m_conn, dm ? dm->tbParcela : nullptr, this);
    MyReceber = m_list->MyReceber;
    Produto = m_list->Produto;
    Vendas = m_list->Vendas;
    MyTipoCartao = m_list->MyTipoCartao;
    tbParcela = m_list->tbParcela;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(buildHeader());
    v->addWidget(buildSearchBar());
    const QString money = QString::fromLatin1(kMoney);
    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Parcelas em Aberto"));
    DBGrid1->setDataset(
        MyReceber,
        withFeeColumn(
            {{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
             {QStringLiteral("Nº Controles"), QStringLiteral("Controles"), {}, 90},
             {QStringLiteral("Codigo"), QStringLiteral("CodigoCliente"), {}, 60},
             {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 220},
             {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
             {QStringLiteral("Vencimento"), QStringLiteral("DataVenc"), {}, 80},
             {QStringLiteral("Dt.Neg.(SPC)"), QStringLiteral("dInativotLan"), {}, 85},
             {QStringLiteral("Dt.Inativação"), QStringLiteral("dataInativoparcela"), {}, 85},
             {QStringLiteral("Dt.Pago"), QStringLiteral("DataQuitacao"), {}, 80},
             {QStringLiteral("Valor R$"), QStringLiteral("Valor"), money, 80},
             {QStringLiteral("D.Atraso"), QStringLiteral("dias"), QStringLiteral("#####"), 60},
             {QStringLiteral("Total Juros R$"), QStringLiteral("MtotalPg"), money, 90},
             {QStringLiteral("Pago R$"), QStringLiteral("TotalPg"), money, 80},
             {QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 110},
             {QStringLiteral("Tipo"), QStringLiteral("Condicaovenda"), {}, 90},
             {QStringLiteral("Percentual"), QStringLiteral("Percentual"), {}, 70}},
            QStringLiteral("Total Juros R$")));
    // Colours are worked out from the date of each paint, so a window left open past midnight
    // recolours its rows.
    DBGrid1->setRowTextColor(
        [](const RecordView &r) { return rowTextColor(r, QDate::currentDate()); });
    // The filter lets Ins and keypad +/- reach the marking code before the grid handles them.
    DBGrid1->installEventFilter(this);
    v->addWidget(DBGrid1, 3);

    DBGrid2 = new DbGrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("Produtos da Venda"));
    DBGrid2->setDataset(
        Vendas, {{QStringLiteral("Data"), QStringLiteral("Data"), {}, 80},
                 {QStringLiteral("Nº Nota"), QStringLiteral("Codigonota"), {}, 70},
                 {QStringLiteral("Codigo"), QStringLiteral("Codigoproduto"), {}, 70},
                 {QStringLiteral("Descrição do Produto"), QStringLiteral("DescProduto"), {}, 280},
                 {QStringLiteral("Qtd."), QStringLiteral("Qt"), {}, 50},
                 {QStringLiteral("Preco R$"), QStringLiteral("Preco"), money, 80}});
    v->addWidget(DBGrid2, 1);
    v->addWidget(buildBottomPanel());
    v->addWidget(buildFooter());

    // FormCreate
    showCardControls(false);
    // Start-up state: the date shows in both places, "Visualizar" waits until a confirmation
    // produces a note, and the control number stays hidden until something is marked.
    edtDataRefinanciamento->setText(dateText(m_date));
    lblDataSelecionada->setText(dateText(m_date));
    BitBtn3->setEnabled(false);
    lblControle->hide();
    edtValorReceber->clear();
    edtLocalizar->setFocus();
}

// Destructors must not let an exception escape, so a failed give-back is swallowed and the rows
// stay claimed by this workstation.
TFrmFinanciamento::~TFrmFinanciamento() {
    // A window destroyed without closing still gives its marks back.
    if (m_marks.count() == 0) return;
    try {
        refinancing::giveBack(*m_conn, m_marks.claims(), m_computer);
    } catch (...) {
        // Given back the next time the window opens on this workstation.
    }
}

// Every button is kept in `m_buttons` under its object name for `button()`. With autoDefault off,
// pressing Enter in a field does not press the button that last had focus.
QPushButton *TFrmFinanciamento::makeButton(QWidget *parent, const QString &name,
                                           const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    m_buttons.insert(name, b);
    return b;
}

QWidget *TFrmFinanciamento::buildHeader() {
    const HeaderBand band = makeHeaderBand(this, QStringLiteral("Refinanciamento do Contas a Receber"), QStringLiteral("Panel1"),
                                           QStringLiteral("Panel3"));
    // The header's close button is kept in the same map as the others.
    m_buttons.insert(band.close->objectName(), band.close);
    return band.panel;
}

QWidget *TFrmFinanciamento::buildSearchBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel2"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    edtLocalizar = new QLineEdit(bar);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(QStringLiteral("Localizar"));
    // `textEdited` fires only for the operator's typing and not for `setText`, so upper-casing
    // here does not loop. The cursor is put back because `setText` moves it to the end.
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t == t.toUpper()) return;
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    h->addWidget(edtLocalizar, 2);
    // Each search button's kind is copied into its own lambda, so every button keeps its own kind
    // after the loop ends.
    const struct {
        const char *name, *text;
        Search kind;
    } searches[] = {{"SpeedButton3", "Nº N&ota", Search::Nota},
                    {"TSpeedButton11", "Por& Codigo", Search::Codigo},
                    {"TSpeedButton", "Por &Nome", Search::Nome}};
    for (const auto &s : searches) {
        auto *b = makeButton(bar, QString::fromLatin1(s.name), QString::fromUtf8(s.text));
        const Search kind = s.kind;
        connect(b, &QPushButton::clicked, this, [this, kind] { search(kind); });
        h->addWidget(b);
    }
    button(QStringLiteral("SpeedButton3"))->setToolTip(QStringLiteral("Localizar Nota Por Numero"));

    // Navigation buttons call a member of `Dataset` through a pointer, and only while the
    // installments are open.
    const struct {
        const char *name, *text, *hint;
        void (Dataset::*step)();
    } nav[] = {{"NavPrimeiro", "|<", "Primeniro registro", &Dataset::first},
               {"NavAnterior", "<", "Anterior registro", &Dataset::prior},
               {"NavProximo", ">", "Proximo registro", &Dataset::next},
               {"NavUltimo", ">|", "Ultimo registro", &Dataset::last}};
    for (const auto &n : nav) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(n.name));
        b->setText(QString::fromLatin1(n.text));
        b->setToolTip(QString::fromLatin1(n.hint));
        b->setAccessibleName(QString::fromLatin1(n.hint));
        const auto step = n.step;
        connect(b, &QToolButton::clicked, this, [this, step] {
            guarded(this, [&] {
                if (MyReceber->isActive()) (MyReceber->*step)();
            });
        });
        h->addWidget(b);
    }
    h->addSpacing(16);
    h->addWidget(new QLabel(QStringLiteral("Data Selecionada : "), bar));
    lblDataSelecionada = new QLabel(bar);
    lblDataSelecionada->setObjectName(QStringLiteral("lblDataSelecionada"));
    h->addWidget(lblDataSelecionada);
    h->addStretch(1);
    return bar;
}

QWidget *TFrmFinanciamento::buildBottomPanel() {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel4"));
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(0, 0, 0, 0);
    // The bold key label sits in the same cell as its bracket frame. It is indented by the width
    // of "[ " so that "Ins" or "+ / -" appears inside the brackets.
    auto legend = [&](int col, const QString &frame, const QString &key) {
        auto *l = new QLabel(frame, panel);
        auto *k = new QLabel(key, panel);
        QFont f = k->font();
        f.setBold(true);
        k->setFont(f);
        k->setIndent(l->fontMetrics().horizontalAdvance(QStringLiteral("[ ")));
        g->addWidget(l, 0, col, 1, 2, Qt::AlignLeft);
        g->addWidget(k, 0, col, 1, 2, Qt::AlignLeft);
    };
    legend(0, QStringLiteral("[       ] Marca e Desmarca"), QStringLiteral("Ins"));
    legend(2, QStringLiteral("[          ] Marca e Desmarca (Todos)"), QStringLiteral("+ / -"));
    // The buddy gives the label's mnemonic to the field. The accessible name is the label text
    // with "&" and ":" removed and then trimmed, so "Quantidade:" becomes "Quantidade". The label
    // is returned so the card labels can be hidden later.
    auto labelled = [&](int row, int col, const QString &text, QWidget *w) {
        auto *l = new QLabel(text, panel);
        l->setBuddy(w);
        w->setAccessibleName(QString(text).remove(u'&').remove(u':').trimmed());
        g->addWidget(l, row, col);
        g->addWidget(w, row, col + 1);
        return l;
    };
    lblQuantidade = new QLabel(panel);
    lblQuantidade->setObjectName(QStringLiteral("lblQuantidade"));
    labelled(0, 4, QStringLiteral("Quantidade:"), lblQuantidade);
    lblSelecionados = new QLabel(panel);
    lblSelecionados->setObjectName(QStringLiteral("lblSelecionados"));
    labelled(0, 6, QStringLiteral("Selecionados:"), lblSelecionados);

    edtValorTotal = new QLineEdit(panel);
    edtValorTotal->setObjectName(QStringLiteral("edtValorTotal"));
    edtValorTotal->setReadOnly(true);
    edtValorTotal->setAlignment(Qt::AlignRight);
    labelled(1, 0, QStringLiteral("Valor Total:"), edtValorTotal);
    lblControle = new QLabel(panel);
    lblControle->setObjectName(QStringLiteral("lblControle"));
    QFont big = lblControle->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 8);
    lblControle->setFont(big);
    lblControle->setStyleSheet(QStringLiteral("color: #d00000;"));
    g->addWidget(lblControle, 1, 2, 1, 6);

    LkpModali = new QComboBox(panel);
    LkpModali->setObjectName(QStringLiteral("LkpModali"));
    labelled(2, 0, QStringLiteral("Modalidade de Refinanciamento:"), LkpModali);
    // `activated` is emitted only when the operator chooses an item, so the `setCurrentIndex(-1)`
    // resets do not call `planChosen`.
    connect(LkpModali, &QComboBox::activated, this, [this] { planChosen(); });
    edtNumeroCartao = new QLineEdit(panel);
    edtNumeroCartao->setObjectName(QStringLiteral("edtNumeroCartao"));
    edtNumeroCartao->setMaxLength(20);
    lblNumeroCartao = labelled(2, 2, QStringLiteral("Numero Cartão de Credito "), edtNumeroCartao);
    LkpTipoCartao = new QComboBox(panel);
    LkpTipoCartao->setObjectName(QStringLiteral("LkpTipoCartao"));
    lblTipoCartao = labelled(2, 4, QStringLiteral("Tipo de Cartão"), LkpTipoCartao);

    edtValorReceber = new QLineEdit(panel);
    edtValorReceber->setObjectName(QStringLiteral("edtValorReceber"));
    watchAmount(edtValorReceber);
    labelled(3, 0, QStringLiteral("Valor a Receber Com Juros :"), edtValorReceber);
    edtDataRefinanciamento = new QLineEdit(panel);
    edtDataRefinanciamento->setObjectName(QStringLiteral("edtDataRefinanciamento"));
    edtDataRefinanciamento->setReadOnly(true);
    edtDataRefinanciamento->setFocusPolicy(Qt::NoFocus);
    labelled(3, 2, QStringLiteral("Data do Refinanciamento:"), edtDataRefinanciamento);
    fitLineEdit(edtValorTotal, longestMoneyText());
    fitLineEdit(edtValorReceber, longestMoneyText());
    fitLineEdit(edtDataRefinanciamento, longestDateText());
    cboTipoFinanciamento = new QComboBox(panel);
    cboTipoFinanciamento->setObjectName(QStringLiteral("cboTipoFinanciamento"));
    cboTipoFinanciamento->addItems(refinancing::paymentMethods());
    // No method is chosen at first; `ok()` refuses while the index is still -1.
    cboTipoFinanciamento->setCurrentIndex(-1);
    labelled(3, 4, QStringLiteral("Tipo de Financiamento : "), cboTipoFinanciamento);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = makeButton(panel, QStringLiteral("BitBtn1"), QStringLiteral("OK"));
    BitBtn2 = makeButton(panel, QStringLiteral("BitBtn2"), QStringLiteral("&Cancelar"));
    BitBtn3 =
        makeButton(panel, QStringLiteral("BitBtn3"), QStringLiteral("&Visualizar as Parcelas"));
    TSpeedButton12 = makeButton(panel, QStringLiteral("TSpeedButton12"),
                                QStringLiteral("Novo &Refinanciamento"));
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, TSpeedButton12}) buttons->addWidget(b);
    buttons->addStretch(1);
    g->addLayout(buttons, 4, 0, 1, 8);
    g->setColumnStretch(7, 1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ok(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelar(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { visualizar(); });
    // "Novo Refinanciamento" closes the window, and `done()` gives back any marks first.
    connect(TSpeedButton12, &QPushButton::clicked, this, &QWidget::close);
    return panel;
}

QWidget *TFrmFinanciamento::buildFooter() {
    auto *l = new QLabel(vendor::contact(), this);
    l->setObjectName(QStringLiteral("PanelRodape"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A non-null TotalPg, even zero, gives blue before the due date is looked at. Otherwise a row due
// on the 10th is red on the 11th and green on the 10th itself. A row with no valid due date is
// green.
QColor TFrmFinanciamento::rowTextColor(const RecordView &r, const QDate &today) {
    if (!r.isNull(QStringLiteral("TotalPg"))) return QColor(Qt::blue);
    const QDate venc = r.asDate(QStringLiteral("DataVenc"));
    if (venc.isValid() && today > venc) return QColor(Qt::red);
    return QColor(0, 128, 0);
}

// ---- state shown

void TFrmFinanciamento::showCardControls(bool on) {
    // The casts give the initializer list one element type for the four different widget classes.
    for (QWidget *w :
         {static_cast<QWidget *>(lblNumeroCartao), static_cast<QWidget *>(edtNumeroCartao),
          static_cast<QWidget *>(lblTipoCartao), static_cast<QWidget *>(LkpTipoCartao)})
        w->setVisible(on);
}

// The count, the marked total in two formats and the control number are all taken again from
// `m_marks`.
void TFrmFinanciamento::updateLabels() {
    lblQuantidade->setText(QString::number(m_marks.count()));
    lblSelecionados->setText(QStringLiteral("R$ ") +
                             br::formatFloat(QString::fromLatin1(kMoney), m_marks.total()));
    edtValorTotal->setText(amountText(m_marks.total()));
    // The new plan takes the note of the first installment marked.
    lblControle->setText(QStringLiteral("Nº de Controle : ") + m_marks.firstNote());
    // The control number shows only while something is marked.
    lblControle->setVisible(m_marks.count() > 0);
}

// `m_shown` makes `formShow` run on the first show only, not each time the dialog is shown again.
void TFrmFinanciamento::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    formShow();
}

// Plans and card types are read again and the combos refilled, with each row's code as item data;
// both combos start with nothing chosen.
void TFrmFinanciamento::formShow() {
    updateLabels();
    guarded(this, [this] {
        m_list->reopenChoices();
        LkpModali->clear();
        for (int r = 0; r < tbParcela->rowCount(); ++r)
            LkpModali->addItem(tbParcela->value(r, QStringLiteral("Descparcela")).toString(),
                               tbParcela->value(r, QStringLiteral("CodigoParcela")));
        LkpModali->setCurrentIndex(-1);
        LkpModali->setEnabled(true);
        LkpTipoCartao->clear();
        for (int r = 0; r < MyTipoCartao->rowCount(); ++r)
            LkpTipoCartao->addItem(MyTipoCartao->value(r, QStringLiteral("nomecartao")).toString(),
                                   MyTipoCartao->value(r, QStringLiteral("codigocartao")));
        LkpTipoCartao->setCurrentIndex(-1);
    });
    // Marks of this workstation that a window never closed left behind.
    int left = 0;
    // If giving back the leftovers fails, nothing more is shown beyond what `guarded` does.
    if (!guarded(this, [&] { left = refinancing::giveBackLeftovers(*m_conn, m_computer); })) return;
    if (left > 0)
        QMessageBox::warning(
            this, kAttention,
            QStringLiteral("%1 parcela(s) marcada(s) nesta estação e não refinanciada(s) foram "
                           "desmarcada(s).")
                .arg(left));
}

// Only the plan's `Aplicacao` is filled in, which is all `isCard` uses. A code that no longer has
// a row counts as not a card.
void TFrmFinanciamento::planChosen() {
    const int i = LkpModali->currentIndex();
    bool card = false;
    if (i >= 0) {
        const int row =
            tbParcela->findRow({QStringLiteral("CodigoParcela")}, {LkpModali->itemData(i)});
        if (row >= 0) {
            refinancing::Plan p;
            p.aplicacao = tbParcela->value(row, QStringLiteral("Aplicacao")).toString();
            card = p.isCard();
        }
    }
    // The card number is cleared only when the card controls are shown, so each card plan starts
    // with an empty number.
    if (card) edtNumeroCartao->clear();
    showCardControls(card);
}

// ---- searches

void TFrmFinanciamento::search(Search kind) {
    // Each search first puts the controls back as they are at start-up; after a confirmation this
    // also gives back the date the reset cleared.
    TrimMemory();
    BitBtn1->setEnabled(true);
    showCardControls(false);
    edtDataRefinanciamento->setText(dateText(m_date));
    BitBtn3->setEnabled(false);
    LkpModali->setEnabled(true);
    cboTipoFinanciamento->setEnabled(true);
    const QString typed = edtLocalizar->text().trimmed();
    if (typed.isEmpty()) {
        const char *msg = kind == Search::Nota     ? "Nº da Nota em Branco !!!"
                          : kind == Search::Codigo ? "Codigo do Cliente em Branco !!!"
                                                   : "Nome do Cliente em Branco !!!";
        QMessageBox::warning(this, kAttention, QString::fromUtf8(msg));
        edtLocalizar->setFocus();
        return;
    }
    // A new search starts from no marks.
    if (!giveBackAll()) return;
    // If giving back the old marks fails, the search stops and the list stays as it was. If the
    // list fails to open, no message about an empty result is shown.
    const bool opened = guarded(this, [&] { m_list->search(kind, typed); });
    if (!opened) return;
    if (MyReceber->isEmpty()) {
        const char *msg = kind == Search::Nota     ? "Nº da Nota não Encontrado!!!"
                          : kind == Search::Codigo ? "Codigo do Cliente não Encontrado!!!"
                                                   : "Nome do Cliente não Encontrado!!!";
        QMessageBox::warning(this, kAttention, QString::fromUtf8(msg));
        return;
    }
    // The items open only when installments were found.
    guarded(this, [this] { m_list->openSales(); });
    DBGrid1->setFocus();
}

// ---- marking

bool TFrmFinanciamento::eventFilter(QObject *o, QEvent *e) {
    // Plus and minus count only from the keypad, so the main keyboard's +/- reach the grid.
    // Returning true keeps handled keys from the grid.
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        const bool keypad = k->modifiers() & Qt::KeypadModifier;
        if (k->key() == Qt::Key_Insert) {
            toggleCurrent();
            return true;
        }
        if (keypad && k->key() == Qt::Key_Plus) {
            markAll();
            return true;
        }
        if (keypad && k->key() == Qt::Key_Minus) {
            unmarkAll();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// The current row is stored and put back, so refreshing the marked rows does not move the
// operator's place.
void TFrmFinanciamento::refreshListed(const QList<qint64> &controles) {
    if (!MyReceber->isActive() || controles.isEmpty()) return;
    QList<QVariant> keys;
    for (const qint64 c : controles) keys.append(c);
    const int row = MyReceber->currentRow();
    guarded(this, [&] { MyReceber->refreshRows(keys); });
    if (row >= 0) MyReceber->setCurrentRow(row);
}

// What a claim left to say, after the rows show what they now hold.
void TFrmFinanciamento::afterClaims(const QList<qint64> &touched,
                                    const refinancing::ClaimResult *r) {
    refreshListed(touched);
    updateLabels();
    if (!r) return;
    if (!r->heldElsewhere.isEmpty())
        QMessageBox::warning(this, kAttention, refinancing::heldElsewhereMessage());
    else if (!r->notOpen.isEmpty())
        QMessageBox::warning(this, kAttention, settlement::notOpenMessage());
}

// A marked row gives back only its own claim. The mark is dropped only when the give-back
// succeeds, so a failed give-back leaves it marked. An unmarked row is claimed alone, and it
// becomes a mark only if the claim is granted.
void TFrmFinanciamento::toggleCurrent() {
    Dataset *ds = MyReceber;
    if (!ds->isActive() || ds->isEmpty() || ds->currentRow() < 0) return;
    const qint64 c = ds->value(ds->currentRow(), QStringLiteral("Controle")).toLongLong();
    if (m_marks.contains(c)) {
        QList<refinancing::Claim> one;
        for (const refinancing::Claim &cl : m_marks.claims())
            if (cl.controle == c) one.append(cl);
        // Given back, or no longer ours anyway: not a mark any more.
        if (guarded(this, [&] { refinancing::giveBack(*m_conn, one, m_computer); }))
            m_marks.remove(c);
        afterClaims({c}, nullptr);
        return;
    }
    refinancing::ClaimResult r;
    if (!guarded(this, [&] { r = refinancing::claim(*m_conn, {c}, m_computer); })) return;
    for (const refinancing::Claim &cl : r.claimed) m_marks.add(cl);
    afterClaims({c}, &r);
}

// Only rows not already marked are claimed. Every listed row is refreshed, so rows held elsewhere
// also show their current state.
void TFrmFinanciamento::markAll() {
    Dataset *ds = MyReceber;
    if (!ds->isActive() || ds->isEmpty()) return;
    QList<qint64> all, take;
    for (int row = 0; row < ds->rowCount(); ++row) {
        const qint64 c = ds->value(row, QStringLiteral("Controle")).toLongLong();
        all.append(c);
        if (!m_marks.contains(c)) take.append(c);
    }
    refinancing::ClaimResult r;
    if (!guarded(this, [&] { r = refinancing::claim(*m_conn, take, m_computer); })) return;
    for (const refinancing::Claim &cl : r.claimed) m_marks.add(cl);
    afterClaims(all, &r);
}

void TFrmFinanciamento::unmarkAll() {
    if (!MyReceber->isActive() || MyReceber->isEmpty()) return;
    giveBackAll();
}

// With no marks this succeeds at once. The controls are copied before clearing so those rows can
// be refreshed afterwards. On failure the marks are kept and false is returned.
bool TFrmFinanciamento::giveBackAll() {
    if (m_marks.count() == 0) return true;
    const QList<qint64> ids = m_marks.controles();
    if (!guarded(this, [&] { refinancing::giveBack(*m_conn, m_marks.claims(), m_computer); }))
        return false;
    m_marks.clear();
    refreshListed(ids);
    updateLabels();
    return true;
}

// Keeps only the marks the database still shows as this workstation's, then refreshes those rows.
void TFrmFinanciamento::resyncMarks() {
    const QList<qint64> ids = m_marks.controles();
    guarded(this, [&] { m_marks.keepOnly(refinancing::stillHeld(*m_conn, ids, m_computer)); });
    refreshListed(ids);
    updateLabels();
}

// ---- confirmation

bool TFrmFinanciamento::refuse(const QString &title, const QString &text) {
    QMessageBox::warning(this, title, text);
    // Nothing was written: the operator corrects and confirms again.
    BitBtn1->setEnabled(true);
    return false;
}

void TFrmFinanciamento::ok() {
    // OK is disabled at once so a second click cannot start a second confirmation; each early
    // return below turns it on again.
    BitBtn1->setEnabled(false);
    TrimMemory();
    // The field is read-only and filled by `search`; `resetAfterConfirmation` clears it, so
    // confirming again without a new search is refused here.
    const QDate date =
        QDate::fromString(edtDataRefinanciamento->text(), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid()) {
        refuse(kErrorTitle, QStringLiteral("A Data está Vazia!!!"));
        return;
    }
    if (cboTipoFinanciamento->currentIndex() < 0) {
        refuse(kErrorTitle, refinancing::noMethodMessage());
        return;
    }
    if (m_marks.count() == 0) {
        refuse(kAttention, refinancing::noMarksMessage());
        return;
    }
    if (!m_marks.singleClient()) {
        refuse(kAttention, refinancing::severalClientsMessage());
        return;
    }
    // The new plan is built from the first claim in `m_marks`.
    refinancing::Source src;
    if (!guarded(this, [&] {
            src = refinancing::readSource(*m_conn, m_marks.claims().first().controle);
        })) {
        BitBtn1->setEnabled(true);
        return;
    }
    // A missing seller or client only warns; the confirmation goes on.
    if (src.sellerNotFound)
        QMessageBox::warning(this, kAttention, QStringLiteral("Funcionario não Encontrado!!!"));
    if (src.clientNotFound)
        QMessageBox::warning(this, kAttention, QStringLiteral("Cliente não Encontrado!!!"));

    std::optional<refinancing::Plan> plan;
    // No plan chosen and a chosen plan that is gone both lead to the same message. A failed read
    // only turns OK back on.
    if (LkpModali->currentIndex() >= 0 && !guarded(this, [&] {
            plan = refinancing::readPlan(*m_conn, LkpModali->currentData().toInt());
        })) {
        BitBtn1->setEnabled(true);
        return;
    }
    if (!plan) {
        QMessageBox::information(this, QStringLiteral("Informação"),
                                 QStringLiteral("Selecione uma modalidade de venda."));
        LkpModali->setFocus();
        BitBtn1->setEnabled(true);
        return;
    }
    // A typed amount that is not accepted shows the field's limit message when there is one, and a
    // generic one otherwise.
    const std::optional<double> amount = typedAmount(edtValorReceber);
    if (!amount) {
        const QString limit = limitProblem(edtValorReceber);
        refuse(kAttention,
               limit.isEmpty() ? QStringLiteral("Valor a Receber Com Juros inválido !!!") : limit);
        edtValorReceber->setFocus();
        return;
    }
    // "Valor Total" now shows the typed amount instead of the marked total.
    edtValorTotal->setText(amountText(*amount));
    QString problem = refinancing::checkAmountAndPlan(*amount, *plan);
    if (!problem.isEmpty()) {
        refuse(kAttention, problem);
        return;
    }

    refinancing::Request req;
    req.marks = m_marks.controles();
    req.date = date;
    req.amount = *amount;
    req.plan = *plan;
    req.method = cboTipoFinanciamento->currentText();
    // Card fields are sent only for card plans; the card type stays empty when none is chosen.
    if (plan->isCard()) {
        req.cardNumber = edtNumeroCartao->text().trimmed();
        if (LkpTipoCartao->currentIndex() >= 0) {
            req.cardTypeCode = LkpTipoCartao->currentData();
            req.cardTypeName = LkpTipoCartao->currentText();
        }
    }
    // The down-payment dialog is destroyed before `TrimMemory`. Its value is read however the
    // dialog was closed, and is then checked against the amount.
    if (refinancing::asksDownPayment(*plan)) {
        {
            Tfrmvalent entrada(this);
            entrada.exec();
            req.downPayment = entrada.value();
        }
        TrimMemory();
        problem = refinancing::checkDownPayment(*amount, req.downPayment);
        if (!problem.isEmpty()) {
            refuse(kAttention, problem);
            return;
        }
    }

    // The workstation name goes in the context, so `confirm` can check that every mark is still
    // this workstation's claim.
    settlement::Context ctx = settlement::currentContext();
    ctx.computer = m_computer;
    refinancing::Result res;
    try {
        res = refinancing::confirm(*m_conn, req, ctx);
    } catch (const refinancing::Refused &e) {
        refuse(kAttention, e.message());
        resyncMarks();
        return;
    } catch (const std::exception &e) {
        ShowException(this, QString::fromUtf8(e.what()));
        BitBtn1->setEnabled(true);
        return;
    }
    // The note is kept for "Visualizar". The marks are dropped without a give-back because those
    // rows are refinanced.
    m_confirmedNote = res.note;
    m_marks.clear();  // the rows are refinanced now, nothing to give back
    resetAfterConfirmation();
}

// The lists close and "Visualizar" is enabled; OK stays disabled until the next search turns it
// on.
void TFrmFinanciamento::resetAfterConfirmation() {
    closeDatasets();
    showCardControls(false);
    updateLabels();
    edtDataRefinanciamento->clear();
    edtLocalizar->clear();
    LkpModali->setCurrentIndex(-1);
    LkpModali->setEnabled(true);
    BitBtn3->setEnabled(true);
    BitBtn1->setEnabled(false);
    TrimMemory();
}

void TFrmFinanciamento::cancelar() {
    TrimMemory();
    // Without marks, cancelling does nothing beyond the memory trim.
    if (m_marks.count() == 0) return;
    QMessageBox::warning(this, kAttention, QStringLiteral("Existem Registro Selecionado !!!"));
    giveBackAll();
}

void TFrmFinanciamento::visualizar() {
    {
        // The viewer is destroyed before `TrimMemory` runs.
        TFrmVisualizarParcelasFinanciadas viewer(m_conn, m_confirmedNote, this);
        viewer.exec();
    }
    TrimMemory();
}

// ---- closing

void TFrmFinanciamento::keyPressEvent(QKeyEvent *e) {
    // Escape is "&Cancelar", not a way out of the window.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape with no modifier does not reach `QDialog`, so it never rejects the dialog; Escape
        // with a modifier goes on to `QDialog`.
        cancelar();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrmFinanciamento::closeDatasets() {
    // The items close before the installments they follow, as in `search`.
    Vendas->close();
    MyReceber->close();
    Produto->close();
}

// Accept and reject both end here. The choice lists are closed too; `formShow` reopens them
// through `reopenChoices`.
void TFrmFinanciamento::done(int r) {
    // Marks not confirmed go back; when that fails they are given back the
    // next time the window opens here.
    giveBackAll();
    closeDatasets();
    MyTipoCartao->close();
    tbParcela->close();
    QDialog::done(r);
}

}  // namespace cr
