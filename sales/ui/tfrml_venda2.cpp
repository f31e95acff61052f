/*
 * Builds and drives the cancellation dialog. The constructor lays out the search bar, three grids,
 * the log box and the bottom buttons. It wires MySaida's row changes to followSale, which keeps
 * the item, installment and cash lists on the selected note. A successful search shows the cancel
 * and print buttons. cancelSale and deleteSale ask the user, then run runCancellation: it calls
 * sales::cancelSale, logs the counts, hands a Notice to the mailer, and then the list is
 * refreshed. The mailer's progress comes back through logLine into the same log box.
 */
#include "sales/ui/tfrml_venda2.h"

#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/searchcondition.h"
#include "data/tdm.h"
#include "data/unitofwork.h"
#include "reports/ui/reportmenu.h"
#include "sales/cancellation.h"
#include "sales/mailer.h"
#include "sales/salelist.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

namespace cr {

namespace {
const QString kMoney = QStringLiteral("#,##0.00");
const QString kAtencao = QStringLiteral("Atenção");

// Yes/No with No as the default.
bool ask(QWidget *parent, const QString &title, const QString &text) {
    // No is the default button, so Enter declines; anything but Yes returns false.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
}  // namespace

TfrmL_Venda2::TfrmL_Venda2(QWidget *parent, sales::NoticeMailer *mailer)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_mailer(mailer ? mailer : sales::NoticeMailer::shared()) {
    setObjectName(QStringLiteral("frmL_Venda2"));
    setWindowTitle(vendor::contact());
    TDM *dm = DM();
    // Without a data module the dialog makes a named connection of its own and owns it.
    m_conn = dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);

    m_list = new sales::SaleList(m_conn, this);
    // These pointers alias the SaleList's datasets, so the grids, the handlers and the searches
    // all act on the same objects.
    MySaida = m_list->MySaida;
    MyItensSaida = m_list->MyItensSaida;
    MyReceber = m_list->MyReceber;
    MyCaixa = m_list->MyCaixa;

    auto *v = new QVBoxLayout(this);
    v->addWidget(buildSearch());

    EvDBGrid3D1 = new DbGrid(this);
    EvDBGrid3D1->setObjectName(QStringLiteral("EvDBGrid3D1"));
    EvDBGrid3D1->setAccessibleName(QStringLiteral("Vendas"));
    EvDBGrid3D1->setDataset(
        MySaida, {{QStringLiteral("Nº Controle"), QStringLiteral("Codigonota"), {}, 80},
                  {QStringLiteral("Codigo"), QStringLiteral("Codigocliente"), {}, 60},
                  {QStringLiteral("Nome do Cliente"), QStringLiteral("Cliente"), {}, 280},
                  {QStringLiteral("Data"), QStringLiteral("Data"), {}, 80},
                  {QStringLiteral("Valor R$"), QStringLiteral("Total"), kMoney, 90},
                  {QStringLiteral("Parcela R$"), QStringLiteral("Parcela"), kMoney, 90},
                  {QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 150}});
    EvDBGrid3D1->setFillColumn(2);
    v->addWidget(EvDBGrid3D1, 2);

    // The sale's products and installments one under the other, each the
    // window's whole width: names and figures whole, no sideways scrolling.
    auto *items = new QGroupBox(QStringLiteral("Produtos Vendidos"), this);
    items->setObjectName(QStringLiteral("GroupProdutos"));
    auto *il = new QVBoxLayout(items);
    EvDBGrid3D2 = new DbGrid(items);
    EvDBGrid3D2->setObjectName(QStringLiteral("EvDBGrid3D2"));
    EvDBGrid3D2->setAccessibleName(items->title());
    EvDBGrid3D2->setDataset(
        MyItensSaida, {{QStringLiteral("Nº Controle"), QStringLiteral("Codigonota"), {}, 75},
                       {QStringLiteral("Codigo"), QStringLiteral("Codigoproduto"), {}, 60},
                       {QStringLiteral("Nome do Cliente"), QStringLiteral("Produto"), {}, 170},
                       {QStringLiteral("Qt"), QStringLiteral("Qt"), kMoney, 50},
                       {QStringLiteral("Valor R$"), QStringLiteral("Preco"), kMoney, 75},
                       {QStringLiteral("Cod.Func."), QStringLiteral("CodigoFuncionario"), {}, 60}});
    EvDBGrid3D2->setFillColumn(2);
    il->addWidget(EvDBGrid3D2);
    v->addWidget(items, 2);

