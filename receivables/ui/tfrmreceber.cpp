/*
 * Builds the receivables maintenance window around a `ReceberData`: a search group that runs text,
 * letter and date searches, three button bars that swap between browsing and editing, and a tab
 * control with the installment list and a details page bound to the same `MyReceber` dataset. The
 * constructor builds every widget and link first, and `initialize` must follow, because it stores
 * the user name and then disables buttons and links for a browse-only user. Searches, reversals
 * and page changes first pass through `resolvePendingEdit`, so an unsaved edit is saved, dropped
 * or kept before the list changes. A failed auto-refresh shows a banner that a new search or a
 * reconnection clears, and closing sets `m_closing`, cancels any edit and stops every refresh.
 */
#include "receivables/ui/tfrmreceber.h"

#include <signal.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "core/routines.h"
#include "core/settings.h"
#include "data/tdm.h"
#include "refinancing/ui/tfrmtravadatarefinanciamento.h"
#include "reports/ui/reportmenu.h"
#include "sales/ui/tfrml_venda2.h"
#include "sales/ui/tfrmvendas.h"
#include "settlement/reversal.h"
#include "settlement/ui/tfrmbaixa.h"
#include "settlement/ui/tfrmbaixalote1.h"
#include "settlement/ui/tfrmbaixalote2.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/dblinks.h"
#include "widgets/entertab.h"
#include "widgets/errorbox.h"
#include "widgets/headerband.h"
#include "widgets/installmentgrid.h"
#include "widgets/tfrml_clientereceber.h"

namespace cr {

namespace {
// Display mask for money columns and fields; `field` also right-aligns any editor whose mask is
// exactly this one.
const char *const kMoney = "#,##0.00";

// Small word-wrapping label for the hint texts on both groups.
QLabel *note(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
}  // namespace

// `ReceberData` is created before any widget, because every grid, link and signal below binds to
// its datasets.
TfrmReceber::TfrmReceber(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmReceber"));
    setWindowTitle(QApplication::applicationName());
    TDM *dm = DM();
    // Without a data module the window makes its own connection, parented to the window so it is
    // deleted with it.
    Connection *conn =
        dm ? dm->MyConnection1 : new Connection(QStringLiteral("MyConnection1"), this);
    m_data = new ReceberData(conn, this);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 4);

    const HeaderBand band =
        makeHeaderBand(this, QStringLiteral("MANUTENÇÃO DE CONTAS A RECEBER"),
                       QStringLiteral("PanelTitulo"), QStringLiteral("PanelFechar"));
    m_caption = band.caption;
    v->addWidget(band.panel);

    // Said in plain view when the list stopped following the database.
    m_lblSemAtualizacao = new QLabel(
        QStringLiteral("A lista não está sendo atualizada automaticamente (erro ao atualizar). "
                       "Faça uma nova pesquisa para voltar a atualizá-la."),
        central);
    m_lblSemAtualizacao->setObjectName(QStringLiteral("lblSemAtualizacao"));
    m_lblSemAtualizacao->setStyleSheet(QStringLiteral(
        "QLabel { background: #fff2b3; color: #7a3e00; font-weight: bold; padding: 4px; }"));
    m_lblSemAtualizacao->setWordWrap(true);
    m_lblSemAtualizacao->hide();
    v->addWidget(m_lblSemAtualizacao);
    // The banner stays visible until `setListLive` hides it; nothing else here hides it.
    connect(m_data->MyReceber, &Dataset::autoRefreshFailed, this,
            [this] { m_lblSemAtualizacao->show(); });
    // A search that ran, or a connection that came back, makes it live again.
    connect(m_data->MyReceber, &Dataset::opened, this, [this] { setListLive(); });
    // The connection comes from the list dataset itself, so this also works with the window's own
    // fallback connection.
    connect(m_data->MyReceber->connection(), &Connection::reconnected, this,
            [this] { setListLive(); });

