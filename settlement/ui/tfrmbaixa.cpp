/*
 * Lists open installments, lets the operator type a settlement date and amount for the current
 * one, and hands them to the payment form. Data comes from a SettlementList on the shared
 * connection, or on a private one when there is no data module; the form keeps aliases to its
 * datasets. Typing in a settlement field puts the current row in edit mode and swaps the toolbars,
 * and any move to another row cancels the edit and clears the typed values. After the payment form
 * closes, the typed values are cleared and the list is reloaded. A PIX QR dialog and a sales view
 * open from the current row.
 */
#include "settlement/ui/tfrmbaixa.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/brformat.h"
#include "core/pix.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/vendor.h"
#include "data/searchcondition.h"
#include "data/tdm.h"
#include "receivables/receberdata.h"
#include "reports/carne.h"
#include "sales/ui/tfrmvendas01.h"
#include "settlement/posting.h"
#include "settlement/settlementlist.h"
#include "settlement/ui/pixqrdialog.h"
#include "settlement/ui/tfrmformapag.h"
#include "widgets/amountfield.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dblinks.h"
#include "widgets/errorbox.h"
#include "widgets/headerband.h"
#include "widgets/installmentgrid.h"

namespace cr {

namespace {
const char *const kMoney = "#,##0.00";
const QString kErrorTitle = QStringLiteral("Telvo Sistemas, Atenção !!!");

void errorBox(QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, kErrorTitle, text);
}

// Keys that move a grid's current row; while a row is edited, pressing one in either grid drops
// the pending edit first.
bool isNavigationKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}
}  // namespace

TFrmBaixa::TFrmBaixa(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FrmBaixa"));
    setWindowTitle(vendor::contact());
    setWindowState(Qt::WindowMaximized);
    TDM *dm = DM();
    // With no data module a private connection named MyConnection1 is created as a child of the
    // dialog.
    m_conn = dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);

    m_list = new settlement::SettlementList(m_conn, this);
    // Aliases to the SettlementList's datasets, so the handlers below reach them directly.
    MytbReceber = m_list->MytbReceber;
    MyFuncionario = m_list->MyFuncionario;
    mycaixatemp = m_list->mycaixatemp;
    myvendas = m_list->myvendas;

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(buildHeader());
    v->addWidget(buildToolBars());
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildListPage(), QStringLiteral("Listagem"));
    PageControl1->addTab(buildDetailsPage(), QStringLiteral("Dados da Compra"));
    v->addWidget(PageControl1, 1);
    v->addWidget(buildSearchGroup());

    // The toolbars follow the dataset's state, so any path into edit mode shows Salvar and
    // Cancelar.
    connect(MytbReceber, &Dataset::stateChanged, this,
            [this] { setEditingMode(MytbReceber->isEditing()); });
    // Both a move and a reset go through currentMoved, which clears the settlement fields only
    // when the Controle really changes.
    connect(MytbReceber, &Dataset::currentChanged, this, &TFrmBaixa::currentMoved);
    connect(MytbReceber, &Dataset::reset, this, &TFrmBaixa::currentMoved);

    DTI->setDate(QDate::currentDate());
    DTF->setDate(QDate::currentDate());
    PageControl1->setCurrentIndex(0);
    // Starts out of edit mode with the amount hidden and the search field focused.
    setEditingMode(false);
    resetSettlementInputs();
    edtLocalizar->setFocus();
}

TFrmBaixa::~TFrmBaixa() = default;

QPushButton *TFrmBaixa::makeButton(QWidget *parent, const QString &name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter in a field must not press a button of the dialog.
    b->setAutoDefault(false);
    // Registered by object name so the handlers can fetch it with button().
    m_buttons.insert(name, b);
    return b;
}

QWidget *TFrmBaixa::buildHeader() {
    return makeHeaderBand(this, QStringLiteral("Baixa de Duplicatas"), QStringLiteral("PanelTitulo"),
                          QStringLiteral("PanelFechar"))
        .panel;
}