    auto *plan = new QGroupBox(QStringLiteral("Parcelas Crediario"), this);
    plan->setObjectName(QStringLiteral("GroupParcelas"));
    auto *pl = new QVBoxLayout(plan);
    EvDBGrid3D3 = new DbGrid(plan);
    EvDBGrid3D3->setObjectName(QStringLiteral("EvDBGrid3D3"));
    EvDBGrid3D3->setAccessibleName(plan->title());
    // The installment's own due date: Datavecimento is the cheque's.
    EvDBGrid3D3->setDataset(
        MyReceber, {{QStringLiteral("Nº Controle"), QStringLiteral("Controles"), {}, 75},
                    {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 75},
                    {QStringLiteral("Dt,Vencimento"), QStringLiteral("DataVenc"), {}, 80},
                    {QStringLiteral("Dt.Quitaçâo"), QStringLiteral("DataQuitacao"), {}, 80},
                    {QStringLiteral("Codigo"), QStringLiteral("CodigoCliente"), {}, 55},
                    {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 150},
                    {QStringLiteral("Total R$"), QStringLiteral("Total"), kMoney, 75},
                    {QStringLiteral("Parcela R$"), QStringLiteral("Valor"), kMoney, 75}});
    EvDBGrid3D3->setFillColumn(5);
    pl->addWidget(EvDBGrid3D3);
    lblCaixa = new QLabel(plan);
    lblCaixa->setObjectName(QStringLiteral("lblCaixa"));
    pl->addWidget(lblCaixa);
    v->addWidget(plan, 2);

    mmoProcesso = new QPlainTextEdit(this);
    mmoProcesso->setObjectName(QStringLiteral("mmoProcesso"));
    mmoProcesso->setAccessibleName(QStringLiteral("Processo"));
    mmoProcesso->setReadOnly(true);
    v->addWidget(mmoProcesso, 1);
    v->addWidget(buildBottom());

    // The filter is installed on all three grids, but eventFilter acts only on key presses in the
    // sales grid.
    for (DbGrid *g : {EvDBGrid3D1, EvDBGrid3D2, EvDBGrid3D3}) g->installEventFilter(this);
    // followSale runs on row moves and on resets of MySaida, so the three lists are reconsidered
    // both times.
    connect(MySaida, &Dataset::currentChanged, this, &TfrmL_Venda2::followSale);
    connect(MySaida, &Dataset::reset, this, &TfrmL_Venda2::followSale);
    // The cash count is rewritten on every reset of MyCaixa, not on row moves of the sales grid.
    connect(MyCaixa, &Dataset::reset, this, &TfrmL_Venda2::showCashRows);
    // Every dialog connected to a shared mailer receives all its lines; the note number is ignored
    // here.
    connect(m_mailer, &sales::NoticeMailer::logLine, this,
            [this](qint64, const QString &line) { log(line); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    // Each 500 ms tick flips the label's visibility, so it blinks for as long as the timer runs.
    connect(Timer1, &QTimer::timeout, this,
            [this] { lblAguarde->setVisible(!lblAguarde->isVisible()); });

    // FormCreate
    BitBtn5->hide();
    BitBtn6->hide();
    // FormShow
    lblAguarde->hide();
    // Fills the cash label before any sale is loaded.
    showCashRows();
    // Wide enough for a whole 50-character name in each list, within the
    // screen.
    setFixedSize(std::min(1200, screen()->availableGeometry().width()), 700);
    edtLocalizar->setFocus();
}

TfrmL_Venda2::~TfrmL_Venda2() = default;

QWidget *TfrmL_Venda2::buildSearch() {
    auto *w = new QWidget(this);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("Digite os Dados"), w);
    label->setObjectName(QStringLiteral("Label1"));
    edtLocalizar = new QLineEdit(w);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(label->text());
    label->setBuddy(edtLocalizar);
    // textEdited fires only on user edits, so the setText below does not come back here. The
    // cursor position is saved and restored because setText moves it; typing "abc" leaves "ABC"
    // with the cursor in place.
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t == t.toUpper()) return;
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, w);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, a focused button does not become the dialog's default, so Enter
        // does not press it.
        b->setAutoDefault(false);
        return b;
    };
    BitBtn3 = button("BitBtn3", QStringLiteral("Nº da Nota"));
    BitBtn4 = button("BitBtn4", QStringLiteral("Nome do Cliente"));
    connect(BitBtn3, &QPushButton::clicked, this, [this] { searchByNote(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { searchByName(); });
    h->addWidget(label);
    h->addWidget(edtLocalizar, 1);
    h->addWidget(BitBtn3);
    h->addWidget(BitBtn4);
    return w;
}

QWidget *TfrmL_Venda2::buildBottom() {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    lblAguarde = new QLabel(QStringLiteral("Aguarde um momento !!!"), panel);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    QFont f = lblAguarde->font();
    f.setBold(true);
    lblAguarde->setFont(f);
    lblAguarde->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        if (!hint.isEmpty()) b->setToolTip(hint);
        return b;
    };
    BitBtn2 = button("BitBtn2", QStringLiteral("Cancelar"), {});
    BitBtn5 =
        button("BitBtn5", QStringLiteral("&Cancela Venda"), QStringLiteral("Cancelar a Venda"));
    BitBtn6 =
        button("BitBtn6", QStringLiteral("&Imprimir Venda"), QStringLiteral("Reimprimir a Venda"));
    // close() runs closeEvent, which closes the datasets and stops the timer; the label is hidden
    // here as well.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        close();
        lblAguarde->hide();
        Timer1->stop();
    });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { cancelSale(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { printSale(); });
    h->addWidget(lblAguarde, 1);
    h->addWidget(BitBtn2);
    h->addWidget(BitBtn5);
    h->addWidget(BitBtn6);
    return panel;
}

