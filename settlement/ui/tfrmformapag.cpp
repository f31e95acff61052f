/*
 * Takes one installment's payment (controle, settlement date and amount from the Handover) and
 * posts it by the kind picked in the editable combo. Cheque and bank kinds first open their own
 * tab for details; every other kind posts at once on Ok. Every posting goes through runPosting,
 * which serialises presses with m_busy, reports refusals and database errors, and on success
 * lowers m_remaining and m_amount by what was posted. canClose, consulted by reject, keeps the
 * window open until the amount is zero or a posting failed, and done offers a receipt reprint once
 * after any posting.
 */
#include "settlement/ui/tfrmformapag.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/routines.h"
#include "core/settings.h"
#include "data/tdm.h"
#include "reports/ui/reportmenu.h"
#include "widgets/amountfield.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

namespace cr {

namespace {
// Display format handed to the payment grid's Credito column.
const char *const kMoney = "#,##0.00";

// Every button of the dialog is made here, so none of them ever becomes the default button.
QPushButton *button(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in a field must not press a button of the dialog.
    b->setAutoDefault(false);
    return b;
}

// A label and its field in a form grid; the label names the field for
// screen readers and tests.
template <typename W>
W *labelled(QGridLayout *g, int row, int col, const QString &text, W *w, const char *name) {
    auto *l = new QLabel(text, w->parentWidget());
    // The buddy lets the label's mnemonic move the focus to the field.
    l->setBuddy(w);
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(text.trimmed());
    g->addWidget(l, row, col);
    g->addWidget(w, row, col + 1);
    return w;
}

// A capped line edit that forces what the operator types to upper case.
QLineEdit *upperEdit(QWidget *parent, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        // textEdited is not emitted by setText, so rewriting the text here does not re-enter the
        // lambda. The early return skips setText when nothing changes, which would otherwise move
        // the cursor needlessly.
        if (t == t.toUpper()) return;
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        // setText moves the cursor to the end, so the position from before the rewrite is
        // restored; typing in the middle stays in place.
        e->setCursorPosition(pos);
    });
    return e;
}

QLineEdit *plainEdit(QWidget *parent, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    return e;
}

// Amount fields are right-aligned; the read-only ones only display what the code puts in them.
QLineEdit *moneyEdit(QWidget *parent, bool readOnly) {
    auto *e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(readOnly);
    return e;
}

// A residue counts as settled when RoundDecimals(2, v) yields zero, so floating-point leftovers
// from the subtraction in runPosting don't keep the window open.
bool isZero(double v) { return RoundDecimals(2, v) == 0; }
}  // namespace