QWidget *TFrmBaixa::buildToolBars() {
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // Each bar is a widget holding its buttons in a row, added left to right; it is returned so
    // its visibility can be switched as a whole.
    auto bar = [&](const char *name, const QList<QPair<const char *, QString>> &items) {
        auto *w = new QWidget(row);
        w->setObjectName(QString::fromLatin1(name));
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        for (const auto &[obj, text] : items)
            l->addWidget(makeButton(w, QString::fromLatin1(obj), text));
        h->addWidget(w);
        return w;
    };
    // The edit bar comes first: it shows at the left while a row is edited.
    m_barEdit = bar("ToolBar2", {{"BtnSalvar", QStringLiteral("Salvar")},
                                 {"BtnCancelar", QStringLiteral("  Cancelar  ")}});
    m_barFechar = bar("ToolBar1", {{"BtnFechar", QStringLiteral("   Fechar   ")}});
    m_barNav = bar("ToolBar3", {{"BtnPrimeiro", QStringLiteral("Primeiro")},
                                {"BtnAnterior", QStringLiteral("Anterior")},
                                {"BtnProximo", QStringLiteral("Próximo")},
                                {"BtnUltimo", QStringLiteral("   Último   ")}});
    // The compact navigator sits inside the navigation bar, so it hides with it while a row is
    // edited.
    auto *nav = new QWidget(m_barNav);
    nav->setObjectName(QStringLiteral("DBNavigator1"));
    auto *nl = new QHBoxLayout(nav);
    nl->setContentsMargins(8, 0, 0, 0);
    nl->setSpacing(0);
    const struct {
        const char *name, *text, *hint;
        void (Dataset::*step)();
    } navItems[] = {{"NavPrimeiro", "|<", "Primeiro record", &Dataset::first},
                    {"NavAnterior", "<", "Anterior record", &Dataset::prior},
                    {"NavProximo", ">", "Proximo record", &Dataset::next},
                    {"NavUltimo", ">|", "Ultimo record", &Dataset::last}};
    for (const auto &item : navItems) {
        auto *b = new QToolButton(nav);
        b->setObjectName(QString::fromLatin1(item.name));
        b->setText(QString::fromLatin1(item.text));
        b->setToolTip(QString::fromLatin1(item.hint));
        b->setAccessibleName(QString::fromLatin1(item.hint));
        const auto step = item.step;
        // Every step goes through move(), which cancels a pending edit before the dataset moves.
        connect(b, &QToolButton::clicked, this, [this, step] { move(step); });
        nl->addWidget(b);
    }
    m_barNav->layout()->addWidget(nav);
    h->addStretch(1);

    // close() runs closeEvent, which drops a pending edit instead of saving it.
    connect(button(QStringLiteral("BtnFechar")), &QPushButton::clicked, this, &QWidget::close);
    connect(button(QStringLiteral("BtnSalvar")), &QPushButton::clicked, this, [this] { salvar(); });
    connect(button(QStringLiteral("BtnCancelar")), &QPushButton::clicked, this,
            [this] { cancelar(); });
    const QList<QPair<const char *, void (Dataset::*)()>> steps = {{"BtnPrimeiro", &Dataset::first},
                                                                   {"BtnAnterior", &Dataset::prior},
                                                                   {"BtnProximo", &Dataset::next},
                                                                   {"BtnUltimo", &Dataset::last}};
    for (const auto &[name, step] : steps)
        connect(button(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [this, step = step] { move(step); });
    return row;
}

QWidget *TFrmBaixa::buildSearchGroup() {
    auto *g = new QGroupBox(QStringLiteral("Digite os Dados"), this);
    g->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(g);
    edtLocalizar = new QLineEdit(g);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(QStringLiteral("Digite os Dados"));
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Text already in upper case is left alone; setText does not emit textEdited, so
        // upper-casing here does not call the handler again.
        if (t == t.toUpper()) return;
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    grid->addWidget(edtLocalizar, 0, 0, 1, 2);
    const struct {
        const char *name, *text;
        TextSearch kind;
    } texts[] = {{"BtnPorCodigo", "Por &Codigo", TextSearch::Codigo},
                 {"BtnPorNome", "Por &Nome", TextSearch::Nome},
                 {"BtnPorNota", "Por Nº N&ota", TextSearch::Nota}};
    // The text search buttons follow the two-column field on row 0, in columns 2 to 4.
    int col = 2;
    for (const auto &t : texts) {
        auto *b = makeButton(g, QString::fromLatin1(t.name), QString::fromUtf8(t.text));
        const TextSearch kind = t.kind;
        connect(b, &QPushButton::clicked, this, [this, kind] { textSearch(kind); });
        grid->addWidget(b, 0, col++);
    }
    DTI = labelledDate(g, grid, 1, 0, QStringLiteral("Data Inicial"), QStringLiteral("DTI"));
    DTF = labelledDate(g, grid, 1, 1, QStringLiteral("Data Final"), QStringLiteral("DTF"));
    auto *bEm = makeButton(g, QStringLiteral("BtnPorEmissao"), QStringLiteral("Por D.&Emissão"));
    auto *bVe = makeButton(g, QStringLiteral("BtnPorVencimento"), QStringLiteral("Por Dt.V&enc."));
    connect(bEm, &QPushButton::clicked, this, [this] { dateSearch(DateSearch::Emissao); });
    connect(bVe, &QPushButton::clicked, this, [this] { dateSearch(DateSearch::Vencimento); });
    grid->addWidget(bEm, 2, 2);
    grid->addWidget(bVe, 2, 3);

    auto *letters = new QHBoxLayout;
    letters->setSpacing(1);
    // One button per letter A to Z; Tab focus only, so clicking a letter does not take the focus
    // from where it was.
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QChar letter = QLatin1Char(c);
        auto *b =
            makeButton(g, QStringLiteral("Btn%1").arg(letter), QStringLiteral("&%1").arg(letter));
        b->setFixedWidth(24);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, [this, letter] { letterSearch(letter); });
        // Alt+C, N, O, E and B belong to the search buttons and "&Baixa";
        // those letters keep their underline but not the shortcut.
        if (QByteArrayView("CNOEB").contains(c)) b->setShortcut(QKeySequence());
        letters->addWidget(b);
    }
    grid->addLayout(letters, 3, 0, 1, 5);
    auto *hint = new QLabel(QStringLiteral("Para Visualizar os Produtos Click com o Botão "
                                           "direito do Mouse, na tela acima"),
                            g);
    hint->setWordWrap(true);
    grid->addWidget(hint, 4, 0, 1, 5);
    return g;
}