// ---- searches

void TfrmL_Venda2::search(bool byName) {
    // Closing MySaida first means the grid is empty even when the typed text is rejected.
    MySaida->close();  // closes the lists of the last search
    const QString typed = edtLocalizar->text().trimmed();
    if (typed.isEmpty()) {
        QMessageBox::warning(this, kAtencao, QStringLiteral("Codigo da Nota em Branco !!!"));
        edtLocalizar->setFocus();
        return;
    }
    const bool opened = guarded(this, [&] {
        if (byName)
            m_list->searchByName(typed);
        else
            m_list->searchByNote(typed);
    });
    // When guarded reports failure, the cancel and print buttons are left as they were.
    if (!opened) return;
    BitBtn5->show();
    BitBtn6->show();
}

void TfrmL_Venda2::searchByNote() { search(false); }

void TfrmL_Venda2::searchByName() { search(true); }

qint64 TfrmL_Venda2::currentNote() const { return m_list->currentNote(); }

// The three lists always show the selected sale, whichever search found it.
void TfrmL_Venda2::followSale() {
    const qint64 nota = currentNote();
    // Skips repeat calls for the same note. For -1 it always skips; for a real note it skips only
    // while the items list is open, so a note whose lists were closed is loaded again. A refresh
    // that keeps note 42 selected, with its lists open, does nothing.
    if (nota == m_shownNote && (nota < 0 || MyItensSaida->isActive())) return;
    m_shownNote = nota;
    if (nota < 0) {
        m_list->showSale(-1);
        return;
    }
    // The lists are reloaded under guarded, so a failed query comes back here instead of escaping
    // into the signal.
    guarded(this, [&] { m_list->showSale(nota); });
}

void TfrmL_Venda2::showCashRows() {
    lblCaixa->setText(QStringLiteral("Lançamentos no Caixa: %1").arg(MyCaixa->rowCount()));
}

// ---- cancellation

void TfrmL_Venda2::log(const QString &line) { mmoProcesso->appendPlainText(line); }