// The flags give a title bar without the default system buttons, so leaving goes through Esc or
// accept and therefore through reject's and done's checks. m_amount and m_remaining both start at
// the handed-over amount.
TFrmFormaPag::TFrmFormaPag(Connection *conn, const Handover &in, Dataset *paymentList,
                           Dataset *accounts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_conn(conn),
      m_in(in),
      m_accounts(accounts),
      m_amount(in.amount),
      m_remaining(in.amount) {
    setObjectName(QStringLiteral("FrmFormaPag"));
    setWindowTitle(QStringLiteral("Formas de Pagamento"));
    resize(720, 520);
    auto *v = new QVBoxLayout(this);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *g = new QGridLayout(top);
    g->setContentsMargins(0, 0, 0, 0);
    cboFormaPagamento = new QComboBox(top);
    cboFormaPagamento->setEditable(true);
    cboFormaPagamento->addItems(settlement::kindTexts());
    cboFormaPagamento->setInsertPolicy(QComboBox::NoInsert);
    cboFormaPagamento->setCurrentIndex(-1);  // no kind until the operator picks one
    labelled(g, 0, 0, QStringLiteral("Forma de Pagamento"), cboFormaPagamento, "cboFormaPagamento");
    edtValorPagto =
        labelled(g, 0, 2, QStringLiteral("Valor Pagto. "), moneyEdit(top, true), "edtValorPagto");
    BtnOk = button(top, "BtnOk", QStringLiteral("&Ok"));
    connect(BtnOk, &QPushButton::clicked, this, [this] { ok(); });
    g->addWidget(BtnOk, 0, 4);
    gridCaixaTemp = new DbGrid(top);
    gridCaixaTemp->setObjectName(QStringLiteral("gridCaixaTemp"));
    gridCaixaTemp->setAccessibleName(QStringLiteral("Pagamentos"));
    // The grid only shows paymentList; this dialog never writes to that dataset.
    gridCaixaTemp->setDataset(
        paymentList, {{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 90},
                      {QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 180},
                      {QStringLiteral("Credito"), QStringLiteral("Credito"), kMoney, 100}});
    g->addWidget(gridCaixaTemp, 1, 0, 1, 5);
    v->addWidget(top, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabCheque = buildChequePage();
    TabBanco = buildBancoPage();
    PageControl1->addTab(TabCheque, QStringLiteral("Cheque"));
    PageControl1->addTab(TabBanco, QStringLiteral("Banco"));
    v->addWidget(PageControl1, 2);

    showAmount();
    // With no kind chosen, both tabs and the whole tab widget stay hidden.
    showPage(nullptr);
}

QWidget *TFrmFormaPag::buildChequePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabCheque"));
    auto *g = new QGridLayout(page);
    // Widths of the cheque table's columns.
    edtBanco = labelled(g, 0, 0, QStringLiteral("Banco"), upperEdit(page, 25), "edtBanco");
    edtAgencia = labelled(g, 0, 2, QStringLiteral("Agência"), plainEdit(page, 10), "edtAgencia");
    edtConta = labelled(g, 1, 0, QStringLiteral("Nº Conta"), plainEdit(page, 10), "edtConta");
    edtCheque = labelled(g, 1, 2, QStringLiteral("Cheque"), plainEdit(page, 10), "edtCheque");
    edtDataEmissao =
        labelled(g, 2, 0, QStringLiteral("Data de Emissão"), new DateEdit(page), "edtDataEmissao");
    edtDataVencimento = labelled(g, 2, 2, QStringLiteral("Data de Vencimento"), new DateEdit(page),
                                 "edtDataVencimento");
    edtValorCheque =
        labelled(g, 3, 0, QStringLiteral("Valor R$"), moneyEdit(page, true), "edtValorCheque");
    edtCpf = labelled(g, 3, 2, QStringLiteral("Cpf "), upperEdit(page, 14), "edtCpf");
    edtCnpj = labelled(g, 4, 0, QStringLiteral("Cnpj"), upperEdit(page, 18), "edtCnpj");
    edtEmitente =
        labelled(g, 4, 2, QStringLiteral("Nome do Emitente"), upperEdit(page, 50), "edtEmitente");
    edtLocal = labelled(g, 5, 0, QStringLiteral("Local Recebido"), upperEdit(page, 50), "edtLocal");
    auto *buttons = new QHBoxLayout;
    BtnConcluir = button(page, "BtnConcluir", QStringLiteral("&Concluir"));
    BtnCancelar = button(page, "BtnCancelar", QStringLiteral("Can&celar"));
    // Both captions carry Alt+C, which would only move the focus between
    // them: Alt+C concludes, Esc cancels the cheque.
    BtnCancelar->setShortcut(QKeySequence());
    connect(BtnConcluir, &QPushButton::clicked, this, [this] { concluir(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { cancelarCheque(); });
    buttons->addStretch(1);
    buttons->addWidget(BtnConcluir);
    buttons->addWidget(BtnCancelar);
    g->addLayout(buttons, 6, 0, 1, 4);
    return page;
}

// The bank page; gridContas gets its columns only when an accounts dataset was passed, and
// enviaBanco reads the chosen account from that dataset's current row.
QWidget *TFrmFormaPag::buildBancoPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabBanco"));
    auto *g = new QGridLayout(page);
    edtDataQuitacao = labelled(g, 0, 0, QStringLiteral("Data de Quitação"), new DateEdit(page),
                               "edtDataQuitacaoBanco");
    cboTipoPagamento = new QComboBox(page);
    cboTipoPagamento->setEditable(true);
    cboTipoPagamento->addItems(
        {QStringLiteral("Pagamento Receber Dinheiro"), QStringLiteral("Pagamento Receber Cheque")});
    cboTipoPagamento->setEditText(QStringLiteral("Pagamento Pagar Dinheiro"));
    labelled(g, 0, 2, QStringLiteral("Tipo Pagamento"), cboTipoPagamento, "cboTipoPagamento");
    edtValorDuplicata = labelled(g, 1, 0, QStringLiteral("Valor Duplicata"), moneyEdit(page, true),
                                 "edtValorDuplicata");
    edtValorPago =
        labelled(g, 1, 2, QStringLiteral("Valor Pago"), moneyEdit(page, false), "edtValorPago");
    edtDiferenca =
        labelled(g, 2, 0, QStringLiteral("Diferença"), moneyEdit(page, true), "edtDiferenca");
    BtnEnviaBanco = button(page, "BtnEnviaBanco", QStringLiteral("Envia P/Banco"));
    connect(BtnEnviaBanco, &QPushButton::clicked, this, [this] { enviaBanco(); });
    g->addWidget(BtnEnviaBanco, 2, 3);
    gridContas = new DbGrid(page);
    gridContas->setObjectName(QStringLiteral("gridContas"));
    gridContas->setAccessibleName(QStringLiteral("Contas"));
    // Without an accounts dataset the grid stays empty and enviaBanco posts with no account.
    if (m_accounts)
        gridContas->setDataset(m_accounts,
                               {{QStringLiteral("Banco"), QStringLiteral("banco"), {}, 180},
                                {QStringLiteral("Agência"), QStringLiteral("agencia"), {}, 70},
                                {QStringLiteral("Conta"), QStringLiteral("conta"), {}, 120}});
    g->addWidget(gridContas, 3, 0, 1, 4);
    return page;
}

// Closing is refused while a posting runs. Otherwise it is allowed once the amount is settled, or
// once any posting or scratch write has failed.
bool TFrmFormaPag::canClose() const { return !m_busy && (isZero(m_amount) || m_failed); }

void TFrmFormaPag::showAmount() { edtValorPagto->setText(amountText(m_amount)); }

// Readies the combo for the next kind after a posting or a cancelled cheque.
void TFrmFormaPag::clearKind() {
    cboFormaPagamento->setCurrentIndex(-1);
    cboFormaPagamento->setEditText(QString());
    cboFormaPagamento->setFocus();
}

// Shows only the given tab; nullptr hides both tabs and the tab widget itself.
void TFrmFormaPag::showPage(QWidget *page) {
    PageControl1->setTabVisible(PageControl1->indexOf(TabCheque), page == TabCheque);
    PageControl1->setTabVisible(PageControl1->indexOf(TabBanco), page == TabBanco);
    if (page) PageControl1->setCurrentWidget(page);
    PageControl1->setVisible(page != nullptr);
}

// Ok stays disabled during cheque entry, so the cheque can only be concluded or cancelled before
// another kind is picked.
void TFrmFormaPag::updateButtons() {
    BtnOk->setEnabled(!m_busy && !m_chequeEntry);
    for (QPushButton *b : {BtnConcluir, BtnCancelar, BtnEnviaBanco}) b->setEnabled(!m_busy);
}

void TFrmFormaPag::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // On a fresh show, neither a finished posting nor an open cheque entry should leave a tab
    // visible.
    if (!m_posted && !m_chequeEntry) showPage(nullptr);
    cboFormaPagamento->setFocus();
}

// The amount is whatever is still due at the time of the call, not the handed-over amount.
settlement::Payment TFrmFormaPag::payment(settlement::Kind kind) const {
    settlement::Payment p;
    p.controle = m_in.controle;
    p.settlementDate = m_in.settlementDate;
    p.amount = m_amount;
    p.kind = kind;
    return p;
}

// One press, one unit: the buttons stay disabled while it runs and no user
// input is processed meanwhile. Only a posting that went through changes
// the amounts.
bool TFrmFormaPag::runPosting(const settlement::Payment &p) {
    // A second press while a posting runs is ignored and reported as a failure to the caller.
    if (m_busy) return false;
    m_busy = true;
    updateButtons();
    bool ok = false;
    try {
        // The posted result is kept so done can reprint its receipt by receiptKey.
        m_result = settlement::post(*m_conn, p, settlement::currentContext());
        ok = true;
    } catch (const settlement::Refused &e) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), e.message());
        // A refusal because the installment is no longer open is also signalled out, so the owner
        // can react.
        if (dynamic_cast<const settlement::NotOpen *>(&e)) emit installmentGone();
    } catch (const DbError &e) {
        ShowException(this, e.message());
    } catch (const std::exception &e) {
        ShowException(this, QString::fromUtf8(e.what()));
    }
    m_busy = false;
    if (ok) {
        m_posted = true;
        // Each posting pays all that is due. For example, with 150.00 still due, remaining drops
        // to 0.00 and m_amount follows to 0.00, which lets canClose pass.
        m_remaining -= m_amount;
        m_amount = m_remaining;
        showAmount();
    } else {
        // Nothing was written: the operator may leave without paying.
        m_failed = true;
    }
    updateButtons();
    return ok;
}