QWidget *TFrmBaixa::buildListPage() {
    DBGrid1 = new DbGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Listagem"));
    DBGrid1->setDataset(
        MytbReceber,
        withFeeColumn(
            {{QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 110},
             {QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
             {QStringLiteral("Nº Controles"), QStringLiteral("Controles"), {}, 90},
             {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
             {QStringLiteral("Dt.Venc."), QStringLiteral("DataVenc"), {}, 80},
             {QStringLiteral("Data Quitação"), QStringLiteral("DataQuitacao"), {}, 85},
             {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 230},
             {QStringLiteral("Valor Total da Compra"), QStringLiteral("Total"), kMoney, 120},
             {QStringLiteral("V.Original"), QStringLiteral("valororiginal"), kMoney, 80},
             {QStringLiteral("Vl.Parcela"), QStringLiteral("Valor"), kMoney, 80},
             {QStringLiteral("D.Atraso"), QStringLiteral("dias"), {}, 60},
             {QStringLiteral("Vl.C.Juros"), QStringLiteral("MtotalPg"), kMoney, 85}},
            QStringLiteral("Vl.C.Juros")));
    // Overdue installments in red, as in every installment list.
    DBGrid1->datasetModel()->rowColor = [](const RecordView &r) {
        return installmentRowColor(r, QDate::currentDate());
    };
    // A double-click opens the details tab on the row just clicked.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { PageControl1->setCurrentIndex(1); });
    listMenu = new QMenu(this);
    listMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *sales = listMenu->addAction(QStringLiteral("Vendas"));
    sales->setObjectName(QStringLiteral("Vendas1"));
    connect(sales, &QAction::triggered, this, [this] { showSales(); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point arrives in viewport coordinates and is mapped to the screen for the popup.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { listMenu->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    // The grid is filtered for keys and its viewport for mouse presses; see eventFilter.
    DBGrid1->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);

    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(DBGrid1, 1);
    // What the current installment's client owes on the quoted date.
    lblTotalDevido = new QLabel(page);
    lblTotalDevido->setObjectName(QStringLiteral("lblTotalDevido"));
    QFont f = lblTotalDevido->font();
    f.setBold(true);
    lblTotalDevido->setFont(f);
    v->addWidget(lblTotalDevido);
    // The total depends on the current client, so it is recomputed whenever the row moves or the
    // list reloads.
    for (auto signal : {&Dataset::currentChanged, &Dataset::refreshed, &Dataset::opened})
        connect(MytbReceber, signal, this, [this] { showTotalDue(); });
    return page;
}

QDate TFrmBaixa::dueDate() const { return m_list->dueDate(); }

void TFrmBaixa::setDueDate(const QDate &date) {
    m_list->setDueDate(date);
    // The computed fields read dueDate() whenever they are asked, so a change notice is enough for
    // both grids to show the new values.
    MytbReceber->notifyValuesChanged();  // the days and amounts follow the date
    showTotalDue();
}

void TFrmBaixa::showTotalDue() {
    Dataset *ds = MytbReceber;
    // With a closed list or no current row there is no client, and the label is emptied.
    if (!ds->isActive() || ds->currentRow() < 0) {
        lblTotalDevido->clear();
        return;
    }
    const double total = m_list->clientTotalDue();
    lblTotalDevido->setText(QStringLiteral("Total devido em %1: R$ %2")
                                .arg(br::formatDate(dueDate()),
                                     br::formatFloat(QStringLiteral("#,##0.00"), total)));
}

QWidget *TFrmBaixa::buildDetailsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabDados"));
    auto *v = new QVBoxLayout(page);

    auto *head = new QHBoxLayout;
    // The client's code and name appear as large red labels bound to the current row; the code
    // uses the ##### mask.
    for (const char *field : {"CodigoCliente", "Nome"}) {
        auto *l = new QLabel(page);
        l->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(field));
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 6);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: #c00000;"));
        DbLink::label(l, MytbReceber, QString::fromLatin1(field),
                      QLatin1String(field) == QLatin1String("CodigoCliente")
                          ? QStringLiteral("#####")
                          : QString());
        head->addWidget(l);
    }
    head->addStretch(1);
    v->addLayout(head);

    auto *form = new QGridLayout;
    v->addLayout(form);
    int row = 0, col = 0;
    // Fills a grid three pairs wide: label in an even column, its widget in the next, then a new
    // row after the third pair; the label text without & and colon becomes the widget's accessible
    // name.
    auto place = [&](QLabel *l, QWidget *w) {
        l->setBuddy(w);
        w->setAccessibleName(l->text().remove(u'&').remove(u':').trimmed());
        form->addWidget(l, row, col * 2);
        form->addWidget(w, row, col * 2 + 1);
        if (++col == 3) {
            col = 0;
            ++row;
        }
    };
    // Read-only views of the installment.
    auto info = [&](const QString &label, const QString &field, const QString &mask = {}) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("edt") + field);
        // Read-only and left out of the tab order; masked (money) fields are right-aligned.
        DbLink::edit(e, MytbReceber, field, mask)->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        if (!mask.isEmpty()) e->setAlignment(Qt::AlignRight);
        place(new QLabel(label, page), e);
        return e;
    };
    const QString money = QString::fromLatin1(kMoney);
    info(QStringLiteral("Nº da Nota"), QStringLiteral("Controles"));
    info(QStringLiteral("Data de Emissão"), QStringLiteral("DataEmissao"));
    info(QStringLiteral("Data de Vencimento"), QStringLiteral("DataVenc"));
    info(QStringLiteral("Comissão"), QStringLiteral("Comissao"));
    info(QStringLiteral("Funcionario que Vendeu"), QStringLiteral("funcionario"));
    info(QStringLiteral("Valor Total Nota :"), QStringLiteral("Total"), money);
    info(QStringLiteral("Valor da Parcela"), QStringLiteral("Valor"), money);
    info(QStringLiteral("Vl.Original Parcela"), QStringLiteral("valororiginal"), money);
    info(QStringLiteral("Dias de Atraso"), QStringLiteral("dias"));
    info(QStringLiteral("Valor Com Juros"), QStringLiteral("valorjuros"), money);
    info(QStringLiteral("Parcelas"), QStringLiteral("Condicao"));
    info(QStringLiteral("Tipo de Venda "), QStringLiteral("Condicaovenda"));

    // The settlement row. Date and amount are not bound: they reach the
    // database only through the payment.
    auto *settle = new QGroupBox(page);
    settle->setObjectName(QStringLiteral("GroupBoxBaixa"));
    auto *s = new QGridLayout(settle);
    // Puts a label above its widget in column c of the settlement group and returns the label.
    auto pair = [&](int c, const QString &label, QWidget *w) {
        auto *l = new QLabel(label, settle);
        l->setBuddy(w);
        w->setAccessibleName(label.trimmed());
        s->addWidget(l, 0, c);
        s->addWidget(w, 1, c);
        return l;
    };
    edtDataQuitacao = new QLineEdit(settle);
    edtDataQuitacao->setObjectName(QStringLiteral("edtDataQuitacao"));
    edtDataQuitacao->setInputMask(QStringLiteral("00/00/0000"));
    pair(0, QStringLiteral("Data de Quitação"), edtDataQuitacao);
    edtDesconto = new QLineEdit(settle);
    edtDesconto->setObjectName(QStringLiteral("edtDesconto"));
    edtDesconto->setAlignment(Qt::AlignRight);
    m_links.append(DbLink::edit(edtDesconto, MytbReceber, QStringLiteral("Desconto"), money));
    pair(1, QStringLiteral("Desconto R$"), edtDesconto);
    edtJuros = new QLineEdit(settle);
    edtJuros->setObjectName(QStringLiteral("edtJuros"));
    edtJuros->setAlignment(Qt::AlignRight);
    m_links.append(DbLink::edit(edtJuros, MytbReceber, QStringLiteral("Juros"), money));
    pair(2, QStringLiteral("Juros R$"), edtJuros);
    edtVlCalculado = new QLineEdit(settle);
    edtVlCalculado->setObjectName(QStringLiteral("edtMtotalPg"));
    edtVlCalculado->setAlignment(Qt::AlignRight);
    edtVlCalculado->setFocusPolicy(Qt::NoFocus);
    DbLink::edit(edtVlCalculado, MytbReceber, QStringLiteral("MtotalPg"), money)->setReadOnly(true);
    pair(3, QStringLiteral("Vl.Calculado"), edtVlCalculado);
    // "Calcular para": empty is today; never posted, reset with the window.
    edtCalcularPara = new QLineEdit(settle);
    edtCalcularPara->setObjectName(QStringLiteral("edtCalcularPara"));
    edtCalcularPara->setInputMask(QStringLiteral("00/00/0000"));
    edtCalcularPara->setAccessibleName(QStringLiteral("Calcular para"));
    {
        auto *l = new QLabel(QStringLiteral("Calcular para"), settle);
        l->setBuddy(edtCalcularPara);
        s->addWidget(l, 2, 3);
        s->addWidget(edtCalcularPara, 3, 3);
    }
    // Only a complete eight-digit date that does not parse is framed red, e.g. a 31st of February;
    // partial input is not flagged and leaves the due date as it was, and clearing the field
    // returns to today.
    connect(edtCalcularPara, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString digits = QString(text).remove(QLatin1Char('/')).trimmed();
        const QDate d = br::parseDate(text);
        const bool empty = digits.isEmpty();
        edtCalcularPara->setStyleSheet(
            empty || d.isValid() || digits.size() < 8
                ? QString()
                : QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
        if (empty)
            setDueDate(QDate());
        else if (d.isValid() && digits.size() == 8)
            setDueDate(d);
    });
    edtTotalPg = new QLineEdit(settle);
    edtTotalPg->setObjectName(QStringLiteral("edtTotalPg"));
    // An amount that does not parse is framed red as it is typed.
    watchAmount(edtTotalPg);
    lblTotalPg = pair(4, QStringLiteral("Vl.Pago R$"), edtTotalPg);
    lblTotalPg->setObjectName(QStringLiteral("lblTotalPg"));
    // The counter's PIX code for the amount due: only when the shop has a key.
    auto *qr = makeButton(settle, QStringLiteral("BtnQrPix"), QStringLiteral("QR PIX"));
    // The button shows only when the settings hold a non-blank PIX key.
    qr->setVisible(!settings().pix.chave.trimmed().isEmpty());
    connect(qr, &QPushButton::clicked, this, [this] { showPixQr(); });
    s->addWidget(qr, 3, 4);
    auto *baixa = makeButton(settle, QStringLiteral("BtnBaixa"), QStringLiteral("&Baixa"));
    connect(baixa, &QPushButton::clicked, this, [this] { this->baixa(); });
    s->addWidget(baixa, 1, 5);
    s->setColumnStretch(6, 1);
    v->addWidget(settle);

    // Typing a date puts the row in edit mode and shows the amount field emptied, so the amount is
    // always typed after the date.
    connect(edtDataQuitacao, &QLineEdit::textEdited, this, [this] {
        startEditing();
        showAmountField(true);
    });
    // Typing an amount also puts the row in edit mode, without clearing anything.
    connect(edtTotalPg, &QLineEdit::textEdited, this, [this] { startEditing(); });
    // Both fields are filtered for clicks and focus changes; see eventFilter.
    edtDataQuitacao->installEventFilter(this);
    edtTotalPg->installEventFilter(this);

    DBGrid2 = new DbGrid(page);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("Parcelas"));
    // The second grid shows the same dataset, so both grids share one current row.
    DBGrid2->setDataset(
        MytbReceber,
        withFeeColumn({{QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
                       {QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 110},
                       {QStringLiteral("Nº Controles"), QStringLiteral("Controles"), {}, 90},
                       {QStringLiteral("Tipo de Venda"), QStringLiteral("DescParcela"), {}, 120},
                       {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
                       {QStringLiteral("Dt.Venc."), QStringLiteral("DataVenc"), {}, 80},
                       {QStringLiteral("Data de Quitação"), QStringLiteral("DataQuitacao"), {}, 95},
                       {QStringLiteral("Total R$"), QStringLiteral("Total"), kMoney, 80},
                       {QStringLiteral("Parcela R$"), QStringLiteral("Valor"), kMoney, 80},
                       {QStringLiteral("D.Atraso"), QStringLiteral("dias"), {}, 60},
                       {QStringLiteral("Vl.C/Juros"), QStringLiteral("MtotalPg"), kMoney, 85}},
                      QStringLiteral("Vl.C/Juros")));
    DBGrid2->datasetModel()->rowColor = [](const RecordView &r) {
        return installmentRowColor(r, QDate::currentDate());
    };
    DBGrid2->installEventFilter(this);
    DBGrid2->viewport()->installEventFilter(this);
    v->addWidget(DBGrid2, 1);

    auto *obsRow = new QHBoxLayout;
    auto *lo = new QLabel(QStringLiteral("Observação :"), page);
    edtObs = new QLineEdit(page);
    edtObs->setObjectName(QStringLiteral("edtObs"));
    edtObs->setAccessibleName(QStringLiteral("Observação"));
    lo->setBuddy(edtObs);
    m_links.append(DbLink::edit(edtObs, MytbReceber, QStringLiteral("obssaida"), {}, true));
    obsRow->addWidget(lo);
    obsRow->addWidget(edtObs, 1);
    v->addLayout(obsRow);
    return page;
}

// ---- state

void TFrmBaixa::setEditingMode(bool on) {
    // Salvar and Cancelar show only while editing; Fechar and navigation show only when not, so
    // the bars cannot close the window or move the row mid-edit.
    m_editingMode = on;
    m_barEdit->setVisible(on);
    m_barFechar->setVisible(!on);
    m_barNav->setVisible(!on);
}

void TFrmBaixa::showAmountField(bool clear) {
    // With clear, any earlier amount is dropped so it has to be typed again after the date.
    if (clear) edtTotalPg->clear();
    lblTotalPg->show();
    edtTotalPg->show();
}

// The amount field stays hidden until the date is touched again.
void TFrmBaixa::resetSettlementInputs() {
    edtDataQuitacao->clear();
    edtTotalPg->clear();
    lblTotalPg->hide();
    edtTotalPg->hide();
}

void TFrmBaixa::currentMoved() {
    const QVariant c =
        MytbReceber->isActive() && MytbReceber->currentRow() >= 0
            ? MytbReceber->value(MytbReceber->currentRow(), QStringLiteral("Controle"))
            : QVariant();
    // Same Controle, e.g. after a refresh that keeps the row, keeps what was typed; a closed or
    // empty list gives a null Controle.
    if (c == m_shownControle) return;
    m_shownControle = c;
    resetSettlementInputs();
}

void TFrmBaixa::startEditing() {
    Dataset *ds = MytbReceber;
    // No edit on a closed or empty list, and no second edit() while one is pending; the call runs
    // inside guarded and its result is not used here.
    if (!ds->isActive() || ds->currentRow() < 0 || ds->isEditing()) return;
    guarded(this, [ds] { ds->edit(); });
}

// Another row never inherits, nor saves, what was typed for this one.
void TFrmBaixa::dropPendingEdit() {
    if (!MytbReceber->isEditing()) return;
    // Cancelling discards the bound discount, interest and note typed for this row.
    MytbReceber->cancel();
    resetSettlementInputs();
}

void TFrmBaixa::move(void (Dataset::*step)()) {
    if (!MytbReceber->isActive()) return;
    dropPendingEdit();
    // The step runs on the dataset through the member pointer, e.g. &Dataset::next for the Próximo
    // button.
    guarded(this, [&] { (MytbReceber->*step)(); });
}

QDate TFrmBaixa::typedSettlementDate() const {
    // Empty or partial text gives an invalid date, which baixa refuses.
    return QDate::fromString(edtDataQuitacao->text(), QStringLiteral("dd/MM/yyyy"));
}

bool TFrmBaixa::eventFilter(QObject *o, QEvent *e) {
    const QEvent::Type t = e->type();
    if (o == edtDataQuitacao) {
        // Clicking the date shows the amount field emptied, as typing in it does.
        if (t == QEvent::MouseButtonPress) showAmountField(true);
        // An empty date is typed from its first digit, wherever the click.
        const bool blank = edtDataQuitacao->text().remove(u'/').trimmed().isEmpty();
        if (blank && t == QEvent::MouseButtonRelease) edtDataQuitacao->setCursorPosition(0);
        // Deferred with a zero timer so it runs after the line edit's own focus handling has
        // placed the cursor.
        if (blank && t == QEvent::FocusIn)
            QTimer::singleShot(0, edtDataQuitacao,
                               [edit = edtDataQuitacao] { edit->setCursorPosition(0); });
        if (t == QEvent::FocusOut) {
            // A message box or menu taking the focus is not the operator
            // leaving the date.
            const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
            // Any other reason, such as Tab or a click elsewhere, counts as leaving the date and
            // clears the amount.
            if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
                showAmountField(true);
        }
    } else if (o == edtTotalPg) {
        // A click in the amount empties it for retyping.
        if (t == QEvent::MouseButtonPress) edtTotalPg->clear();
    } else if (MytbReceber->isEditing()) {
        for (DbGrid *g : {DBGrid1, DBGrid2}) {
            if (o == g->viewport() &&
                (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)) {
                // A click on another row drops the edit before the grid moves; a click on the
                // current row or on empty space (row -1) keeps it.
                const int r = g->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint()).row();
                if (r >= 0 && r != MytbReceber->currentRow()) dropPendingEdit();
            }
            // Navigation keys drop the edit whichever row they would reach.
            if (o == g && t == QEvent::KeyPress &&
                isNavigationKey(static_cast<QKeyEvent *>(e)->key()))
                dropPendingEdit();
        }
    }
    // The filter never consumes an event; every event still reaches its widget.
    return QDialog::eventFilter(o, e);
}