// Three failures each log with the "Venda n: " prefix and return false. A refusal warns the user
// and refreshes the list. A connection lost during commit tells the user to check the sale before
// repeating it. Any other exception logs that nothing was changed. The notice is queued only after
// a commit.
bool TfrmL_Venda2::runCancellation(qint64 nota, sales::CancelMode mode) {
    const QString prefix = QStringLiteral("Venda %1: ").arg(nota);
    sales::CancelResult r;
    try {
        r = sales::cancelSale(*m_conn, nota, mode);
    } catch (const sales::Refused &e) {
        log(prefix + e.message());
        QMessageBox::warning(this, kAtencao, e.message());
        guarded(this, [this] { MySaida->refresh(); });
        return false;
    } catch (const UnitOutcomeUnknown &e) {
        log(prefix + QStringLiteral("a conexão caiu na confirmação; confira a venda antes de "
                                    "repetir."));
        ShowException(this, e.message());
        return false;
    } catch (const std::exception &e) {
        log(prefix + QStringLiteral("cancelamento não concluído; nada foi alterado."));
        ShowException(this, QString::fromUtf8(e.what()));
        return false;
    }
    // Each product the unit could not find gets its own line; a null code prints as "sem código".
    for (const sales::MissingProduct &m : r.missing)
        log(prefix + QStringLiteral("produto %1 (%2) não encontrado no cadastro; a quantidade "
                                    "%3 não voltou ao estoque.")
                         .arg(m.codigoProduto.isNull() ? QStringLiteral("sem código")
                                                       : m.codigoProduto.toString(),
                              m.produto, QString::number(m.qt)));
    // With mode Mark, 3 items returned and 2 installments, 3 items and 1 cash row deleted, the
    // line reads "Venda 42: cancelada: 3 produto(s) devolvido(s) ao estoque; excluídos 2
    // parcela(s), 3 item(ns) e 1 lançamento(s) de caixa."
    log(prefix + QStringLiteral("%1: %2 produto(s) devolvido(s) ao estoque; excluídos %3 "
                                "parcela(s), %4 item(ns) e %5 lançamento(s) de caixa.")
                     .arg(mode == sales::CancelMode::Delete ? QStringLiteral("excluída")
                                                            : QStringLiteral("cancelada"))
                     .arg(r.itemsReturned)
                     .arg(r.installmentsDeleted)
                     .arg(r.itemsDeleted)
                     .arg(r.cashDeleted));
    QMessageBox::information(this, kAtencao, QStringLiteral("Operação Concluida com Sucesso"));

    sales::Notice n;
    // The notice takes the sale facts that the unit returned, not the grid's row.
    n.sale = r.sale;
    n.deletion = mode == sales::CancelMode::Delete;
    n.recipientName = settings().email.nomeDestinatario;
    n.timeText = CurrentTimeText();
    n.today = QDate::currentDate();
    // send queues the notice and returns; the mailer records 'N' itself when the settings lack a
    // server, sender or recipient.
    m_mailer->send(n, settings().email, m_conn);
    return true;
}

void TfrmL_Venda2::cancelSale() {
    const qint64 nota = currentNote();
    // Does nothing while no sale is selected.
    if (nota < 0) return;
    if (!ask(this, kAtencao, QStringLiteral("Confirma o cancelamento da venda %1?").arg(nota)))
        return;
    // On failure the cancel button stays visible and the blinking does not start.
    if (!runCancellation(nota, sales::CancelMode::Mark)) return;
    BitBtn5->hide();
    // Starts the blinking, which only BitBtn2 or closing the window stops.
    Timer1->start();
    lblAguarde->setText(QStringLiteral("Aguarde um Momento, Por Favor !!!"));
    guarded(this, [this] { MySaida->refresh(); });  // the cancelled sale leaves the list
    lblAguarde->setText(QStringLiteral("Verifique se a Nota Foi Cancelada Corretamente !!!"));
}

void TfrmL_Venda2::deleteSale() {
    const qint64 nota = currentNote();
    if (nota < 0) return;
    if (!ask(this, QStringLiteral("Exclusão"), QStringLiteral("Deseja excluir ?"))) return;
    // A deletion leaves the buttons and the label as they are; only the list is refreshed.
    if (!runCancellation(nota, sales::CancelMode::Delete)) return;
    guarded(this, [this] { MySaida->refresh(); });
}

void TfrmL_Venda2::printSale() {
    const qint64 nota = currentNote();
    // The question is asked even with no sale selected; the receipt prints only for Yes with a
    // selected note. The cancel button is hidden either way.
    if (ask(this, kAtencao, QStringLiteral("Deseja Reimprimir Nota?")) && nota >= 0)
        reports::printSaleReceipt(this, QString::number(nota));
    BitBtn5->hide();
}

bool TfrmL_Venda2::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad modifier is dropped so that keypad Delete counts the same.
        // Control+Shift+Delete on the sales grid deletes, while plain Control+Delete goes on to
        // the grid.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        // Control with another modifier is the sales grid's delete command;
        // the item and installment grids never delete on their own (the
        // grid swallows every Control+Delete).
        if (o == EvDBGrid3D1 && k->key() == Qt::Key_Delete && (mods & Qt::ControlModifier) &&
            mods != Qt::ControlModifier) {
            deleteSale();
            // Returning true keeps the key from reaching the grid.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfrmL_Venda2::closeEvent(QCloseEvent *e) {
    // All four datasets are closed whether or not they were open, so nothing stays open after the
    // window closes.
    for (Dataset *ds : {MySaida, MyItensSaida, MyReceber, MyCaixa}) ds->close();
    Timer1->stop();
    QDialog::closeEvent(e);
}

}  // namespace cr