    auto *top = new QHBoxLayout;
    // Stretch factors 3 and 4 give the search group three sevenths of the row's width and the
    // buttons the rest.
    top->addWidget(buildSearchGroup(), 3);
    top->addWidget(buildButtonGroup(), 4);
    v->addLayout(top);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid1 = new DbGrid(PageControl1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(
        QStringLiteral("Para Visualizar os Produtos Click com o Botão direito do Mouse"));
    DBGrid1->setDataset(
        m_data->MyReceber,
        {{QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 110},
         {QStringLiteral("Nº. Controles"), QStringLiteral("Controles"), {}, 90},
         {QStringLiteral("Nº Nota"), QStringLiteral("CodigoNota"), {}, 70},
         {QStringLiteral("Dt.Emissão"), QStringLiteral("DataEmissao"), {}, 80},
         {QStringLiteral("Dt.Vencimento"), QStringLiteral("DataVenc"), {}, 85},
         {QStringLiteral("Dt.Quitação"), QStringLiteral("DataQuitacao"), {}, 80},
         {QStringLiteral("Codigo"), QStringLiteral("CodigoCliente"), QStringLiteral("#####"), 60},
         {QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, 230},
         {QStringLiteral("Total R$"), QStringLiteral("Total"), kMoney, 80},
         {QStringLiteral("Parcela R$"), QStringLiteral("Valor"), kMoney, 80},
         {QStringLiteral("V.Original"), QStringLiteral("valororiginal"), kMoney, 80},
         {QStringLiteral("Perc.Cartão"), QStringLiteral("Percentual"), kMoney, 70},
         {QStringLiteral("Cartao Liquido"), QStringLiteral("CartaoLiquido"), kMoney, 85},
         {QStringLiteral("Total Pgto."), QStringLiteral("TotalPg"), kMoney, 80},
         {QStringLiteral("T.Pagamento"), QStringLiteral("tipopagamento"), {}, 110},
         {QStringLiteral("Dt.Referencia"), QStringLiteral("datareffinan"), {}, 85},
         {QStringLiteral("Ref.Refinan."), QStringLiteral("reffinan"), {}, 90}});
    // Paints each row from `installmentRowColor` using the data's `today()`, so a day set with
    // `setToday` changes the colours as it changes the calculated fields.
    DBGrid1->datasetModel()->rowColor = [this](const RecordView &r) {
        return installmentRowColor(r, m_data->today());
    };
    // An editable grid lets typing in a cell start an edit; the `stateChanged` handler below then
    // switches the bars, and `applyRestrictedRule` turns this off again.
    DBGrid1->setEditable(true);
    // `selectPage` marks the switch as programmatic, so `pageChanged` does not treat a
    // double-click as the operator's own tab change.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { selectPage(1); });
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *print = m_listMenu->addAction(QStringLiteral("Imprimir"));
    print->setObjectName(QStringLiteral("Imprimir1"));
    connect(print, &QAction::triggered, this,
            [this] { guarded(this, [this] { reprintReceipt(); }); });
    QAction *carne = m_listMenu->addAction(QStringLiteral("Imprimir Carnê"));
    carne->setObjectName(QStringLiteral("ImprimirCarne1"));
    connect(carne, &QAction::triggered, this, [this] { guarded(this, [this] { printCarne(); }); });
    QAction *sales = m_listMenu->addAction(QStringLiteral("Vendas"));
    sales->setObjectName(QStringLiteral("Vendas1"));
    connect(sales, &QAction::triggered, this,
            [this] { guarded(this, [this] { showProductsSold(); }); });
    QAction *reverse = m_listMenu->addAction(QStringLiteral("Estornar Baixa"));
    reverse->setObjectName(QStringLiteral("EstornarBaixa1"));
    connect(reverse, &QAction::triggered, this,
            [this] { guarded(this, [this] { estornarBaixa(); }); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Visibility of "Estornar Baixa" is decided again on every right-click from the row under the
    // cursor: with Pago "S" and a normal user it shows, with Pago "N" or a restricted user it is
    // hidden.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this, reverse](const QPoint &p) {
        // Offered on a settled installment, to users who may edit.
        Dataset *ds = m_data->MyReceber;
        // The active and current-row checks come first, so a closed or empty list never reads the
        // "Pago" field.
        const bool settled = ds->isActive() && ds->currentRow() >= 0 &&
                             ds->field(QStringLiteral("Pago")).asString() == QLatin1String("S");
        reverse->setVisible(!m_restricted && settled);
        m_listMenu->popup(DBGrid1->viewport()->mapToGlobal(p));
    });

    PageControl1->addTab(DBGrid1, QStringLiteral("Listagem"));
    PageControl1->addTab(buildDetailsPage(), QStringLiteral("Dados do Documento"));
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmReceber::pageChanged);
    v->addWidget(PageControl1, 1);
    setCentralWidget(central);

    // Typing into a field starts editing: the tool bars follow.
    connect(m_data->MyReceber, &Dataset::stateChanged, this, [this] {
        if (m_data->MyReceber->isEditing() && !m_editingMode) setEditingMode(true);
    });

    // Creation: the new-row fields hidden, both dates today, the list page.
    DTI->setDate(QDate::currentDate());
    DTF->setDate(QDate::currentDate());
    // Starts on the list with the browse bars (1 and 3) showing and the save/cancel bar hidden.
    selectPage(0);
    setEditingMode(false);
    new EnterAsTab(this);
    edtLocalizar->setFocus();
}

// Removes this window as an application event filter before it goes away.
TfrmReceber::~TfrmReceber() { qApp->removeEventFilter(this); }

// Every button built here is also stored by object name, and the `button(...)` lookups later in
// this file (restrictions, menus, connections) depend on those names.
QPushButton *TfrmReceber::makeButton(QWidget *parent, const QString &name, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    m_buttons.insert(name, b);
    return b;
}

QWidget *TfrmReceber::buildSearchGroup() {
    auto *g = new QGroupBox(QStringLiteral("Digite os Dados"));
    g->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(g);
    edtLocalizar = new QLineEdit(g);
    edtLocalizar->setObjectName(QStringLiteral("edtLocalizar"));
    edtLocalizar->setAccessibleName(QStringLiteral("Digite os Dados"));
    // `textEdited` fires only for operator typing, not `setText`, so this does not recurse; text
    // already in capitals returns at once.
    connect(edtLocalizar, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t == t.toUpper()) return;
        // `setText` moves the cursor to the end, so its position is saved and restored: typing "a"
        // between "AB" and "C" gives "ABAC" with the cursor still after the new "A".
        const int pos = edtLocalizar->cursorPosition();
        edtLocalizar->setText(t.toUpper());
        edtLocalizar->setCursorPosition(pos);
    });
    grid->addWidget(edtLocalizar, 0, 0, 1, 3);
    // The "&" in each caption gives an Alt shortcut: Alt+C for code, Alt+N for name, Alt+O for
    // note.
    auto *bCod = makeButton(g, QStringLiteral("BtnPorCodigo"), QStringLiteral("Por &Codigo"));
    auto *bNome = makeButton(g, QStringLiteral("BtnPorNome"), QStringLiteral("Por &Nome"));
    bNome->setToolTip(QStringLiteral("Localizar Cliente Por Nome"));
    auto *bNota = makeButton(g, QStringLiteral("BtnPorNota"), QStringLiteral("Por Nº N&ota"));
    connect(bCod, &QPushButton::clicked, this,
            [this] { textSearch(ReceberData::TextSearch::Codigo); });
    connect(bNome, &QPushButton::clicked, this,
            [this] { textSearch(ReceberData::TextSearch::Nome); });
    connect(bNota, &QPushButton::clicked, this,
            [this] { textSearch(ReceberData::TextSearch::Nota); });
    grid->addWidget(bCod, 0, 3);
    grid->addWidget(bNome, 0, 4);
    grid->addWidget(bNota, 0, 5);

    // Row 1 holds the start and end dates; the three date-search buttons sit on row 2 under the
    // text-search buttons.
    DTI = labelledDate(g, grid, 1, 0, QStringLiteral("Data Inicial"), QStringLiteral("DTI"));
    DTF = labelledDate(g, grid, 1, 1, QStringLiteral("Data Final"), QStringLiteral("DTF"));
    auto *bEm = makeButton(g, QStringLiteral("BtnPorEmissao"), QStringLiteral("Por D.&Emissão"));
    auto *bVe = makeButton(g, QStringLiteral("BtnPorVencimento"), QStringLiteral("Por Dt.V&enc."));
    bVe->setToolTip(QStringLiteral("Por Data de Vencimento"));
    auto *bQu = makeButton(g, QStringLiteral("BtnPorQuitacao"), QStringLiteral("Por Dt.Quitação"));
    connect(bEm, &QPushButton::clicked, this,
            [this] { dateSearch(ReceberData::DateSearch::Emissao); });
    connect(bVe, &QPushButton::clicked, this,
            [this] { dateSearch(ReceberData::DateSearch::Vencimento); });
    connect(bQu, &QPushButton::clicked, this,
            [this] { dateSearch(ReceberData::DateSearch::Quitacao); });
    grid->addWidget(bEm, 2, 3);
    grid->addWidget(bVe, 2, 4);
    grid->addWidget(bQu, 2, 5);

    auto *letters = new QHBoxLayout;
    letters->setSpacing(1);
    // One button per letter A to Z, named "BtnA" to "BtnZ", each with an Alt shortcut from its "&"
    // caption and each running `letterSearch` with its letter.
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QChar letter = QLatin1Char(c);
        auto *b =
            makeButton(g, QStringLiteral("Btn%1").arg(letter), QStringLiteral("&%1").arg(letter));
        b->setFixedWidth(24);
        // Tab focus only, so clicking a letter does not take the keyboard focus from the search
        // field.
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, [this, letter] { letterSearch(letter); });
        // Alt+C, Alt+N and Alt+O belong to the search buttons; the letter
        // keeps its underline but not the shortcut, so those are not ambiguous.
        if (c == 'C' || c == 'N' || c == 'O') b->setShortcut(QKeySequence());
        letters->addWidget(b);
    }
    grid->addLayout(letters, 3, 0, 1, 6);
    grid->addWidget(note(QStringLiteral("Para Visualizar os Produtos Click com o Botão direito do "
                                        "Mouse, na tela acima"),
                         g),
                    4, 0, 1, 6);
    return g;
}