void TFrmFormaPag::ok() {
    if (m_busy || m_chequeEntry) return;
    // The scratch write runs on every press, even when the kind turns out empty or unknown, and
    // uses the handed-over amount rather than what is still due.
    const QString text = cboFormaPagamento->currentText();
    // The scratch row of the interest report, its own step before any posting.
    const bool scratch = guarded(this, [&] {
        settlement::writeReceberTemp(*m_conn, m_in.controle, m_in.amount, text, settlement::currentContext());
    });
    if (!scratch) {
        // Nothing of the payment was sent: the operator may leave.
        m_failed = true;
        return;
    }
    // An empty or unrecognised kind returns here without posting and without setting m_failed.
    const std::optional<settlement::Kind> kind = settlement::kindFromText(text);
    if (!kind) return;  // empty or unknown kind: nothing posted, nothing changes
    switch (*kind) {
        case settlement::Kind::Cheque:
            showPage(TabCheque);
            // A new cheque starts blank, dated today and valued at what is still due.
            for (QLineEdit *e : {edtBanco, edtAgencia, edtConta, edtCheque, edtCpf, edtCnpj,
                                 edtEmitente, edtLocal})
                e->clear();
            edtDataEmissao->setDate(QDate::currentDate());
            edtDataVencimento->setDate(QDate::currentDate());
            edtValorCheque->setText(amountText(m_amount));
            // From here Ok is disabled and Esc cancels the cheque, until concluir succeeds or
            // cancelarCheque runs.
            m_chequeEntry = true;
            updateButtons();
            edtBanco->setFocus();
            return;
        case settlement::Kind::Banco:
            showPage(TabBanco);
            edtDataQuitacao->setDate(QDate::currentDate());
            // Both fields start at what is still due; the posting later takes m_amount, not either
            // field.
            edtValorDuplicata->setText(amountText(m_amount));
            edtValorPago->setText(amountText(m_amount));
            gridCaixaTemp->setVisible(true);
            BtnEnviaBanco->setVisible(true);
            // The accounts as they are now.
            if (m_accounts)
                guarded(this, [this] {
                    if (m_accounts->isActive())
                        m_accounts->refresh();
                    else
                        m_accounts->open();
                });
            edtDataQuitacao->setFocus();
            return;
        // Every other kind posts straight away with no extra data.
        default:
            break;
    }
    showPage(nullptr);
    if (!runPosting(payment(*kind))) return;
    clearKind();
    // The dialog closes by itself only once nothing is left due.
    if (isZero(m_amount)) accept();
}

