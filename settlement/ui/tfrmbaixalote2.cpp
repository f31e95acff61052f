/*
 * Settles a client's receivables in batches. The user searches by name, marks rows in the grid,
 * may set a different amount on one row, recalculates the sum to receive, and confirms a date and
 * payment type. Marks are held on the server through markRows and unmarkRows and mirrored locally
 * in m_marks (Controle to value), with their running total in m_total, which feeds the labels.
 * reload, cancelar, done and a focus return to the search field all release this window's marks
 * first. ok settles the marked rows still listed, shows a receipt page when any were settled, then
 * resets the form for the next batch.
 */
#include "settlement/ui/tfrmbaixalote2.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/dataset.h"
#include "data/rowwriter.h"
#include "data/tdm.h"
#include "settlement/batchreceipt.h"
#include "settlement/ui/matrixpreview.h"
#include "widgets/tfrmvalpagar.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"
#include "widgets/fittext.h"
#include "widgets/headerband.h"

namespace cr {

namespace {

// kAttention heads the warnings; kErrorTitle is used only for the future-date error in ok.
const QString kAttention = QStringLiteral("Atenção");
const QString kErrorTitle = QStringLiteral("Telvo Sistemas, Atenção !!!");
// The company name of the receipt, read fresh.
const QString kConfiguracaoSql = QStringLiteral("Select Nome From Configuracao LIMIT 1");

}  // namespace

TFrmbaixalote2::TFrmbaixalote2(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frmbaixalote2"));
    setWindowTitle(vendor::contact());
    TDM *dm = DM();
    // Without a data module the dialog owns a connection of its own, parented to it, and MyReceber
    // runs on whichever connection is chosen.
    m_conn = dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);
    MyReceber = new Dataset(m_conn, this);
    MyReceber->setObjectName(QStringLiteral("MyReceber"));
    MyReceber->setSql(settlement::kBatchSearchSql);