QWidget *TfrmReceber::buildButtonGroup() {
    auto *g = new QGroupBox;
    g->setObjectName(QStringLiteral("GroupBox2"));
    auto *v = new QVBoxLayout(g);
    auto *notes = new QHBoxLayout;
    notes->addWidget(
        note(QStringLiteral("Para Reimprimir o Recibo, Basta Selecionar \nO Registro e "
                            "Clicar com o Botão Direito do Mouse"),
             g),
        1);
    auto *red = new QLabel(QStringLiteral("Vermelho => Parcela está em Atraso"), g);
    red->setStyleSheet(QStringLiteral("color: rgb(200,0,0); font-weight: bold;"));
    auto *green = new QLabel(QStringLiteral("Verde => Parcela está Quitada"), g);
    green->setStyleSheet(QStringLiteral("color: rgb(0,128,0); font-weight: bold;"));
    auto *legend = new QVBoxLayout;
    legend->addWidget(red);
    legend->addWidget(green);
    notes->addLayout(legend);
    v->addLayout(notes);

    // A bar wraps after `perRow` buttons, so the window fits a 1366 screen.
    auto bar = [&](const char *name, const QList<QPair<QString, QString>> &items, int perRow = 5) {
        auto *w = new QWidget(g);
        w->setObjectName(QString::fromLatin1(name));
        auto *l = new QGridLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        for (int i = 0; i < items.size(); ++i)
            l->addWidget(makeButton(w, items[i].first, items[i].second), i / perRow, i % perRow);
        l->setColumnStretch(perRow, 1);
        v->addWidget(w);
        return w;
    };
    // ToolBar1 and ToolBar3 show while browsing and ToolBar2 while editing; `setEditingMode` is
    // the only code here that swaps them.
    m_bar1 = bar("ToolBar1", {{"BtnIncluir", "Incluir"},
                              {"BtnAlterar", "Alterar"},
                              {"BtnExcluir", "Excluir"},
                              {"BtnRelatorio", "Relatório"},
                              {"BtnFechar", "   Fechar   "}});
    m_bar2 = bar("ToolBar2", {{"BtnSalvar", "Salvar"}, {"BtnCancelar", "  Cancelar  "}});
    m_bar3 = bar("ToolBar3", {{"BtnPrimeiro", "Primeiro"},
                              {"BtnAnterior", "Anterior"},
                              {"BtnProximo", "Próximo"},
                              {"BtnUltimo", "   Último   "},
                              {"BtnCliente", "   Cliente   "},
                              {"BtnBaixarInd", "Baixar Ind."},
                              {"BtnRefinanc", "Refinanc."},
                              {"BtnCancelamento", "Cancelamento"},
                              {"BtnBLCartao", "B.L.Cartão"},
                              {"BtnBLCrediario", "B.L.Crediario"}});
    v->addStretch(1);

    m_reportMenu = new QMenu(this);
    m_reportMenu->setObjectName(QStringLiteral("MenuRelatorio"));
    // The report button opens its menu instead of sending `clicked`, so it has no handler in the
    // `on` list below.
    button(QStringLiteral("BtnRelatorio"))->setMenu(m_reportMenu);
    reports::buildReportMenu(m_reportMenu, this);

    // `fn` is a pointer to a member function of this window, captured by value and called on
    // `this` inside `guarded` when the named button is clicked.
    auto on = [this](const char *name, auto fn) {
        connect(button(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [this, fn] { guarded(this, [this, fn] { (this->*fn)(); }); });
    };
    on("BtnIncluir", &TfrmReceber::incluir);
    on("BtnAlterar", &TfrmReceber::alterar);
    on("BtnExcluir", &TfrmReceber::excluir);
    on("BtnSalvar", &TfrmReceber::salvar);
    on("BtnCancelar", &TfrmReceber::cancelar);
    on("BtnCliente", &TfrmReceber::runClientProgram);
    connect(button(QStringLiteral("BtnFechar")), &QPushButton::clicked, this, &QWidget::close);
    Dataset *ds = m_data->MyReceber;
    // Navigation moves only when the list is open, so the four buttons do nothing before the first
    // search.
    auto nav = [this, ds](const char *name, void (Dataset::*move)()) {
        connect(button(QString::fromLatin1(name)), &QPushButton::clicked, this, [this, ds, move] {
            guarded(this, [ds, move] {
                if (ds->isActive()) (ds->*move)();
            });
        });
    };
    nav("BtnPrimeiro", &Dataset::first);
    nav("BtnAnterior", &Dataset::prior);
    nav("BtnProximo", &Dataset::next);
    nav("BtnUltimo", &Dataset::last);
    // Each dialog lives in its own block, so it is destroyed before `TrimMemory` runs.
    connect(button(QStringLiteral("BtnBaixarInd")), &QPushButton::clicked, this, [this] {
        {
            TFrmBaixa dlg(this);
            dlg.exec();
        }
        TrimMemory();
    });
    connect(button(QStringLiteral("BtnCancelamento")), &QPushButton::clicked, this, [this] {
        {
            TfrmL_Venda2 dlg(this);
            dlg.exec();
        }
        TrimMemory();
    });
    connect(button(QStringLiteral("BtnRefinanc")), &QPushButton::clicked, this, [this] {
        {
            // The refinancing dialog receives the user name that `initialize` stored.
            TFrmTravaDataRefinanciamento dlg(currentUserName(), this);
            dlg.exec();
        }
        TrimMemory();
    });
    connect(button(QStringLiteral("BtnBLCartao")), &QPushButton::clicked, this, [this] {
        {
            Tfrmbaixalote1 dlg(this);
            dlg.exec();
        }
        TrimMemory();
    });
    connect(button(QStringLiteral("BtnBLCrediario")), &QPushButton::clicked, this, [this] {
        {
            TFrmbaixalote2 dlg(this);
            dlg.exec();
        }
        TrimMemory();
    });
    return g;
}

// Builds the details page: a form of editors bound to `MyReceber`, the row's flags and note, and
// the products and cash grids of the current sale.
QWidget *TfrmReceber::buildDetailsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabDados"));
    auto *v = new QVBoxLayout(page);
    auto *form = new QGridLayout;
    v->addLayout(form);
    Dataset *ds = m_data->MyReceber;
    int row = 0, col = 0;
    // `col` counts label/editor pairs, four per row; a pair with a span advances it by that many,
    // and at four or more the next pair starts a new row. The first four fields fill row 0, so
    // "Valor Desconto" opens row 1.
    auto place = [&](QLabel *l, QWidget *w, int span = 1) {
        form->addWidget(l, row, col * 2);
        form->addWidget(w, row, col * 2 + 1, 1, span);
        col += span;
        if (col >= 4) {
            col = 0;
            ++row;
        }
    };
    // Read-only editors are left out of `m_links`, so the restriction rule and `salvar`'s
    // validation only see editors the operator can change; they also lose focus so Enter-as-Tab
    // skips them.
    auto field = [&](const QString &label, const QString &name, const QString &mask = {},
                     bool readOnly = false, bool upper = false, int span = 1) -> QLineEdit * {
        auto *l = new QLabel(label, page);
        auto *e = new QLineEdit(page);
        e->setObjectName(QStringLiteral("edt") + name);
        e->setAccessibleName(label);
        l->setBuddy(e);
        DbLink *link = DbLink::edit(e, ds, name, mask, upper);
        if (readOnly) {
            link->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        } else {
            m_links.append(link);
        }
        if (mask == QLatin1String(kMoney)) e->setAlignment(Qt::AlignRight);
        place(l, e, span);
        return e;
    };

    QLineEdit *controles =
        field(QStringLiteral("Nº da Nota"), QStringLiteral("Controles"), {}, false, true);
    m_edtControles = controles;
    // The "Nº da Nota" label of `Controles` is found at row 0, column 0 of the grid, which holds
    // only because that field is placed first.
    m_lblNota = form->itemAtPosition(0, 0)->widget();
    field(QStringLiteral("Data Emissão"), QStringLiteral("DataEmissao"));
    field(QStringLiteral("Data Vencimento"), QStringLiteral("DataVenc"));
    field(QStringLiteral("T.Parcela"), QStringLiteral("Valor"), kMoney);
    field(QStringLiteral("Valor Desconto"), QStringLiteral("ValorDesconto"), kMoney, true);
    field(QStringLiteral("Data de Quitação"), QStringLiteral("DataQuitacao"));
    field(QStringLiteral("Desconto"), QStringLiteral("Desconto"), kMoney);
    field(QStringLiteral("Valor c/Juros"), QStringLiteral("valorjuros"), kMoney, true);
    field(QStringLiteral("Dias de Atraso"), QStringLiteral("dias"), QStringLiteral("#####"), true);
    field(QStringLiteral("Valor do Juros"), QStringLiteral("JurosD"), kMoney, true);
    field(QStringLiteral("Total Nota"), QStringLiteral("Total"), kMoney);
    field(QStringLiteral("Comissão"), QStringLiteral("Comissao"), kMoney);
    field(QStringLiteral("Nome do Funcionário"), QStringLiteral("NomeFuncionario"), {}, false,
          false, 3);
    field(QStringLiteral("Resumo de Operação"), QStringLiteral("Ro"));
    field(QStringLiteral("Número do Cartão de Crédito"), QStringLiteral("Ncartao"));
    field(QStringLiteral("Condição de Venda"), QStringLiteral("Condicaovenda"));
    field(QStringLiteral("Valor Pago"), QStringLiteral("TotalPg"), kMoney);

    {
        auto *l = new QLabel(QStringLiteral("Descrição da Parcela"), page);
        auto *c = new QComboBox(page);
        c->setObjectName(QStringLiteral("cboDescricaoparcela"));
        c->setAccessibleName(l->text());
        l->setBuddy(c);
        // Shows the plan's "Descparcela" text while storing its "CodigoParcela" in the installment
        // row.
        m_links.append(DbLink::lookup(c, ds, QStringLiteral("CodigoParcela"), m_data->MyParcela,
                                      QStringLiteral("CodigoParcela"),
                                      QStringLiteral("Descparcela")));
        place(l, c, 2);
    }
    {
        auto *l = new QLabel(QStringLiteral("Controle"), page);
        auto *val = new QLabel(page);
        val->setObjectName(QStringLiteral("lblControles"));
        val->setFrameShape(QFrame::StyledPanel);
        // A display-only label link, not kept in `m_links`, so neither the restriction rule nor
        // validation touches it.
        DbLink::label(val, ds, QStringLiteral("Controles"));
        m_lblControle = l;
        m_valControle = val;
        place(l, val);
    }
    {
        auto *l = new QLabel(QStringLiteral("Código"), page);
        auto *w = new QWidget(page);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto *e = new QLineEdit(w);
        e->setObjectName(QStringLiteral("edtCodigoCliente"));
        e->setAccessibleName(l->text());
        l->setBuddy(e);
        m_links.append(
            DbLink::edit(e, ds, QStringLiteral("CodigoCliente"), QStringLiteral("#####")));
        auto *b = makeButton(w, QStringLiteral("BtnLocalizarCliente"), QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Localizar Cliente"));
        b->setFixedWidth(28);
        // The "..." button opens the client lookup dialog on the current installment.
        connect(b, &QPushButton::clicked, this,
                [this] { guarded(this, [this] { openClientLookup(); }); });
        h->addWidget(e);
        h->addWidget(b);
        place(l, w);
    }
    field(QStringLiteral("Nome do Cliente"), QStringLiteral("Nome"), {}, false, false, 3);
    field(QStringLiteral("Tipo de Pagamento"), QStringLiteral("tipopagamento"));
    field(QStringLiteral("Observação"), QStringLiteral("obssaida"), {}, false, false, 2);
    field(QStringLiteral("Dt.Neg.(SPC)"), QStringLiteral("dInativotLan"));
    field(QStringLiteral("Data 1ª Carta"), QStringLiteral("Data1carta"));
    field(QStringLiteral("Data 2ª Carta"), QStringLiteral("Data2carta"));

    // New-row fields, shown only once "Incluir" has been used.
    m_newNota = field(QStringLiteral("Nº da Nota"), QStringLiteral("CodigoNota"));
    // Renamed after `field` so the object names stay unique: "Total Nota" above already produced
    // "edtTotal" for the same "Total" field.
    m_newNota->setObjectName(QStringLiteral("edtCodigoNota"));
    m_newTotal = field(QStringLiteral("Total da Nota"), QStringLiteral("Total"), kMoney);
    m_newTotal->setObjectName(QStringLiteral("edtTotalNota"));
    // `field` returns only the editor, so the two new-row labels are found through their buddies;
    // each label is checked against both editors.
    for (QLabel *l : page->findChildren<QLabel *>()) {
        if (l->buddy() == m_newTotal) m_lblTotalNova = l;
        if (l->buddy() == m_newNota) m_lblNotaNova = l;
    }
    // These stay hidden until `incluir` calls `showNewRowFields`; the null checks cover a label
    // that was not found.
    for (QWidget *w : {m_newNota, m_newTotal, m_lblNotaNova, m_lblTotalNova})
        if (w) w->hide();

    auto *marks = new QHBoxLayout;
    auto *imp = new QGroupBox(QStringLiteral("Imprime Inativação"), page);
    auto *il = new QHBoxLayout(imp);
    auto *sim = new QRadioButton(QStringLiteral("Sim"), imp);
    auto *nao = new QRadioButton(QStringLiteral("Não"), imp);
    sim->setObjectName(QStringLiteral("rbImprimeSim"));
    nao->setObjectName(QStringLiteral("rbImprimeNao"));
    il->addWidget(sim);
    il->addWidget(nao);
    auto *grp = new QButtonGroup(imp);
    // Ids 0 and 1 are given in the same order as the values "S" and "N" passed to the radio link
    // below.
    grp->addButton(sim, 0);
    grp->addButton(nao, 1);
    m_links.append(DbLink::radio(grp, ds, QStringLiteral("Impinvativo"),
                                 {QStringLiteral("S"), QStringLiteral("N")}));
    marks->addWidget(imp);
    // Each check box stores its own pair of values: the two letter flags store 1 or 0, the
    // inactivation flag stores the text "True" or "False".
    auto check = [&](const QString &text, const QString &name, const QVariant &on,
                     const QVariant &off) {
        auto *c = new QCheckBox(text, page);
        c->setObjectName(QStringLiteral("chk") + name);
        m_links.append(DbLink::check(c, ds, name, on, off));
        marks->addWidget(c);
    };
    check(QStringLiteral("Carta 1ª de Cobrança"), QStringLiteral("Carta01"), 1, 0);
    check(QStringLiteral("Carta 2ª de Cobrança"), QStringLiteral("Carta02"), 1, 0);
    check(QStringLiteral("Inativação"), QStringLiteral("iCodTitulotlan"), QStringLiteral("True"),
          QStringLiteral("False"));
    marks->addStretch(1);
    v->addLayout(marks);

    auto *obs = new QPlainTextEdit(page);
    obs->setObjectName(QStringLiteral("memoObs"));
    obs->setAccessibleName(QStringLiteral("Observação da parcela"));
    obs->setMaximumHeight(60);
    m_links.append(DbLink::memo(obs, ds, QStringLiteral("Obs")));
    v->addWidget(obs);

    auto *lower = new QHBoxLayout;
    gridProdutos = new DbGrid(page);
    gridProdutos->setObjectName(QStringLiteral("gridProdutos"));
    // Products of the current sale; the read-only note beside it follows the selected product row.
    gridProdutos->setDataset(
        m_data->MyAxVendas,
        {{QStringLiteral("Nº Nota"), QStringLiteral("Codigonota"), QStringLiteral("#####"), 60},
         {QStringLiteral("Código"), QStringLiteral("Codigoproduto"), QStringLiteral("#####"), 60},
         {QStringLiteral("Descrição do Produto"), QStringLiteral("Produto"), {}, 220},
         {QStringLiteral("Quant."), QStringLiteral("Qt"), kMoney, 60},
         {QStringLiteral("Preço"), QStringLiteral("Preco"), kMoney, 60},
         {QStringLiteral("Total R$"), QStringLiteral("total"), kMoney, 80}});
    auto *prodObs = new QPlainTextEdit(page);
    prodObs->setObjectName(QStringLiteral("memoObsProduto"));
    prodObs->setAccessibleName(QStringLiteral("Observação do produto"));
    // Read-only and kept out of `m_links`, so the restriction rule has nothing to change on it.
    DbLink::memo(prodObs, m_data->MyAxVendas, QStringLiteral("obs"))->setReadOnly(true);
    gridCaixa = new DbGrid(page);
    gridCaixa->setObjectName(QStringLiteral("gridCaixa"));
    // Cash rows of the current sale, filled by `ReceberData` together with the products.
    gridCaixa->setDataset(m_data->MyCaixa,
                          {{QStringLiteral("Código"), QStringLiteral("CodigoNota"), {}, 60},
                           {QStringLiteral("Código Cliente"), QStringLiteral("CodigoCliente"),
                            QStringLiteral("#####"), 80},
                           {QStringLiteral("Nome"), QStringLiteral("Descricao"), {}, 180},
                           {QStringLiteral("Data"), QStringLiteral("Data"), {}, 80},
                           {QStringLiteral("Condição"), QStringLiteral("Condicao"), {}, 80},
                           {QStringLiteral("Credito R$"), QStringLiteral("Credito"), kMoney, 80}});
    // The names give way first, so the figures show without scrolling.
    gridProdutos->setFillColumn(2, 40);
    gridCaixa->setFillColumn(2, 40);
    lower->addWidget(gridProdutos, 3);
    lower->addWidget(prodObs, 1);
    lower->addWidget(gridCaixa, 3);
    v->addLayout(lower, 1);
    return page;
}

// Static, so the title can be built without a window. With shop "MATRIZ", user "CAIXA1" and host
// "srv" it ends "- Loja : MATRIZ -  Usuario : CAIXA1 - srv" after the fixed prefix.
QString TfrmReceber::titleFor(const QString &shopName, const QString &user, const QString &host) {
    return QStringLiteral("Atualizado 04-02-2025 / 19:30  - Loja : ") + shopName +
           QStringLiteral(" -  Usuario : ") + user + QStringLiteral(" - ") + host;
}

// Stores the user name in the shared `currentUserName()` first, since `applyRestrictedRule`,
// dialogs and reversals read it. An empty name shows the startup error and returns false, leaving
// the caller to stop.
bool TfrmReceber::initialize(const QString &userName) {
    currentUserName() = userName;
    if (userName.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Erro de Inicialização"),
                        QStringLiteral("Este sistema só pode ser executado através dos "
                                       "aplicativos da TELVO SISTEMAS."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("StartupError"));
        box.exec();
        return false;
    }
    applyRestrictedRule();
    QString shop;
    TDM *dm = DM();
    // Without a connection the title goes without the shop's name; the
    // connection error was already shown once.
    if (dm && dm->MyConnection1->isConnected()) guarded(this, [&] { shop = dm->companyName(); });
    setWindowTitle(titleFor(shop, userName, dm ? dm->MyConnection1->host() : QString()));
    return true;
}

// A user is restricted only when the setting is non-empty and equals the user name exactly
// (case-sensitive): setting "CONSULTA" restricts user "CONSULTA" but not "consulta", and an empty
// setting restricts nobody.
void TfrmReceber::applyRestrictedRule() {
    const QString restricted = settings().naoHabilitado01;
    m_restricted = !restricted.isEmpty() && currentUserName() == restricted;
    if (!m_restricted) return;
    // A browse-only user settles nothing either, and no path may start an
    // edit: a new row, the client lookup.
    for (const char *name : {"BtnExcluir", "BtnAlterar", "BtnSalvar", "BtnCancelar",
                             "BtnBaixarInd", "BtnIncluir", "BtnLocalizarCliente",
                             "BtnCancelamento", "BtnBLCartao", "BtnBLCrediario"})
        button(QString::fromLatin1(name))->setEnabled(false);
    // Nor refinances.
    button(QStringLiteral("BtnRefinanc"))->setEnabled(false);
    // A browse-only user cannot save, so typing must not start an edit.
    for (DbLink *l : m_links) l->setReadOnly(true);
    // With the grid read-only as well, no widget on either page can put `MyReceber` into editing
    // for this user.
    DBGrid1->setEditable(false);
}

// Besides swapping the bars, the flag tells `showEvent` whether to move the focus and tells the
// `stateChanged` handler that editing mode is already on.
void TfrmReceber::setEditingMode(bool on) {
    m_editingMode = on;
    m_bar1->setVisible(!on);
    m_bar3->setVisible(!on);
    m_bar2->setVisible(on);
}

// `setCurrentIndex` emits `currentChanged` synchronously, so `pageChanged` runs while the flag is
// still set and ignores the switch.
void TfrmReceber::selectPage(int index) {
    m_programPage = true;
    PageControl1->setCurrentIndex(index);
    m_programPage = false;
}

// Only an operator's own switch to the details page by a restricted user reaches the body: the
// editing buttons are disabled again and the list page comes back, so that user sees the details
// only by double-clicking a row.
void TfrmReceber::pageChanged(int index) {
    if (m_programPage || !m_restricted || index != 1) return;
    for (const char *name : {"BtnExcluir", "BtnAlterar", "BtnSalvar", "BtnCancelar"})
        button(QString::fromLatin1(name))->setEnabled(false);
    selectPage(0);
}

// Returns true when the caller may go on. Yes saves and goes on only if the row left editing, No
// cancels the edit, and Cancel or Escape keeps the operator in the edit by returning false.
bool TfrmReceber::resolvePendingEdit() {
    Dataset *ds = m_data->MyReceber;
    if (!ds->isEditing()) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Atenção"),
                    QStringLiteral("Deseja salvar as alterações?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
        case QMessageBox::Yes:
            salvar();
            return !ds->isEditing();  // a refused save keeps the operator here
        case QMessageBox::No:
            cancelar();
            return true;
        default:
            return false;
    }
}

// Hides the banner and turns auto-refresh back on for the list, products and cash datasets where
// it is off. The `m_closing` check keeps a reconnection or open during close from restarting what
// `closeEvent` stopped.
void TfrmReceber::setListLive() {
    m_lblSemAtualizacao->hide();
    for (Dataset *ds : {m_data->MyReceber, m_data->MyAxVendas, m_data->MyCaixa})
        if (!ds->autoRefresh() && !m_closing) ds->setAutoRefresh(true, 1);
}

// Goes to the list page before checking the text, so the blank-field warning shows over the list.
// A letter search falls into the last branch and would get the name message, but `letterSearch`
// always supplies a letter.
void TfrmReceber::textSearch(ReceberData::TextSearch kind) {
    if (!resolvePendingEdit()) return;
    selectPage(0);
    if (edtLocalizar->text().isEmpty()) {
        const char *msg = kind == ReceberData::TextSearch::Codigo
                              ? "Codigo do Cliente em Branco !!!"
                          : kind == ReceberData::TextSearch::Nota ? "Nº da Nota em Branco !!!"
                                                                  : "Nome do Cliente em Branco !!!";
        QMessageBox::warning(this, QStringLiteral("Atenção"), QString::fromUtf8(msg));
        edtLocalizar->setFocus();
        return;
    }
    guarded(this, [&] { m_data->searchText(kind, edtLocalizar->text()); });
}

// The pending edit is resolved before the search text is replaced; the second check inside
// `textSearch` then passes at once, since the row is no longer editing.
void TfrmReceber::letterSearch(QChar letter) {
    if (!resolvePendingEdit()) return;
    edtLocalizar->setText(QString(letter));
    textSearch(ReceberData::TextSearch::Letra);
}

// Passes both dates as shown in the two date editors; unlike the text searches, it leaves the
// current page unchanged.
void TfrmReceber::dateSearch(ReceberData::DateSearch kind) {
    if (!resolvePendingEdit()) return;
    guarded(this, [&] { m_data->searchDates(kind, DTI->date(), DTF->date()); });
}

// Shows the new-row note and total editors and disables the existing note/control widgets, so a
// new installment gets its note through `CodigoNota` only.
void TfrmReceber::showNewRowFields() {
    for (QWidget *w : {m_newNota, m_newTotal, m_lblNotaNova, m_lblTotalNova})
        if (w) w->show();
    for (QWidget *w : {m_lblNota, m_edtControles, m_lblControle, m_valControle})
        if (w) w->setEnabled(false);
}

// The row is appended first; if that throws, the bars, page and new-row fields stay as they were
// and the error goes on to `guarded`.
void TfrmReceber::incluir() {
    m_data->appendInstallment();
    setEditingMode(true);
    selectPage(1);
    showNewRowFields();
}

// Without an open list and a current row there is nothing to edit, and a warning is shown instead
// of appending.
void TfrmReceber::alterar() {
    if (!m_data->MyReceber->isActive() || m_data->MyReceber->currentRow() < 0) {
        // "Alterar" never starts a new row.
        QMessageBox::warning(this, QStringLiteral("Atenção"),
                             QStringLiteral("Nenhuma parcela selecionada para alterar."));
        return;
    }
    if (m_data->MyReceber->isActive()) {
        try {
            m_data->MyReceber->edit();
        } catch (...) {
            setEditingMode(true);
            throw;
        }
    }
    setEditingMode(true);
}

// Asks with No as the default, so Enter alone never deletes; with a closed list it returns without
// asking.
void TfrmReceber::excluir() {
    if (!m_data->MyReceber->isActive()) return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Exclusão"),
                    QStringLiteral("Deseja excluir ?"), QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;
    m_data->MyReceber->remove();
}

// Every editable link is validated before posting: the first invalid one names its label, gets the
// focus, and nothing is posted.
void TfrmReceber::salvar() {
    Dataset *ds = m_data->MyReceber;
    for (DbLink *l : m_links)
        if (!l->isValid()) {
            QMessageBox::warning(this, QStringLiteral("Atenção"),
                                 QStringLiteral("Valor inválido no campo \"%1\". Corrija-o antes "
                                                "de salvar.")
                                     .arg(l->label()));
            if (l->widget()) l->widget()->setFocus();
            return;
        }
    try {
        if (ds->isEditing()) ds->post();  // on error the row stays in editing
    } catch (const RowGoneError &) {
        // Nothing left to save it to: the edit ends, and the next refresh
        // takes the row off the list.
        ds->cancel();
        setEditingMode(false);
        selectPage(0);
        QMessageBox::warning(
            this, QStringLiteral("Atenção"),
            QStringLiteral("A parcela foi excluída em outra estação. A alteração não foi gravada."));
        return;
    }
    // A successful post, or no pending edit, returns to browsing on the list page.
    setEditingMode(false);
    selectPage(0);
}

// Safe to call when nothing is being edited: it only resets the bars and the page.
void TfrmReceber::cancelar() {
    Dataset *ds = m_data->MyReceber;
    if (ds->isEditing()) ds->cancel();
    setEditingMode(false);
    selectPage(0);
}

// The client program is looked for in the same directory as this program's executable.
QString TfrmReceber::clientProgramPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CadastroCliente");
}