void TFrmFormaPag::concluir() {
    // Only runs during a cheque entry opened by ok.
    if (m_busy || !m_chequeEntry) return;
    settlement::Payment p = payment(settlement::Kind::Cheque);
    settlement::ChequeData ch;
    ch.banco = edtBanco->text().trimmed();
    ch.agencia = edtAgencia->text().trimmed();
    ch.conta = edtConta->text().trimmed();
    ch.cheque = edtCheque->text().trimmed();
    ch.emitente = edtEmitente->text().trimmed();
    ch.cpf = edtCpf->text().trimmed();
    ch.cnpj = edtCnpj->text().trimmed();
    ch.local = edtLocal->text().trimmed();
    ch.dataEmissao = edtDataEmissao->date();
    ch.dataVencimento = edtDataVencimento->date();
    p.cheque = ch;
    // On failure the cheque page stays open with its fields intact, so the operator can correct
    // them and press again.
    if (!runPosting(p)) return;
    m_chequeEntry = false;
    showPage(nullptr);
    updateButtons();
    clearKind();
    // The window stays; it may now be closed, the amount being zero.
}

void TFrmFormaPag::cancelarCheque() {
    if (m_busy) return;
    for (QLineEdit *e : {edtBanco, edtAgencia, edtConta, edtCheque, edtCpf, edtCnpj, edtEmitente,
                         edtLocal, edtValorCheque})
        e->clear();
    m_chequeEntry = false;
    // Since only a successful posting changes m_remaining, this restores the amount still due.
    m_amount = m_remaining;
    showAmount();
    showPage(nullptr);
    updateButtons();
    clearKind();
}