// ---- searches

void TFrmBaixa::textSearch(TextSearch kind) {
    // The message is chosen by kind; every kind other than code and name uses the note message.
    const char *empty = kind == TextSearch::Codigo ? "Codigo do Cliente em Branco !!!"
                        : kind == TextSearch::Nome ? "Nome do Cliente em Branco !!!"
                                                   : "Nº da Nota em Branco !!!";
    const bool blank = edtLocalizar->text().trimmed().isEmpty();
    if (kind == TextSearch::Codigo && blank) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), QString::fromUtf8(empty));
        edtLocalizar->setFocus();
        return;
    }
    PageControl1->setCurrentIndex(0);
    if (blank) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), QString::fromUtf8(empty));
        edtLocalizar->setFocus();
        return;
    }
    // A failed search returns here, leaving the amount field as it was.
    if (!guarded(this, [&] {
            m_list->searchText(kind, edtLocalizar->text());
        }))
        return;
    // A new list starts with the amount hidden.
    lblTotalPg->hide();
    edtTotalPg->hide();
    // Only a code search reports that nothing was found.
    if (kind == TextSearch::Codigo && MytbReceber->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("Codigo do Cliente não em contrado !!!"));
        edtLocalizar->setFocus();
    }
}

void TFrmBaixa::letterSearch(QChar letter) {
    // The letter is put in the search field so it shows what was searched.
    edtLocalizar->setText(QString(letter));
    PageControl1->setCurrentIndex(0);
    guarded(this, [&] { m_list->searchText(TextSearch::Letra, QString(letter)); });
}