// Starts the client program with "ContasReceber" and the user name, in its own directory, then
// waits until it ends while keeping this window responsive. A missing or non-executable file shows
// an error; a failed start or a non-positive pid returns at once.
void TfrmReceber::runClientProgram() {
    const QString path = clientProgramPath();
    if (!QFileInfo(path).isExecutable()) {
        QMessageBox::critical(
            this, QStringLiteral("ERRO"),
            QStringLiteral("Cadastro de Cliente") + QStringLiteral(" não instalado"));
        return;
    }
    qint64 pid = 0;
    // Started on its own, so it keeps running should this program end first.
    if (!QProcess::startDetached(path, {QStringLiteral("ContasReceber"), currentUserName()},
                                 QFileInfo(path).absolutePath(), &pid) ||
        pid <= 0)
        return;
    // Signal 0 only tests whether the process still exists. Each turn handles events for up to 100
    // ms and then sleeps 100 ms; closing the window or the application also ends the wait.
    while (::kill(pid_t(pid), 0) == 0 && !m_closing && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
    }
}

// The dialog works on `MyReceber`, using the data module's connection when there is one and the
// list's own connection otherwise.
void TfrmReceber::openClientLookup() {
    TDM *dm = DM();
    TFrmL_ClienteReceber dlg(m_data->MyReceber,
                             dm ? dm->MyConnection1 : m_data->MyReceber->connection(), this);
    dlg.exec();
}