    auto *v = new QVBoxLayout(this);
    v->addWidget(makeHeaderBand(this, QStringLiteral("Baixa de Contas a Receber Por Lote"),
                                QStringLiteral("PanelTitulo"), QStringLiteral("BtnFecharX"))
                     .panel);
    auto *bar = new QHBoxLayout;
    auto *lblNome = new QLabel(QStringLiteral("Nome do Cliente"), this);
    edtLocalizar = new QLineEdit(this);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(lblNome->text());
    lblNome->setBuddy(edtLocalizar);
    // Typed text is forced to upper case. The cursor position is saved and restored because
    // setText would otherwise move the cursor to the end.
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    SpeedButton2 = new QPushButton(QStringLiteral("Nome"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Localizar Nota Por Nome do Cliente"));
    // Enter in the name field clicks the Nome button, so it runs search exactly like a click.
    connect(edtLocalizar, &QLineEdit::returnPressed, SpeedButton2, &QPushButton::click);
    // The filter lets eventFilter reload the list when this field gets focus again.
    edtLocalizar->installEventFilter(this);
    bar->addWidget(lblNome);
    bar->addWidget(edtLocalizar, 1);
    bar->addWidget(SpeedButton2);
    v->addLayout(bar);
    auto *note = new QLabel(QStringLiteral("Para Acressentar o Valor de Juros, Click com o Botão "
                                           "direito do Mouse e Digite o Valor "
                                           "Maior que o Valor da Parcela"),
                            this);
    note->setWordWrap(true);
    v->addWidget(note);

    const QString money = QStringLiteral("#,##0.00");
    DBGrid1 = new DbGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Parcelas em Aberto"));
    DBGrid1->setDataset(MyReceber,
                        {{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
                         {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 220},
                         {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
                         {QStringLiteral("Dt.Venc."), QStringLiteral("DataVenc"), {}, 80},
                         {QStringLiteral("Dt.Pago"), QStringLiteral("DataQuitacao"), {}, 80},
                         {QStringLiteral("Valor R$"), QStringLiteral("Valor"), money, 80},
                         {QStringLiteral("V.C.Juros R$"), QStringLiteral("valorbaixar"), money, 90},
                         {QStringLiteral("Total Pago R$"), QStringLiteral("TotalPg"), money, 90}});
    // Each row's colour is computed against today's date; rowTextColor holds the rules.
    DBGrid1->setRowTextColor(
        [](const RecordView &r) { return rowTextColor(r, QDate::currentDate()); });
    DBGrid1->setFillColumn(1);
    // Key presses in the grid reach eventFilter first, so Ins and keypad + and - can be taken
    // before the grid handles them.
    DBGrid1->installEventFilter(this);
    auto *pagar = new QAction(QStringLiteral("Valor para Baixar"), DBGrid1);
    pagar->setObjectName(QStringLiteral("Pagar1"));
    // With ActionsContextMenu the right-click menu holds only the "Valor para Baixar" action,
    // which acts on the current row.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGrid1->addAction(pagar);
    connect(pagar, &QAction::triggered, this, [this] { valorParaBaixar(); });
    v->addWidget(DBGrid1, 1);
    v->addWidget(buildBottomPanel());
    resize(980, 620);

    connect(SpeedButton2, &QPushButton::clicked, this, [this] { search(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ok(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelar(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { recalcular(); });
    // The payment controls stay disabled until recalcular runs, and Recalcular stays disabled
    // until the first search. The OK button therefore cannot be clicked before a sum has been
    // computed.
    setPaymentControls(false);
    BitBtn3->setEnabled(false);
}

TFrmbaixalote2::~TFrmbaixalote2() = default;

QWidget *TFrmbaixalote2::buildBottomPanel() {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    auto *g = new QGridLayout(panel);
    g->addWidget(new QLabel(QStringLiteral("[       ] Marca e Desmarca"), panel), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Ins"), panel), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("[          ] Marca e Desmarca (Todos)"), panel), 1, 0);
    g->addWidget(new QLabel(QStringLiteral("+ / -"), panel), 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Quantidade:"), panel), 0, 2);
    lblQuantidade = new QLabel(QStringLiteral("0"), panel);
    lblQuantidade->setObjectName(QStringLiteral("lblQuantidade"));
    g->addWidget(lblQuantidade, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Selecionados:"), panel), 1, 2);
    lblSelecionados = new QLabel(QStringLiteral("R$ 0,00"), panel);
    lblSelecionados->setObjectName(QStringLiteral("lblSelecionados"));
    g->addWidget(lblSelecionados, 1, 3);

    // Places a label and an edit in one grid row, with the edit one column to the right and the
    // label as its buddy. It returns both widgets so the caller can add the label to
    // m_paymentControls.
    auto field = [&](const QString &label, const char *name, int row, int col, bool readOnly) {
        auto *l = new QLabel(label, panel);
        auto *e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(label.trimmed());
        e->setReadOnly(readOnly);
        l->setBuddy(e);
        g->addWidget(l, row, col);
        g->addWidget(e, row, col + 1);
        return std::make_pair(l, e);
    };
    auto sj = field(QStringLiteral("Valor S/Juros "), "edtValorSJuros", 0, 4, true);
    edtValorSJuros = sj.second;
    auto vr = field(QStringLiteral("Valor a Receber R$ "), "edtValorReceber", 1, 4, true);
    edtValorReceber = vr.second;
    auto dp = field(QStringLiteral("Data de Pagamento:"), "DTPagamento", 0, 6, false);
    DTPagamento = dp.second;
    DTPagamento->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    fitLineEdit(edtValorSJuros, longestMoneyText());
    fitLineEdit(edtValorReceber, longestMoneyText());
    fitLineEdit(DTPagamento, longestDateText());
    auto *lblTipo = new QLabel(QStringLiteral("Tipo de Pagamento:"), panel);
    cboTipoPagamento = new QComboBox(panel);
    cboTipoPagamento->setObjectName(QStringLiteral("cboTipoPagamento"));
    cboTipoPagamento->setEditable(true);
    cboTipoPagamento->addItems({QStringLiteral("DINHEIRO"), QStringLiteral("CARTÃO DEBITO"),
                                QStringLiteral("CARTÃO CREDITO"), QStringLiteral("CHEQUE"),
                                QStringLiteral("PIX")});
    // No type is pre-selected. The combo is editable, so any typed text is taken as the type; ok
    // refuses only a blank one.
    cboTipoPagamento->setCurrentIndex(-1);
    cboTipoPagamento->setAccessibleName(lblTipo->text());
    lblTipo->setBuddy(cboTipoPagamento);
    g->addWidget(lblTipo, 1, 6);
    g->addWidget(cboTipoPagamento, 1, 7);

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), panel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("&Recalcular"), panel);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    g->addWidget(BitBtn3, 0, 8);
    g->addWidget(BitBtn1, 1, 8);
    g->addWidget(BitBtn2, 1, 9);
    // These are the widgets setPaymentControls switches together. Recalcular and edtValorSJuros
    // are not among them; edtValorSJuros stays enabled and read-only.
    m_paymentControls = {BitBtn1,          BitBtn2, DTPagamento,     dp.first,
                         cboTipoPagamento, lblTipo, edtValorReceber, vr.first};
    return panel;
}

void TFrmbaixalote2::setPaymentControls(bool on) {
    for (QWidget *w : m_paymentControls) w->setEnabled(on);
}

// A row whose TotalPg is not null is blue, whatever its due date. Otherwise it is red when
// DataVenc is valid and before today, and green in every other case. For example, a row due
// yesterday with a null TotalPg is red, and a row with no valid DataVenc is green. Today is passed
// in rather than read here.
QColor TFrmbaixalote2::rowTextColor(const RecordView &r, const QDate &today) {
    if (!r.isNull(QStringLiteral("TotalPg"))) return QColor(Qt::blue);
    const QDate venc = r.asDate(QStringLiteral("DataVenc"));
    if (venc.isValid() && today > venc) return QColor(Qt::red);
    return QColor(0, 128, 0);
}

// The labels are refreshed on every show, so a reopened dialog displays the current count and
// total.
void TFrmbaixalote2::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    updateLabels();
}

// The selected label and edtValorSJuros both show m_total, the rounded running sum kept by addMark
// and the unmark paths.
void TFrmbaixalote2::updateLabels() {
    lblQuantidade->setText(QString::number(count()));
    lblSelecionados->setText(QStringLiteral("R$ ") +
                             br::formatFloat(QStringLiteral("#,##0.00"), m_total));
    edtValorSJuros->setText(br::formatFloat(QStringLiteral("#,##0.00"), m_total));
}

// Returns the keys of all rows now in the grid, in grid order, or an empty list when the dataset
// is not open.
QList<qint64> TFrmbaixalote2::listedControles() const {
    QList<qint64> out;
    if (!MyReceber->isActive()) return out;
    for (int i = 0; i < MyReceber->rowCount(); ++i)
        out << MyReceber->value(i, QStringLiteral("Controle")).toLongLong();
    return out;
}

// Re-reads only the given rows, so marks and amounts written on the server show up without a full
// reload. Nothing happens when the list is closed or the key list is empty.
void TFrmbaixalote2::refreshListed(const QList<qint64> &controles) {
    if (!MyReceber->isActive() || controles.isEmpty()) return;
    QList<QVariant> keys;
    for (qint64 c : controles) keys << c;
    const int row = MyReceber->currentRow();
    guarded(this, [&] { MyReceber->refreshRows(keys); });
    if (row >= 0 && row < MyReceber->rowCount()) MyReceber->setCurrentRow(row);
}

void TFrmbaixalote2::addMark(qint64 controle, double valor) {
    m_marks.insert(controle, valor);
    m_total = RoundDecimals(2, m_total + valor);
}

// Only the marks this window made, and only while their rows are open.
void TFrmbaixalote2::releaseMarks() {
    // Does nothing when this window holds no marks.
    if (m_marks.isEmpty()) return;
    const QList<qint64> ours = m_marks.keys();
    // The local marks and total are cleared only when guarded reports that unmarkRows went
    // through; on failure they are kept, so a later release tries again. The rows and labels are
    // refreshed in both cases.
    if (guarded(this, [&] { settlement::unmarkRows(*m_conn, ours); })) {
        m_marks.clear();
        m_total = 0;
    }
    refreshListed(ours);
    updateLabels();
}

// Marks are released before the list is re-read, so the new result never shows rows still held by
// this window. With no earlier search, only the release happens.
void TFrmbaixalote2::reload() {
    releaseMarks();
    if (m_searched.isEmpty()) return;
    guarded(this, [&] {
        MyReceber->close();
        // The query runs with m_searched, the last text accepted by search, not with whatever is
        // now in the field.
        const Params p = settlement::batchSearchParams(m_searched);
        for (const QString &n : p.names()) MyReceber->setParam(n, p.value(n));
        MyReceber->open();
    });
}

// A blank name is refused with a warning and focus returns to the field. Otherwise the trimmed
// text becomes m_searched, the list reloads, Recalcular is enabled and focus moves to the grid.
void TFrmbaixalote2::search() {
    const QString t = edtLocalizar->text().trimmed();
    if (t.isEmpty()) {
        QMessageBox::warning(this, kAttention, settlement::emptyNameMessage());
        edtLocalizar->setFocus();
        return;
    }
    m_searched = t;
    reload();
    BitBtn3->setEnabled(true);
    DBGrid1->setFocus();
}

bool TFrmbaixalote2::eventFilter(QObject *o, QEvent *e) {
    // Back in the search field with a list loaded: the list is reloaded and
    // this window's marks given back.
    if (o == edtLocalizar && e->type() == QEvent::FocusIn && MyReceber->isActive() &&
        !edtLocalizar->text().trimmed().isEmpty())
        reload();
    // Ins toggles the current row, keypad + marks every listed row and keypad - releases all
    // marks. Returning true consumes these keys so the grid never sees them. The + and - on the
    // main keyboard lack KeypadModifier and pass through to the grid.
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

// Whether the row is already in m_marks decides the direction. A held row is unmarked on the
// server and its stored value taken off m_total. Otherwise markRows is asked for it, and an empty
// answer is reported with notOpenMessage.
void TFrmbaixalote2::toggleCurrent() {
    if (!MyReceber->isActive() || MyReceber->isEmpty() || MyReceber->currentRow() < 0) return;
    const qint64 c =
        MyReceber->value(MyReceber->currentRow(), QStringLiteral("Controle")).toLongLong();
    if (m_marks.contains(c)) {
        if (guarded(this, [&] { settlement::unmarkRows(*m_conn, {c}); })) {
            m_total = RoundDecimals(2, m_total - m_marks.take(c));
        }
    } else {
        QList<settlement::Mark> got;
        // When guarded returns false the method stops here, with no refresh and no label update.
        if (!guarded(this, [&] { got = settlement::markRows(*m_conn, {c}, settlement::currentContext()); }))
            return;
        for (const settlement::Mark &m : got) addMark(m.controle, m.valor);
        if (got.isEmpty()) QMessageBox::warning(this, kAttention, settlement::notOpenMessage());
    }
    refreshListed({c});
    updateLabels();
}

// Only listed rows not already marked are sent. Just the marks markRows returns are added and
// refreshed, so any row it skips stays unmarked without a message.
void TFrmbaixalote2::markAll() {
    if (!MyReceber->isActive() || MyReceber->isEmpty()) return;
    QList<qint64> todo;
    for (qint64 c : listedControles())
        if (!m_marks.contains(c)) todo << c;
    QList<settlement::Mark> got;
    if (!guarded(this, [&] { got = settlement::markRows(*m_conn, todo, settlement::currentContext()); }))
        return;
    QList<qint64> touched;
    for (const settlement::Mark &m : got) {
        addMark(m.controle, m.valor);
        touched << m.controle;
    }
    refreshListed(touched);
    updateLabels();
}

// Releases every mark this window holds, including marks on rows no longer listed.
void TFrmbaixalote2::unmarkAll() {
    if (!MyReceber->isActive() || MyReceber->isEmpty()) return;
    releaseMarks();
}

// Sets the amount for the current row. Tfrmvalpagar edits the row in place; its TotalPg is read
// from the edit buffer and the edit is cancelled. setAmount then writes the amount on the server.
// Valor is read before the dialog opens, and that figure is what addMark adds when the row was not
// marked yet.
void TFrmbaixalote2::valorParaBaixar() {
    if (!MyReceber->isActive() || MyReceber->isEmpty() || MyReceber->currentRow() < 0) return;
    const int row = MyReceber->currentRow();
    const qint64 c = MyReceber->value(row, QStringLiteral("Controle")).toLongLong();
    const double valor = MyReceber->value(row, QStringLiteral("Valor")).toDouble();
    QVariant typed;
    {
        Tfrmvalpagar dlg(MyReceber, this);
        if (dlg.exec() != QDialog::Accepted) {
            // On cancel, any pending edit of the row is dropped so nothing typed stays in the
            // grid.
            if (MyReceber->isEditing()) MyReceber->cancel();
            TrimMemory();
            return;
        }
        // The dialog leaves the amount in the row's edit buffer; the row is
        // written below, only while it is still ours or free.
        typed = MyReceber->field(QStringLiteral("TotalPg")).value();
        if (MyReceber->isEditing()) MyReceber->cancel();
    }
    TrimMemory();
    const double amount = typed.toDouble();
    // checkBatchAmount returns an empty text when the amount is accepted and a message otherwise;
    // when there is a message the row is left untouched.
    const QString problem = settlement::checkBatchAmount(amount);
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, kAttention, problem);
        return;
    }
    const bool ours = m_marks.contains(c);
    bool done = false;
    // ours tells setAmount whether this window already holds the row.
    if (!guarded(this, [&] { done = settlement::setAmount(*m_conn, c, amount, ours); })) return;
    // A false answer drops a mark this window held, taking its value off the total, and warns the
    // user. A success on a row not yet held marks it.
    if (!done) {
        if (ours) m_total = RoundDecimals(2, m_total - m_marks.take(c));
        QMessageBox::warning(this, kAttention, settlement::notOpenMessage());
    } else if (!ours) {
        addMark(c, valor);  // a mark like Ins: the total stays the sum of Valor
    }
    refreshListed({c});
    updateLabels();
}

// The sum to receive is the TotalPg of each listed marked row, rounded to two decimals per row and
// again at the end. The marked rows are refreshed first, so amounts set on the server are counted.
// For example, marked rows with TotalPg 50 and 75.5 give 125.50. Marks on rows no longer listed
// are not counted. This also enables the payment controls.
void TFrmbaixalote2::recalcular() {
    edtValorReceber->setText(br::formatFloat(QStringLiteral("#,##0.00"), 0));
    setPaymentControls(true);
    refreshListed(m_marks.keys());
    double sum = 0;
    if (MyReceber->isActive())
        for (int i = 0; i < MyReceber->rowCount(); ++i) {
            const qint64 c = MyReceber->value(i, QStringLiteral("Controle")).toLongLong();
            if (m_marks.contains(c))
                sum += RoundDecimals(2, MyReceber->value(i, QStringLiteral("TotalPg")).toDouble());
        }
    edtValorReceber->setText(br::formatFloat(QStringLiteral("#,##0.00"), RoundDecimals(2, sum)));
}

void TFrmbaixalote2::ok() {
    // Every check runs before anything is written. An empty date field means today; a typed date
    // must parse and must not be after today. The payment type must not be blank.
    const QDate today = QDate::currentDate();
    QDate date = today;
    const QString typedDate = DTPagamento->text().trimmed();
    if (!typedDate.isEmpty()) {
        date = br::parseDate(typedDate);
        if (!date.isValid()) {
            QMessageBox::warning(this, kAttention, QStringLiteral("Data de Pagamento inválida."));
            DTPagamento->setFocus();
            return;
        }
    }
    if (date > today) {
        QMessageBox::critical(this, kErrorTitle, settlement::futureDateMessage());
        DTPagamento->setFocus();
        return;
    }
    const QString tipo = cboTipoPagamento->currentText().trimmed();
    if (tipo.isEmpty()) {
        QMessageBox::warning(this, kAttention, settlement::emptyTypeMessage());
        cboTipoPagamento->setFocus();
        return;
    }
    settlement::BatchPayment p;
    // Only marks on rows still listed are settled, in grid order.
    for (qint64 c : listedControles())
        if (m_marks.contains(c)) p.controles << c;
    p.date = date;
    p.tipo = tipo;
    settlement::BatchResult r;
    if (!guarded(this, [&] { r = settlement::settleMarked(*m_conn, p, settlement::currentContext()); })) return;
    // The result is kept in m_last. The keys sent are dropped from m_marks and the total is zeroed
    // before the warning and the receipt.
    m_last = r;
    for (qint64 c : p.controles) m_marks.remove(c);
    m_total = 0;
    if (r.leftOut > 0)
        QMessageBox::warning(this, kAttention, settlement::leftOutMessage(r.leftOut));

    // A receipt is made only when at least one row was settled. It carries the result's last note,
    // client and total. The company name is read again from Configuracao each time and left empty
    // if that read fails or returns no row.
    if (r.settled > 0) {
        settlement::BatchReceipt rec;
        guarded(this, [&] {
            const ResultSet rs = m_conn->select(kConfiguracaoSql);
            if (!rs.rows.isEmpty()) rec.company = Record(rs, 0).text(QStringLiteral("Nome"));
        });
        rec.nota = r.lastNota;
        rec.emissao = r.lastEmissao;
        rec.hora = CurrentTimeText();
        rec.cliente = r.lastCliente;
        rec.nome = r.lastNome;
        rec.total = r.total;
        rec.tipo = tipo;
        // The receipt page is shown in a modal preview bound to the configured matrix printer, and
        // TrimMemory runs after the preview closes.
        TfrmMatrixPreview preview(settlement::batchReceiptPage(rec), settings().impressoraMatricial,
                                  this);
        preview.exec();
        TrimMemory();
    }

    // Ready for the next batch: marks left (zero amounts) given back.
    m_marks.clear();
    // unmarkRows runs for every key sent in the batch, settled or not, and a failure here does not
    // stop the reset.
    guarded(this, [&] { settlement::unmarkRows(*m_conn, p.controles); });
    // The type, date and sum fields are cleared and the payment controls disabled again, so the
    // next batch has to go through Recalcular.
    cboTipoPagamento->setCurrentIndex(-1);
    cboTipoPagamento->setEditText(QString());
    // m_marks is already empty here, so the release inside reload returns at once and only the
    // last search runs again.
    reload();
    m_total = 0;
    updateLabels();
    DTPagamento->clear();
    edtValorReceber->clear();
    setPaymentControls(false);
}

// Marks are released before closing. reject then goes through done, which releases again; that
// second call returns at once if the first emptied m_marks.
void TFrmbaixalote2::cancelar() {
    releaseMarks();
    reject();
}

// Every close that passes through done (reject, accept, Esc or the title-bar close) hands this
// window's marks back before the dialog shuts.
void TFrmbaixalote2::done(int r) {
    releaseMarks();
    QDialog::done(r);
}

}  // namespace cr