void TFrmBaixa::dateSearch(DateSearch kind) {
    // The dates are taken from DTI and DTF as they stand.
    guarded(this, [&] { m_list->searchDates(kind, DTI->date(), DTF->date()); });
}

// ---- editing

void TFrmBaixa::salvar() {
    // Only the bound fields are written: discount, interest and the note.
    if (MytbReceber->isEditing() && !guarded(this, [this] { MytbReceber->post(); })) return;
    // Reached only when nothing was pending or the post succeeded; a failed post returns early and
    // keeps the edit bar.
    setEditingMode(false);
}

void TFrmBaixa::cancelar() {
    // Cancelling discards the bound fields; the unbound date and amount are cleared separately.
    if (MytbReceber->isEditing()) MytbReceber->cancel();
    resetSettlementInputs();
    setEditingMode(false);
}

void TFrmBaixa::baixa() {
    Dataset *ds = MytbReceber;
    if (!ds->isActive() || ds->currentRow() < 0) return;
    const std::optional<double> amount = typedAmount(edtTotalPg);
    // A blank amount, or one that rounds to zero cents such as 0.004, is refused and the whole
    // edit cancelled, with the focus back on the date.
    if (edtTotalPg->text().trimmed().isEmpty() || (amount && RoundDecimals(2, *amount) == 0)) {
        errorBox(this, settlement::emptyAmountMessage());
        cancelar();
        // The amount is typed after the date.
        edtDataQuitacao->setFocus();
        return;
    }
    // Here the text is not an amount; unlike the empty case, the edit and the typed values are
    // kept.
    if (!amount) {  // not an amount: say why; the red frame stays until corrected
        errorBox(this, amountProblem(edtTotalPg));
        edtTotalPg->setFocus();
        return;
    }
    const QDate date = typedSettlementDate();
    // A blank or partial date in the mask gives an invalid date and is refused before anything is
    // written.
    if (!date.isValid()) {
        errorBox(this,
                 QStringLiteral("Ops, Alguma Coisa Errada, Data para a Quitação Vazia  !!!!"));
        edtDataQuitacao->setFocus();
        return;
    }
    // Yes is the default button; any other answer stops here with nothing written.
    if (QMessageBox::question(
            this, QStringLiteral("Confirmação"), QStringLiteral("Confirma a Baixa"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;

    // The handover carries the installment's Controle, the settlement date and the typed amount to
    // the payment form.
    TFrmFormaPag::Handover h;
    h.controle = ds->value(ds->currentRow(), QStringLiteral("Controle")).toLongLong();
    h.settlementDate = date;
    h.amount = *amount;
    // The payment list is started and the temporary dataset reopened before the form opens; a
    // failure stops here and no form is shown.
    const bool ready = guarded(this, [this] {
        settlement::startPaymentList(*m_conn);
        mycaixatemp->close();
        mycaixatemp->open();
    });
    if (!ready) return;
    // Auto-refresh is on only while the payment form is open; it is switched off after it and
    // again in closeEvent.
    mycaixatemp->setAutoRefresh(true, 1);
    {
        // Scoped so the form is destroyed before the cleanup below runs.
        TFrmFormaPag pay(m_conn, h, mycaixatemp, DM() ? DM()->tbConta : nullptr, this);
        // If the form reports the installment gone, the list is reloaded straight away.
        connect(&pay, &TFrmFormaPag::installmentGone, this, &TFrmBaixa::refreshList);
        pay.exec();
    }
    mycaixatemp->setAutoRefresh(false);
    TrimMemory();
    afterPayment();
}

// What was paid has left the open list; the typed values go with it.
void TFrmBaixa::afterPayment() {
    edtTotalPg->clear();
    dropPendingEdit();
    // When the search field holds the kCreditLetterClient code, the code search is run again
    // instead of a plain refresh.
    if (edtLocalizar->text() == QString::number(settlement::kCreditLetterClient))
        textSearch(TextSearch::Codigo);
    else
        refreshList();
    // The bars follow the dataset's actual state after the reload.
    setEditingMode(MytbReceber->isEditing());
    PageControl1->setCurrentIndex(0);
}

void TFrmBaixa::refreshList() {
    // A pending edit is dropped first, so the refresh neither saves nor keeps it.
    dropPendingEdit();
    guarded(this, [this] { MytbReceber->refresh(); });
}

void TFrmBaixa::showPixQr() {
    Dataset *ds = MytbReceber;
    if (!ds->isActive() || ds->currentRow() < 0) {
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("Escolha a parcela do QR PIX na lista."));
        return;
    }
    const QDate date = dueDate();
    // dueDate() is today unless a quote date is set, so only a quote date earlier than today is
    // refused.
    if (date < QDate::currentDate()) {
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("O QR PIX vale para hoje ou uma data futura: "
                                            "\"Calcular para\" é anterior a hoje."));
        edtCalcularPara->setFocus();
        return;
    }
    // The amount is the computed MtotalPg for the current row, rounded to the cent.
    const double amount = RD2(ds->field(QStringLiteral("MtotalPg")).asFloat());
    const qint64 controle = qint64(ds->field(QStringLiteral("Controle")).asFloat());
    // Zero or negative cents have nothing to charge; amounts above kMaxCents do not fit one code.
    if (pix::toCents(amount) <= 0) {
        QMessageBox::information(this, QStringLiteral("Atenção"),
                                 QStringLiteral("Sem valor a pagar"));
        return;
    }
    if (pix::toCents(amount) > pix::kMaxCents) {
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("O valor passa do limite de um QR Code PIX."));
        return;
    }
    std::optional<QString> payload;
    // A failure inside guarded ends here with no dialog.
    if (!guarded(this, [&] { payload = reports::counterPayload(*m_conn, amount, controle); }))
        return;
    // Without a payload the key is invalid: the notice has said so.
    if (!payload) return;
    // The transaction id is "CR" followed by the Controle, e.g. Controle 1234 gives "CR1234".
    PixQrDialog dlg(*payload, amount, date, QStringLiteral("CR%1").arg(controle), this);
    dlg.exec();
}

void TFrmBaixa::showSales() {
    Dataset *ds = MytbReceber;
    if (!ds->isActive() || ds->currentRow() < 0) return;
    // The note's total is passed to the sales view with the products.
    const double total = ds->value(ds->currentRow(), QStringLiteral("Total")).toDouble();
    if (!guarded(this, [this] {
            // Reopened so the detail follows the current installment's note.
            myvendas->close();
            myvendas->open();
        }))
        return;
    {
        TFrmvendas01 view(myvendas, total, this);
        view.exec();
    }
    TrimMemory();
    // Closed again after the view, so the next call reopens it for whichever note is current then.
    myvendas->close();
}

void TFrmBaixa::closeEvent(QCloseEvent *e) {
    // A pending edit is not saved by closing.
    if (MytbReceber->isEditing()) MytbReceber->cancel();
    // Auto-refresh is switched off on closing, as after the payment form.
    mycaixatemp->setAutoRefresh(false);
    QDialog::closeEvent(e);
}

}  // namespace cr