void TfrmReceber::showProductsSold() {
    Dataset *ds = m_data->MyReceber;
    // Total of the current installment's note, or 0 when the list is closed or empty; the dialog
    // shows the products already loaded in `MyAxVendas`.
    const double total =
        ds->isActive() && ds->currentRow() >= 0 ? ds->field(QStringLiteral("Total")).asFloat() : 0;
    {
        TFrmvendas dlg(m_data->MyAxVendas, total, this);
        dlg.exec();
    }
    TrimMemory();
}

// Checks run in order, each returning on failure: a normal user with a current row, a resolved
// pending edit, a settled row ("Pago" = "S"), a non-blank reason, and a Yes on a confirmation
// whose default is No.
void TfrmReceber::estornarBaixa() {
    Dataset *ds = m_data->MyReceber;
    if (m_restricted || !ds->isActive() || ds->currentRow() < 0) return;
    if (!resolvePendingEdit()) return;
    if (ds->field(QStringLiteral("Pago")).asString() != QLatin1String("S")) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), settlement::notSettledMessage());
        return;
    }
    const qint64 controle = ds->field(QStringLiteral("Controle")).asInteger();
    QString label = ds->field(QStringLiteral("Controles")).asString();
    // The label names the installment in the confirmation: with "Controles" empty and "Controle"
    // 4521 the question reads "parcela 4521".
    if (label.isEmpty()) label = QString::number(controle);
    bool ok = false;
    const QString reason = QInputDialog::getText(this, QStringLiteral("Estornar Baixa"),
                                                 QStringLiteral("Motivo do estorno:"),
                                                 QLineEdit::Normal, {}, &ok);
    // Cancelling the reason dialog leaves silently; a reason of only spaces is rejected with a
    // warning below.
    if (!ok) return;
    if (reason.trimmed().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), settlement::emptyReasonMessage());
        return;
    }
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Atenção"),
                        QStringLiteral("Confirma o estorno da baixa da parcela %1?").arg(label),
                        QMessageBox::Yes | QMessageBox::No, this);
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() != QMessageBox::Yes) return;

    settlement::Reversal rv;
    rv.controle = controle;
    rv.reason = reason;
    // The day limit comes from the `diasEstorno` setting and is checked inside
    // `settlement::reverse`, which may refuse.
    rv.maxDays = settings().diasEstorno;
    // What the operator saw: a row changed since is left alone.
    rv.seenAuthentication = ds->field(QStringLiteral("numeroautenticacao")).asString();
    rv.seenHorafim = ds->field(QStringLiteral("horafim")).asString();
    settlement::Context ctx;
    ctx.user = currentUserName();
    ctx.computer = QSysInfo::machineHostName();
    // Without a data module the branch and shift fields keep their defaults.
    if (TDM *dm = DM()) {
        ctx.branchCode = dm->currentBranchCode();
        ctx.branchName = dm->currentBranchName();
        ctx.shift = dm->currentShift();
    }
    ctx.jurosDia = settings().jurosDia;
    ctx.timeText = CurrentTimeText();
    settlement::ReversalResult done;
    try {
        done = settlement::reverse(*ds->connection(), rv, ctx);
    } catch (const settlement::Refused &e) {
        QMessageBox::warning(this, QStringLiteral("Atenção"), e.message());
        // The list is refreshed after a refusal too, so it shows the row as it now stands in the
        // database.
        ds->refresh();
        return;
    }
    ds->refresh();
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Atenção"),
                    QStringLiteral("Estorno gravado. Deseja imprimir o Comprovante de Estorno?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() == QMessageBox::Yes)
        reports::printReversalReceipt(this, QString::number(done.logContador));
}

