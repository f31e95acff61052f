/*
 * The report menu's computing windows. Each dialog builds its widgets in its constructor from the
 * shared ui helpers. Its action checks the period, runs the computation on the data module's
 * connection inside cr::guarded, and hands the rows to ui::print, which fills a ReportRequest and
 * opens the modal preview. The windows that compute show a turning busy bar around the blocking
 * work. TFrmMovimentacaoAnual splits collecting from printing: gerar keeps the rows and their
 * period, and normal or colunas print them later. A missing connection makes every action return
 * without a word.
 */
#include "reports/ui/summarywindows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/dataset.h"
#include "data/tdm.h"
#include "reports/computations.h"
#include "reports/forms.h"
#include "reports/frame.h"
#include "reports/source.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/summarywindows_p.h"
#include "widgets/dateedit.h"
#include "widgets/errorbox.h"
#include "widgets/headerband.h"
#include "widgets/tfrmgeral.h"

namespace reports {

// Equal dates pass, so a one-day period is allowed; for example from 10/03 to 09/03 shows the
// warning and returns false, and the caller stops there.
bool checkPeriodOrder(QWidget *parent, const QDate &from, const QDate &to) {
    if (from <= to) return true;
    QMessageBox::warning(parent, QStringLiteral("Atenção"), kPeriodOrderMessage);
    return false;
}

// cr::DM() may be null, and so may its connection; each caller treats null as nothing to do and
// returns silently.
cr::Connection *windowConnection() {
    cr::TDM *dm = cr::DM();
    return dm ? dm->MyConnection1 : nullptr;
}

namespace ui {

// Always row 0 of the grid, with the column setting the start or end date side by side; both open
// on today's date, so the default period is one day and passes checkPeriodOrder.
QDateEdit *datePicker(QWidget *parent, QGridLayout *grid, int column, const QString &label,
                      const QString &name) {
    auto *d = cr::labelledDate(parent, grid, 0, column, label, name);
    d->setDate(QDate::currentDate());
    return d;
}

// autoDefault is off so a focused button does not become the default and take the Enter key; only
// buttons later given setDefault(true) answer Enter.
QPushButton *button(QWidget *parent, const QString &text, const QString &name) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Starts hidden until setBusy turns it on; a 0..0 range makes Qt draw the moving busy animation
// instead of a percentage.
QProgressBar *busyIndicator(QWidget *parent, const QString &name) {
    auto *p = new QProgressBar(parent);
    p->setObjectName(name);
    p->setRange(0, 0);  // turning, no figure
    p->setTextVisible(false);
    p->setMaximumHeight(14);
    p->hide();
    return p;
}

// Callers pair true and false around one blocking computation; turning off only hides. User input
// is excluded from the processed events, so clicks made while painting wait until the work ends.
void setBusy(QProgressBar *indicator, bool on) {
    indicator->setVisible(on);
    // Painted before the work blocks the window.
    if (on) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The title strip of a window, 4 points larger than the default font, bold, in a raised panel at
// least 40 pixels high.
QLabel *heading(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("PanelTitulo"));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setMinimumHeight(40);
    return l;
}

// CustomizeWindowHint drops the default title-bar buttons and WindowTitleHint keeps the title, so
// these windows close only through their own buttons.
Qt::WindowFlags noTitleButtons() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

// The rows are moved into one shared const object, so the window and the preview it opens read the
// same rows.
std::shared_ptr<const cr::ResultSet> shared(cr::ResultSet rs) {
    return std::make_shared<const cr::ResultSet>(std::move(rs));
}

// A null `rows` leaves the report to gather its own data, and `cliente` is empty except for the
// one-client report. The result of previewReport is ignored; the window stays open either way.
void print(QWidget *parent, const QString &name, const QDate &from, const QDate &to,
           std::shared_ptr<const cr::ResultSet> rows, const QString &cliente) {
    cr::Connection *conn = windowConnection();
    if (!conn) return;
    ReportRequest req;
    req.name = name;
    req.dataI = from;
    req.dataF = to;
    // The fiscal setting is read when printing, not when the window opened.
    req.fiscalSetting = cr::settings().filtroRelatorioFiscal;
    req.rows = std::move(rows);
    req.cliente = cliente;
    previewReport(parent, *conn, req);
}

}  // namespace ui

namespace {

// Buttons right-aligned at the bottom of a window.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons) {
    // The stretch comes first, so it takes the spare width and pushes the buttons to the right.
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    for (QPushButton *b : buttons) h->addWidget(b);
    return h;
}

// The password is compared in capitals: what is typed becomes capitals.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Uppercases the text in place and always accepts it; the cursor position is left as it was.
    State validate(QString &input, int &) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace

// --- TFrmResumo

TFrmResumo::TFrmResumo(QWidget *parent) : QDialog(parent, ui::noTitleButtons()) {
    // Two dates in one grid row with the buttons beneath; Close rejects the dialog.
    setObjectName(QStringLiteral("FrmResumo"));
    setWindowTitle(QStringLiteral("Opção de Relatorio de Resumo"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    DataIni =
        ui::datePicker(this, grid, 0, QStringLiteral("Data Inicial"), QStringLiteral("DataIni"));
    DataFinal =
        ui::datePicker(this, grid, 1, QStringLiteral("Data Final"), QStringLiteral("DataFinal"));
    v->addLayout(grid);
    btnGerar = ui::button(this, QStringLiteral("&Gerar"), QStringLiteral("btnGerar"));
    btnClose = ui::button(this, QStringLiteral("&Close"), QStringLiteral("btnClose"));
    v->addLayout(buttonRow({btnGerar, btnClose}));
    connect(btnGerar, &QPushButton::clicked, this, &TFrmResumo::gerar);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// No computation happens here and the window stays open, so other periods can be printed in turn.
void TFrmResumo::gerar() {
    const QDate from = DataIni->date(), to = DataFinal->date();
    if (!checkPeriodOrder(this, from, to)) return;
    // The form computes the summary for its own run.
    ui::print(this, QStringLiteral("TRptResumoNovo"), from, to, nullptr, {});
}

// --- the synthetic and annual windows' common part

namespace {
// Title, the heading, the two dates and the busy indicator.
QVBoxLayout *receiptsWindow(QDialog *w, QDateEdit *&from, QDateEdit *&to, QProgressBar *&busy) {
    // Fills the caller's three members through the reference parameters and returns the layout, so
    // the constructor can go on adding its buttons below.
    w->setWindowTitle(cr::vendor::contact());
    w->setModal(true);
    auto *v = new QVBoxLayout(w);
    v->addWidget(ui::heading(w, QStringLiteral("Recebimento Sintético no Periodo")));
    auto *grid = new QGridLayout;
    from = ui::datePicker(w, grid, 0, QStringLiteral("Data Inicial"), QStringLiteral("DataIni"));
    to = ui::datePicker(w, grid, 1, QStringLiteral("Data Final"), QStringLiteral("DataFinal"));
    v->addLayout(grid);
    busy = ui::busyIndicator(w, QStringLiteral("Animate1"));
    v->addWidget(busy);
    return v;
}
}  // namespace

// --- TFrmResumoRecebimentos

TFrmResumoRecebimentos::TFrmResumoRecebimentos(QWidget *parent)
    : QDialog(parent, ui::noTitleButtons()) {
    setObjectName(QStringLiteral("FrmResumoRecebimentos"));
    QVBoxLayout *v = receiptsWindow(this, DataIni, DataFinal, Animate1);
    btnGerar = ui::button(this, QStringLiteral("&Gerar"), QStringLiteral("btnGerar"));
    btnClose = ui::button(this, QStringLiteral("&Close"), QStringLiteral("btnClose"));
    v->addLayout(buttonRow({btnGerar, btnClose}));
    connect(btnGerar, &QPushButton::clicked, this, &TFrmResumoRecebimentos::gerar);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The setting is read once, so the check and the computation see the same value.
void TFrmResumoRecebimentos::gerar() {
    const QDate from = DataIni->date(), to = DataFinal->date();
    if (!checkPeriodOrder(this, from, to)) return;
    cr::Connection *conn = windowConnection();
    const QString setting = cr::settings().filtroRelatorioFiscal;
    // Another setting than F, N, A prints nothing and says nothing.
    if (!conn || !fiscalMode(setting)) return;
    std::shared_ptr<const cr::ResultSet> rows;
    // The busy bar goes off whether the computation succeeded or failed; on failure guarded
    // returns false and no preview opens.
    ui::setBusy(Animate1, true);
    const bool ok =
        cr::guarded(this, [&] { rows = ui::shared(computeSynthetic(*conn, from, to, setting)); });
    ui::setBusy(Animate1, false);
    if (!ok) return;
    ui::print(this, QStringLiteral("TRptReceberSintetico"), from, to, rows, {});
}

// --- TFrmMovimentacaoAnual

TFrmMovimentacaoAnual::TFrmMovimentacaoAnual(QWidget *parent)
    : QDialog(parent, ui::noTitleButtons()) {
    setObjectName(QStringLiteral("FrmMovimentacaoAnual"));
    QVBoxLayout *v = receiptsWindow(this, DataIni, DataFinal, Animate1);
    btnGerar = ui::button(this, QStringLiteral("&Gerar"), QStringLiteral("btnGerar"));
    btnNormal = ui::button(this, QStringLiteral("&Normal"), QStringLiteral("btnNormal"));
    btnColunas = ui::button(this, QStringLiteral("&Colunas"), QStringLiteral("btnColunas"));
    btnClose = ui::button(this, QStringLiteral("&Close"), QStringLiteral("btnClose"));
    btnNormal->setEnabled(false);
    btnColunas->setEnabled(false);
    v->addLayout(buttonRow({btnGerar, btnNormal, btnColunas, btnClose}));
    connect(btnGerar, &QPushButton::clicked, this, &TFrmMovimentacaoAnual::gerar);
    connect(btnNormal, &QPushButton::clicked, this, &TFrmMovimentacaoAnual::normal);
    connect(btnColunas, &QPushButton::clicked, this, &TFrmMovimentacaoAnual::colunas);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The period and the collection are checked first; Gerar is disabled before the work and only
// re-enabled when it fails.
void TFrmMovimentacaoAnual::gerar() {
    const QDate from = DataIni->date(), to = DataFinal->date();
    if (!checkPeriodOrder(this, from, to)) return;
    cr::Connection *conn = windowConnection();
    if (!conn) return;
    // Disabled for the rest of the window's life once a collection succeeds.
    btnGerar->setEnabled(false);
    AnnualMovement m;
    ui::setBusy(Animate1, true);
    const bool ok = cr::guarded(
        this, [&] { m = computeAnnual(*conn, from, to, cr::settings().filtroRelatorioFiscal); });
    ui::setBusy(Animate1, false);
    if (!ok) {
        // Nothing was collected: the operator may try again.
        btnGerar->setEnabled(true);
        return;
    }
    // The reports print this collection under its own period, whatever
    // the pickers show later.
    m_from = from;
    m_to = to;
    // Both result sets are moved out of `m` into shared storage that the two print actions reuse.
    m_byMonth = ui::shared(std::move(m.byMonth));
    m_columns = ui::shared(std::move(m.columns));
    // The print buttons open only now; their slots also refuse a null collection.
    btnNormal->setEnabled(true);
    btnColunas->setEnabled(true);
}

// Prints from the kept rows and period, never from the pickers.
void TFrmMovimentacaoAnual::normal() {
    if (!m_byMonth) return;
    ui::print(this, QStringLiteral("TRptMovimentacaoAnual"), m_from, m_to, m_byMonth, {});
}

void TFrmMovimentacaoAnual::colunas() {
    if (!m_columns) return;
    // One column per month name: two Marches would share one column.
    if (spansMoreThanTwelveMonths(m_from, m_to)) {
        // The collection stays, so the operator can still print the list form.
        QMessageBox::warning(this, QStringLiteral("Atenção"), kTooLongMessage);
        return;
    }
    ui::print(this, QStringLiteral("TRptMovimentacaoAnualColunas"), m_from, m_to, m_columns, {});
}

// --- TFrmLiberacaoRelatorio

TFrmLiberacaoRelatorio::TFrmLiberacaoRelatorio(QWidget *parent)
    : QDialog(parent, ui::noTitleButtons()) {
    setObjectName(QStringLiteral("FrmLiberacaoRelatorio"));
    setWindowTitle(cr::vendor::tagline());
    setModal(true);
    auto *v = new QVBoxLayout(this);
    v->addWidget(cr::makeHeaderBand(this, QStringLiteral("LIBERAÇÃO DO RELATORIO"),
                                    QStringLiteral("PanelTitulo"), QStringLiteral("BtnFecharX"))
                     .panel);
    auto *row = new QHBoxLayout;
    auto *lbl = new QLabel(QStringLiteral("Senha"), this);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setAccessibleName(lbl->text());
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
    // The validator is parented to the edit, which owns it; the typed password therefore reaches
    // the comparison in capitals.
    edtSenha->setValidator(new UpperCase(edtSenha));
    lbl->setBuddy(edtSenha);
    row->addWidget(lbl);
    row->addWidget(edtSenha, 1);
    v->addLayout(row);
    Animate1 = ui::busyIndicator(this, QStringLiteral("Animate1"));
    v->addWidget(Animate1);
    btnOK = ui::button(this, QStringLiteral("&OK"), QStringLiteral("btnOK"));
    // OK is the default button, so Enter in the password field submits.
    btnOK->setDefault(true);
    btnCancelado = ui::button(this, QStringLiteral("&Cancelado"), QStringLiteral("btnCancelado"));
    v->addLayout(buttonRow({btnOK, btnCancelado}));
    auto *footer = new QLabel(cr::vendor::contact(), this);
    footer->setObjectName(QStringLiteral("PanelRodape"));
    footer->setAlignment(Qt::AlignCenter);
    v->addWidget(footer);
    connect(btnOK, &QPushButton::clicked, this, &TFrmLiberacaoRelatorio::ok);
    connect(btnCancelado, &QPushButton::clicked, this, &QDialog::reject);
}

// Order of checks: fiscal setting, password, connection, the asked period, then its order. Only
// the wrong password and the reversed period speak; the other failures return quietly.
void TFrmLiberacaoRelatorio::ok() {
    const QString setting = cr::settings().filtroRelatorioFiscal;
    if (!fiscalMode(setting)) return;
    if (!releasePasswordMatches(edtSenha->text(), cr::settings().senhaReceber)) {
        QMessageBox::warning(this, QStringLiteral("Liberação"),
                             QStringLiteral("Senha Incorreta !!!"));
        // The field is emptied and refocused for a new try; the window stays open.
        edtSenha->clear();
        edtSenha->setFocus();
        return;
    }
    cr::Connection *conn = windowConnection();
    if (!conn) return;
    const std::optional<cr::Period> period = cr::askPeriod(this);
    if (!period) return;
    const QDate from = period->from, to = period->to;
    if (!checkPeriodOrder(this, from, to)) return;
    std::shared_ptr<const cr::ResultSet> rows;
    ui::setBusy(Animate1, true);
    TrimMemory();
    const bool ok = cr::guarded(this, [&] {
        // The daily interest setting goes in with the period and fiscal setting.
        rows = ui::shared(computeInterest(*conn, from, to, setting, cr::settings().jurosDia));
    });
    ui::setBusy(Animate1, false);
    if (!ok) return;
    // The window stays open after the preview.
    ui::print(this, QStringLiteral("TRptReceberPgJuros"), from, to, rows, {});
}

// --- TOpReceberIndvidualCliente

TOpReceberIndvidualCliente::TOpReceberIndvidualCliente(QWidget *parent)
    : QDialog(parent, ui::noTitleButtons()) {
    setObjectName(QStringLiteral("OpReceberIndvidualCliente"));
    setWindowTitle(QStringLiteral("Opção de Relatorio de Contas a Receber Por Cliente no Periodo"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    auto *lblNome = new QLabel(QStringLiteral("Nome do Cliente"), this);
    LkpCliente = new QComboBox(this);
    LkpCliente->setObjectName(QStringLiteral("LkpCliente"));
    LkpCliente->setAccessibleName(lblNome->text());
    LkpCliente->setMinimumWidth(360);
    lblNome->setBuddy(LkpCliente);
    v->addWidget(lblNome);
    v->addWidget(LkpCliente);
    lblCliente = new QLabel(this);
    lblCliente->setObjectName(QStringLiteral("lblCliente"));
    v->addWidget(lblCliente);
    auto *grid = new QGridLayout;
    DTI = ui::datePicker(this, grid, 0, QStringLiteral("Data Inicial"), QStringLiteral("DTI"));
    DTF = ui::datePicker(this, grid, 1, QStringLiteral("Data Final"), QStringLiteral("DTF"));
    v->addLayout(grid);
    btnOK = ui::button(this, QStringLiteral("OK"), QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = ui::button(this, QStringLiteral("Cancelar"), QStringLiteral("btnCancel"));
    v->addLayout(buttonRow({btnOK, btnCancel}));
    connect(btnOK, &QPushButton::clicked, this, &TOpReceberIndvidualCliente::ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the list is filled: the first addItem moves the index from -1 to 0 and so
    // updates the label and the OK button.
    connect(LkpCliente, &QComboBox::currentIndexChanged, this,
            &TOpReceberIndvidualCliente::showChosen);

    // Name and code on every line, so namesakes are told apart; the code
    // is what the report gets.
    if (cr::Connection *conn = windowConnection()) {
        // A query failure shows the error box and leaves the list empty or partial; the combo box
        // keeps whatever was added.
        cr::guarded(this, [&] {
            cr::Dataset list(conn, nullptr, QStringLiteral("QryCliente"), kClientesSql);
            list.open();
            for (int r = 0; r < list.rowCount(); ++r) {
                const QString code = keyText(list.value(r, QStringLiteral("CodigoCliente")));
                const QString name = list.value(r, QStringLiteral("Nome")).toString();
                // The item's text shows name and code; its data keeps the code alone, for example
                // "Maria (código 17)" with data "17".
                LkpCliente->addItem(QStringLiteral("%1 (código %2)").arg(name, code), code);
            }
        });
    }
    // Covers the case with no rows or no connection, where no index change fires: the label says
    // no client and OK is disabled.
    showChosen();
}

// Empty when nothing is chosen; ok() reads empty as no choice.
QString TOpReceberIndvidualCliente::chosenCode() const {
    return LkpCliente->currentIndex() < 0 ? QString() : LkpCliente->currentData().toString();
}

void TOpReceberIndvidualCliente::showChosen() {
    const bool any = LkpCliente->currentIndex() >= 0;
    lblCliente->setText(any ? QStringLiteral("Cliente: ") + LkpCliente->currentText()
                            : QStringLiteral("Nenhum cliente cadastrado."));
    btnOK->setEnabled(any);
}

// Nothing is computed here; the report gets the client's code and null rows.
void TOpReceberIndvidualCliente::ok() {
    const QString code = chosenCode();
    if (code.isEmpty()) return;
    const QDate from = DTI->date(), to = DTF->date();
    if (!checkPeriodOrder(this, from, to)) return;
    // Another setting than F, N, A prints nothing.
    if (fiscalMode(cr::settings().filtroRelatorioFiscal))
        ui::print(this, QStringLiteral("TRptReceberIndvidualCliente1"), from, to, nullptr, code);
    // The window closes after the preview, and also when the setting rules printing out; a
    // reversed period keeps it open.
    accept();
}

}  // namespace reports