void TFrmFormaPag::enviaBanco() {
    if (m_busy) return;
    // Valor Pago is reset to the invoice amount, overwriting any edit the operator made.
    edtValorPago->setText(edtValorDuplicata->text());
    // Checks the kind text as it is now, since the operator may have cleared the combo after
    // opening the bank page.
    if (cboFormaPagamento->currentText().isEmpty()) {
        // Nothing posted: the amount stays, so the window cannot close yet.
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("Tipo de Pagamento Está em Branco !!!"));
        showPage(nullptr);
        updateButtons();
        clearKind();
        return;
    }
    settlement::Payment p = payment(settlement::Kind::Banco);
    p.bankDate = edtDataQuitacao->date();
    // An account is attached only when the dataset is open and a row is selected; otherwise the
    // payment goes without one.
    if (m_accounts && m_accounts->isActive() && m_accounts->currentRow() >= 0) {
        settlement::BankAccount acc;
        const int r = m_accounts->currentRow();
        acc.codigoconta = m_accounts->value(r, QStringLiteral("codigoconta")).toInt();
        acc.banco = m_accounts->value(r, QStringLiteral("banco")).toString();
        acc.agencia = m_accounts->value(r, QStringLiteral("agencia")).toString();
        acc.conta = m_accounts->value(r, QStringLiteral("conta")).toString();
        p.account = acc;
    }
    if (!runPosting(p)) return;
    showPage(nullptr);
    clearKind();
    // A successful bank posting closes the dialog at once, through done's reprint question.
    accept();
}

void TFrmFormaPag::keyPressEvent(QKeyEvent *e) {
    // On the cheque page Esc cancels the cheque, not the window.
    if (m_chequeEntry && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // While a posting runs the button is disabled, so Esc is swallowed and does nothing.
        if (BtnCancelar->isEnabled()) BtnCancelar->click();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrmFormaPag::reject() {
    // Refused silently until the installment is paid (or nothing was
    // written by a posting that failed).
    if (!canClose()) return;
    // Esc and other rejects reach this only when canClose allows it.
    QDialog::reject();
}

void TFrmFormaPag::done(int r) {
    // m_asked keeps the question to a single time, even if done is reached again.
    if (m_posted && !m_asked) {
        m_asked = true;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Atenção"),
                        QStringLiteral("Deseja Reimprimir o Recibo?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        // Pressing Enter answers No, so no receipt prints unless the operator chooses it.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            reports::printPaymentReceipt(this, QString::number(m_result.receiptKey));
    }
    QDialog::done(r);
}

}  // namespace cr