// Reprints by the row's "Controles" text; with no open list or no current row it does nothing.
void TfrmReceber::reprintReceipt() {
    Dataset *ds = m_data->MyReceber;
    if (!ds->isActive() || ds->currentRow() < 0) return;
    reports::reprintReceipt(this, ds->field(QStringLiteral("Controles")).asString());
}

// Prints the payment booklet of the current row's whole note, found by its "CodigoNota".
void TfrmReceber::printCarne() {
    Dataset *ds = m_data->MyReceber;
    if (!ds->isActive() || ds->currentRow() < 0) return;
    reports::printCarneOfNote(this, ds->field(QStringLiteral("CodigoNota")).asString());
}

// While editing, the focus stays in the details field where it was; otherwise it returns to the
// search field.
void TfrmReceber::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    if (!m_editingMode) edtLocalizar->setFocus();
}

// `m_closing` is set first, so `runClientProgram`'s wait loop and `setListLive` stop acting during
// the close. A pending edit is cancelled without asking, auto-refresh stops on all three datasets,
// the data module's shared resources are closed, and the close is always accepted.
void TfrmReceber::closeEvent(QCloseEvent *e) {
    m_closing = true;
    if (m_data->MyReceber->isEditing()) m_data->MyReceber->cancel();
    for (Dataset *d : {m_data->MyReceber, m_data->MyAxVendas, m_data->MyCaixa})
        d->setAutoRefresh(false);
    if (TDM *dm = DM()) dm->closeShared();
    e->accept();
}

}  // namespace cr
