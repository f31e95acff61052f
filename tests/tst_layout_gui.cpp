// The windows on the shops' most common screen, 1366×768 (the offscreen
// platform is given that screen by the suite's environment), filled with the
// longest values their columns hold: a 50-character name and 1.234.567,89.
// Every figure and date shows whole, maximised and at the default size.
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest>

#include "core/settings.h"
#include "data/tdm.h"
#include "receivables/ui/tfrmreceber.h"
#include "refinancing/ui/tfrmfinanciamento.h"
#include "refinancing/ui/tfrmvisualizarparcelasfinanciadas.h"
#include "reports/ui/summarywindows.h"
#include "sales/ui/tfrml_venda2.h"
#include "settlement/ui/tfrmbaixa.h"
#include "settlement/ui/tfrmbaixalote1.h"
#include "settlement/ui/tfrmbaixalote2.h"
#include "settlement/ui/tfrmformapag.h"
#include "tests/support/boxes.h"
#include "tests/support/testdb.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"
#include "widgets/tfrmgeral.h"
#include "widgets/tfrml_clientereceber.h"

using namespace cr;

namespace {

// 50 characters, the width of the name columns.
const QString kName = QStringLiteral("MARIA APARECIDA DOS SANTOS WANDERLEY MONTENEGRO FI");
// Also 50 characters long, filling the product name columns.
const QString kProduct = QStringLiteral("CONJUNTO DE PANELAS ANTIADERENTES COM TAMPA DE VID");

// Collects every layout problem found during one test function. init clears it, and each test
// asserts it is empty at the end, so all problems are listed together instead of stopping at the
// first.
QStringList problems;

void note(const QString &what) { problems << what; }

// The pixels a cell's text has: the item margins either side, the grid line.
int cellRoom(const QTableView *g, int col) {
    // Takes the focus-frame margin plus one off each side and one pixel for the grid line. For
    // example, a 100 px column with a margin metric of 2 leaves 100 − 1 − 2×3 = 93 px.
    const int m = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    return g->columnWidth(col) - 1 - 2 * m;
}

// Only numeric and date columns count, and an unknown field returns false. Names may be cut, since
// they get a tooltip (see cutNameHasItsTooltip), but figures may not.
bool isFigureColumn(const Dataset *ds, const QString &field) {
    const int f = ds->fieldIndex(field);
    if (f < 0) return false;
    const ColType t = ds->fieldType(f);
    return t == ColType::Double || t == ColType::Int || t == ColType::Date ||
           t == ColType::DateTime;
}

// Every figure and date of every row fits its column.
void checkGrid(const QString &where, DbGrid *g) {
    // Hidden grids and grids with no dataset model are skipped.
    if (!g->isVisible() || !g->datasetModel()) return;
    Dataset *ds = g->dataset();
    const QFontMetrics fm(g->font());
    const auto &cols = g->datasetModel()->columnsDef();
    for (int c = 0; c < cols.size(); ++c) {
        if (g->isColumnHidden(c) || !isFigureColumn(ds, cols[c].field)) continue;
        // Every dataset row is measured, not only the visible ones, using the grid's font and the
        // model's display text.
        for (int r = 0; r < ds->rowCount(); ++r) {
            const QString text = g->datasetModel()->displayText(r, c);
            if (fm.horizontalAdvance(text) > cellRoom(g, c))
                note(QStringLiteral("%1 %2 \"%3\": \"%4\" in %5 px")
                         .arg(where, g->objectName(), cols[c].title, text)
                         .arg(g->columnWidth(c)));
        }
    }
}

// The pixels a line edit has for its text.
int editRoom(const QLineEdit *e) {
    // Rebuilds the frame option from the widget, so the style returns the same contents rect it
    // would use when painting the real edit.
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins tm = e->textMargins();
    // Subtracts a fixed 2 px on each side, then any text margins set on the edit.
    return r.width() - 2 * 2 - tm.left() - tm.right();
}

// Matches a run that starts and ends with a digit and has only digits, dots, commas or slashes
// between, such as 1.234.567,89 or 28/12/2026. A lone digit does not match.
const QRegularExpression kFigure(QStringLiteral("\\d[\\d.,/]*\\d"));

// Every visible field and label showing a figure is wide enough for it and
// inside the window.
void checkFields(const QString &where, QWidget *w) {
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        // Only visible edits whose text holds a figure are checked, but the whole text is
        // measured.
        if (!e->isVisible() || !kFigure.match(e->text()).hasMatch()) continue;
        if (e->fontMetrics().horizontalAdvance(e->text()) > editRoom(e))
            note(QStringLiteral("%1 %2: \"%3\" in %4 px")
                     .arg(where, e->objectName(), e->text())
                     .arg(e->width()));
    }
    for (QLabel *l : w->findChildren<QLabel *>()) {
        // Word-wrapped labels are skipped because they may break across lines. Any other label
        // needs both the width and a place wholly inside the window.
        if (!l->isVisible() || l->wordWrap() || !kFigure.match(l->text()).hasMatch()) continue;
        const int need = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin();
        const QRect inWindow(l->mapTo(w, QPoint(0, 0)), l->size());
        if (l->contentsRect().width() < need || !w->rect().contains(inWindow))
            note(QStringLiteral("%1 label \"%2\" in %3 px").arg(where, l->text()).arg(l->width()));
    }
}

void checkWindow(const QString &where, QWidget *w) {
    // The frame, not only the client area, must fit within the available geometry.
    const QRect screen = w->screen()->availableGeometry();
    if (!screen.contains(w->frameGeometry()))
        note(QStringLiteral("%1 leaves the screen: %2,%3 %4x%5")
                 .arg(where)
                 .arg(w->frameGeometry().x())
                 .arg(w->frameGeometry().y())
                 .arg(w->frameGeometry().width())
                 .arg(w->frameGeometry().height()));
    for (DbGrid *g : w->findChildren<DbGrid *>()) checkGrid(where, g);
    checkFields(where, w);
}

// A picture of the window for a person to look at, when asked for.
void shot(QWidget *w, const QString &name) {
    // Runs only when CR_LAYOUT_SHOTS names a folder. The folder is created when missing and
    // receives name.png.
    const QString dir = qEnvironmentVariable("CR_LAYOUT_SHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Shows the window maximised or at its own size and waits for the layout.
void present(QWidget *w, bool maximised) {
    if (maximised)
        w->showMaximized();
    else
        w->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QSize want = w->screen()->availableGeometry().size();
    // Either measure equalling the available size counts as maximised, and QTRY waits for it.
    // processEvents then lets layouts that depend on the new size settle.
    if (maximised) QTRY_VERIFY(w->frameGeometry().size() == want || w->size() == want);
    QApplication::processEvents();
}

// The first row's name shows whole.
void nameWhole(const QString &where, DbGrid *g, int col) {
    // cutText is empty when the cell shows in full and otherwise returns the full text
    // (cutNameHasItsTooltip compares it with kName), so any non-empty result is a problem.
    const QString cut = g->cutText(g->model()->index(0, col));
    if (!cut.isEmpty()) note(where + QStringLiteral(": name cut: ") + cut);
}

// Returns the first row whose field equals v when compared as text, or -1 when none does.
int currentRowOf(Dataset *ds, const QString &field, const QVariant &v) {
    for (int r = 0; r < ds->rowCount(); ++r)
        if (ds->value(r, field).toString() == v.toString()) return r;
    return -1;
}

}  // namespace

// Each test opens one window over the fixture rows, fills it with the widest values, then lets
// checkWindow collect problems before asserting none.
class TstLayoutGui : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // dm and geral live for the whole run. geral is the period dialog that askPeriod shows, so
    // periodDialog and chart reach into it.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmGeral> geral;
    // Recreated for each test. cleanup prints any message boxes it caught as a warning without
    // failing the test.
    std::unique_ptr<crtest::BoxRecorder> boxes;

    // Empties every table the tests touch, then inserts one client with two open installments
    // (Controle 1 and 2) and one paid one (Controle 3), plus one sale with one item and one cash
    // entry. All of them carry 1.234.567,89 and the 50-character names. init reruns this before
    // each test, so rows changed by cardBatch, refinancedViewer or chart never reach the next
    // test.
    void fixture() {
        for (const char *t :
             {"receber", "itenssaida", "saida", "caixa", "cliente", "produto", "parcela"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        db->exec(
            QStringLiteral(
                "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
                "DataEmissao, DataVenc, DataQuitacao, Valor, Total, TotalPg, valororiginal, "
                "CodigoParcela, NFCancelada, Condicao, tipopagamento) VALUES "
                "(1,'9999999','9999999/12',99999,'%1','2026-12-28','2026-11-28',NULL,"
                "1234567.89,1234567.89,NULL,1234567.89,1,'N','CREDIARIO 12X',NULL),"
                "(2,'9999999','9999999/11',99999,'%1','2026-12-28','2027-12-28',NULL,"
                "1234567.89,1234567.89,NULL,1234567.89,1,'N','CREDIARIO 12X',NULL),"
                "(3,'9999998','9999998/1',99999,'%1','2026-12-28','2026-10-28','2026-12-28',"
                "1234567.89,1234567.89,1234567.89,1234567.89,1,'N','CREDIARIO 12X','DINHEIRO')")
                .arg(kName));
        db->exec(QStringLiteral("INSERT INTO itenssaida (Codigonota, Codigocliente, Codigoproduto, "
                                "Produto, Preco, Qt, CodigoFuncionario, Data) VALUES "
                                "(9999999,99999,999999,'%1',1234567.89,1,999,'2026-12-28')")
                     .arg(kProduct));
        db->exec(QStringLiteral("INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, "
                                "Total, Parcela, Condicao, NFCancelada, tipopagamento) VALUES "
                                "(9999999,99999,'%1','2026-12-28',1234567.89,1234567.89,"
                                "'CREDIARIO 12X','N','CREDIARIO')")
                     .arg(kName));
        db->exec(QStringLiteral("INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, "
                                "Condicao, Credito) VALUES ('9999999',99999,'%1','2026-12-28',"
                                "'DINHEIRO',1234567.89)")
                     .arg(kName));
        db->exec(QStringLiteral("INSERT INTO cliente (Codigocliente, Nome) VALUES (99999,'%1')")
                     .arg(kName));
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Aplicacao) VALUES "
            "(1,'CREDIARIO 12X','CREDIARIO')");
    }

    // Checked in both states the operator sees.
    void bothSizes_data() {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("maximised") << true;
        QTest::newRow("default size") << false;
    }

    // Gives the suffix used in problem texts and screenshot names.
    static QString state(bool maximised) {
        return maximised ? QStringLiteral("max") : QStringLiteral("normal");
    }

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        // The checks are only meaningful on the 1366×768 screen, so the run stops here on any
        // other size.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
        db = std::make_unique<crtest::TestDb>("layout_gui");
        // Fresh default settings with 0.33% daily interest and user MARIA are in place before the
        // data module starts.
        settings() = Settings();
        settings().jurosDia = 0.33;
        currentUserName() = "MARIA";
        dm = db->startDataModule();
        geral = std::make_unique<TfrmGeral>();
    }
    void init() {
        fixture();
        problems.clear();
        boxes = std::make_unique<crtest::BoxRecorder>();
    }
    void cleanup() {
        if (!boxes->texts.isEmpty()) qWarning() << "boxes:" << boxes->texts;
        boxes.reset();
    }
    void cleanupTestCase() {
        geral.reset();
        setDM(nullptr);
    }

    void storeCreditBatch_data() { bothSizes_data(); }
    // Searching MARIA must list the two open installments. Controle 1 is marked with Insert, and
    // the value fields and the selection label must then show the whole 1.234.567,89 before the
    // window is measured.
    void storeCreditBatch() {
        QFETCH(bool, maximised);
        TFrmbaixalote2 w;
        present(&w, maximised);
        w.edtLocalizar->setText("MARIA");
        w.SpeedButton2->click();
        QCOMPARE(w.MyReceber->rowCount(), 2);
        w.MyReceber->setCurrentRow(currentRowOf(w.MyReceber, "Controle", 1));
        QTest::keyClick(w.DBGrid1, Qt::Key_Insert);
        w.BitBtn3->click();
        w.DTPagamento->setText("28/12/2026");
        QApplication::processEvents();
        QCOMPARE(w.edtValorSJuros->text(), QString("1.234.567,89"));
        QCOMPARE(w.edtValorReceber->text(), QString("1.234.567,89"));
        QCOMPARE(w.lblSelecionados->text(), QString("R$ 1.234.567,89"));
        checkWindow("lote2 " + state(maximised), &w);
        nameWhole("lote2", w.DBGrid1, 1);
        shot(&w, "lote2-" + state(maximised));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        w.BitBtn2->click();
    }

    void mainWindow_data() { bothSizes_data(); }
    // Selecting Controle 1 after the name search must load its one product and one cash entry.
    // Column 4 is first confirmed to be Preço by its header, and only then is its figure checked.
    void mainWindow() {
        QFETCH(bool, maximised);
        TfrmReceber w;
        QVERIFY(w.initialize("MARIA"));
        present(&w, maximised);
        w.edtLocalizar->setText("MARIA");
        w.button("BtnPorNome")->click();
        Dataset *ds = w.data()->MyReceber;
        QTRY_VERIFY(ds->rowCount() >= 2);
        ds->setCurrentRow(currentRowOf(ds, "Controle", 1));
        QTRY_COMPARE(w.gridProdutos->model()->rowCount(), 1);
        QTRY_COMPARE(w.gridCaixa->model()->rowCount(), 1);
        const int preco = 4;
        QCOMPARE(w.gridProdutos->model()->headerData(preco, Qt::Horizontal).toString(),
                 QString("Preço"));
        QCOMPARE(w.gridProdutos->datasetModel()->displayText(0, preco), QString("1.234.567,89"));
        QApplication::processEvents();
        // The first check runs on page 0. checkGrid skips any grid that is not visible, so the
        // products grid is measured only after the switch to page 1.
        checkWindow("receber " + state(maximised), &w);
        shot(&w, "receber-" + state(maximised));
        w.PageControl1->setCurrentIndex(1);
        QTRY_VERIFY(w.gridProdutos->isVisible());
        QApplication::processEvents();
        checkWindow("dados do documento " + state(maximised), &w);
        // The products' figures show without scrolling sideways.
        QCOMPARE(w.gridProdutos->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(w.gridCaixa->horizontalScrollBar()->maximum(), 0);
        shot(&w, "receber-dados-" + state(maximised));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // A name cut in a narrow column shows whole as the cell's tooltip; a
    // figure that fits has none.
    void cutNameHasItsTooltip() {
        // Narrowing the name column to 120 px forces the 50-character name to be cut. cutText must
        // return the whole name, and a tooltip event on the cell must show it. The Valor figure
        // fits, so it has no cut text.
        TfrmReceber w;
        QVERIFY(w.initialize("MARIA"));
        present(&w, false);
        w.edtLocalizar->setText("MARIA");
        w.button("BtnPorNome")->click();
        DbGrid *g = w.DBGrid1;
        QTRY_VERIFY(g->model()->rowCount() >= 1);
        int nome = -1;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->datasetModel()->columnsDef()[c].field == "Nome") nome = c;
        QVERIFY(nome >= 0);
        g->setColumnWidth(nome, 120);
        g->scrollTo(g->model()->index(0, nome));
        const QModelIndex i = g->model()->index(0, nome);
        QCOMPARE(g->cutText(i), kName);
        // The help event goes straight to the viewport at the cell's centre, carrying both the
        // local and the global position, as a hover would.
        QHelpEvent he(QEvent::ToolTip, g->visualRect(i).center(),
                      g->viewport()->mapToGlobal(g->visualRect(i).center()));
        QApplication::sendEvent(g->viewport(), &he);
        QTRY_COMPARE(QToolTip::text(), kName);
        // Hides the tooltip so its text does not carry over into later checks.
        QToolTip::hideText();
        int valor = -1;
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (g->datasetModel()->columnsDef()[c].field == "Valor") valor = c;
        QCOMPARE(g->cutText(g->model()->index(0, valor)), QString());
    }

    void salesWindow() {
        // Searching note 9999999 loads the sale and its one item. The named columns must not be
        // cut, and the item columns' widths must add up to no more than the viewport, so no
        // sideways scrolling is needed.
        TfrmL_Venda2 w;
        present(&w, false);
        w.edtLocalizar->setText("9999999");
        w.BitBtn3->click();
        QCOMPARE(w.MySaida->rowCount(), 1);
        QTRY_COMPARE(w.MyItensSaida->rowCount(), 1);
        QApplication::processEvents();
        checkWindow("vendas", &w);
        // The products list shows the whole name and every column without
        // scrolling sideways.
        DbGrid *items = w.EvDBGrid3D2;
        QCOMPARE(items->cutText(items->model()->index(0, 2)), QString());
        QCOMPARE(w.EvDBGrid3D1->cutText(w.EvDBGrid3D1->model()->index(0, 2)), QString());
        QCOMPARE(w.EvDBGrid3D3->cutText(w.EvDBGrid3D3->model()->index(0, 5)), QString());
        int total = 0;
        for (int c = 0; c < items->model()->columnCount(); ++c) total += items->columnWidth(c);
        QVERIFY2(total <= items->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(total).arg(items->viewport()->width())));
        shot(&w, "vendas");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void refinancing_data() { bothSizes_data(); }
    void refinancing() {
        QFETCH(bool, maximised);
        // Constructed with the refinancing date and user, and the date field must show 28/12/2026.
        // Marking the first row fills the total, and typing the same amount as the value received
        // puts the widest figure in both fields.
        TFrmFinanciamento w(QDate(2026, 12, 28), "MARIA");
        present(&w, maximised);
        QCOMPARE(w.edtDataRefinanciamento->text(), QString("28/12/2026"));
        w.edtLocalizar->setText("MARIA");
        w.button("TSpeedButton")->click();
        QCOMPARE(w.MyReceber->rowCount(), 2);
        w.MyReceber->setCurrentRow(0);
        QTest::keyClick(w.DBGrid1, Qt::Key_Insert);
        QCOMPARE(w.edtValorTotal->text(), QString("1.234.567,89"));
        w.edtValorReceber->setText("1.234.567,89");
        QApplication::processEvents();
        checkWindow("refinanciamento " + state(maximised), &w);
        shot(&w, "refinanciamento-" + state(maximised));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        w.cancelar();
    }

    void settlementWindow_data() { bothSizes_data(); }
    // The window starts on page 1, and the name search must switch it back to page 0, which QTRY
    // waits for. Both pages are then measured.
    void settlementWindow() {
        QFETCH(bool, maximised);
        TFrmBaixa w;
        present(&w, maximised);
        w.PageControl1->setCurrentIndex(1);
        w.edtLocalizar->setText("MARIA");
        w.button("BtnPorNome")->click();
        QTRY_COMPARE(w.PageControl1->currentIndex(), 0);
        QApplication::processEvents();
        checkWindow("baixa " + state(maximised), &w);
        shot(&w, "baixa-" + state(maximised));
        w.PageControl1->setCurrentIndex(1);
        QApplication::processEvents();
        checkWindow("baixa dados " + state(maximised), &w);
        shot(&w, "baixa-dados-" + state(maximised));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The payment window's pages with the largest amount.
    void paymentWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("cheque") << "Cheque";
        QTest::newRow("banco") << "Banco";
    }
    void paymentWindow() {
        QFETCH(QString, kind);
        TFrmBaixa baixa;
        // baixa exists only to supply its temporary cash dataset. The dialog opens with the
        // largest amount, which the value field must show in full.
        TFrmFormaPag pay(dm->MyConnection1, {1, QDate(2026, 12, 28), 1234567.89}, baixa.mycaixatemp,
                         dm->tbConta);
        present(&pay, false);
        QCOMPARE(pay.edtValorPagto->text(), QString("1.234.567,89"));
        pay.cboFormaPagamento->setCurrentText(kind);
        pay.BtnOk->click();
        QApplication::processEvents();
        checkWindow("forma de pagamento " + kind, &pay);
        shot(&pay, "formapag-" + kind);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void cardBatch() {
        // Gives every installment card type 1 and a due date of today, so the card batch search
        // finds the rows. The card type is deleted before the assertion, so it goes even when
        // problems are found.
        db->exec("INSERT INTO tipocartao (CodigoCartao, NomeCartao) VALUES (1,'VISA')");
        db->exec("UPDATE receber SET CodigoTipoCartao = 1, DataVenc = CURDATE()");
        Tfrmbaixalote1 w;
        present(&w, false);
        w.LkpTipoCartao->setCurrentIndex(0);
        w.SpeedButton2->click();
        QApplication::processEvents();
        checkWindow("lote1", &w);
        nameWhole("lote1", w.DBGrid1, 4);
        shot(&w, "lote1");
        db->exec("DELETE FROM tipocartao");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void refinancedViewer() {
        // Marks every installment as refinanced into note 9999999, so the viewer lists them all.
        db->exec("UPDATE receber SET reffinan = '9999999'");
        TFrmVisualizarParcelasFinanciadas w(dm->MyConnection1, "9999999");
        present(&w, false);
        QApplication::processEvents();
        checkWindow("visualizar", &w);
        nameWhole("visualizar", w.CRDBGrid1, 5);
        shot(&w, "visualizar");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void clientLookup() {
        // target is the dataset the lookup fills with the chosen client.
        Dataset target(dm->MyConnection1, nullptr);
        TFrmL_ClienteReceber w(&target, dm->MyConnection1);
        present(&w, false);
        w.edtLocalizar->setText("MARIA");
        w.findChild<QPushButton *>("btnNome")->click();
        QApplication::processEvents();
        checkWindow("cliente", &w);
        nameWhole("cliente", w.findChild<DbGrid *>("DBGrid1"), 1);
        shot(&w, "cliente");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void periodDialog() {
        // The checks are queued on a zero timer so they run once askPeriod shows geral, and reject
        // then closes it so askPeriod returns.
        geral->DTI->setDate(QDate(2026, 12, 28));
        geral->DTF->setDate(QDate(2026, 12, 28));
        QTimer::singleShot(0, geral.get(), [&] {
            QTRY_VERIFY(geral->isVisible());
            checkWindow("periodo", geral.get());
            shot(geral.get(), "periodo");
            geral->reject();
        });
        askPeriod(nullptr);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The computing report windows' period and client fields.
    void summaryWindows_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("resumo") << 0;
        QTest::newRow("recebimentos") << 1;
        QTest::newRow("movimentacao anual") << 2;
        QTest::newRow("individual por cliente") << 3;
    }
    // Every date edit gets a date with two-digit day and month. Any visible one narrower than its
    // minimum size hint is noted.
    void summaryWindows() {
        QFETCH(int, which);
        std::unique_ptr<QDialog> w;
        switch (which) {
            case 0:
                w = std::make_unique<reports::TFrmResumo>();
                break;
            case 1:
                w = std::make_unique<reports::TFrmResumoRecebimentos>();
                break;
            case 2:
                w = std::make_unique<reports::TFrmMovimentacaoAnual>();
                break;
            default:
                w = std::make_unique<reports::TOpReceberIndvidualCliente>();
                break;
        }
        present(w.get(), false);
        for (QDateEdit *d : w->findChildren<QDateEdit *>()) {
            d->setDate(QDate(2026, 12, 28));
            if (d->isVisible() && d->width() < d->minimumSizeHint().width())
                note(QStringLiteral("%1: %2 in %3 px")
                         .arg(QTest::currentDataTag(), d->objectName())
                         .arg(d->width()));
        }
        QApplication::processEvents();
        checkWindow(QTest::currentDataTag(), w.get());
        shot(w.get(), QStringLiteral("resumo-%1").arg(which));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Before the data: the empty chart with what to do; after: every month
    // label whole, with its year.
    void chart() {
        // Adds twelve installments due and paid on the 10th of each month from January to December
        // 2025, each of 1.234.567,89, through the seq_0_to_11 sequence table.
        db->exec(
            "INSERT INTO receber (CodigoNota, Controles, CodigoCliente, Nome, DataVenc, "
            "DataQuitacao, Valor, TotalPg, CodigoParcela, Aplicacao, NFCancelada) "
            "SELECT '1', CONCAT('1/', seq), 1, 'ANA', "
            "DATE_ADD('2025-01-10', INTERVAL seq MONTH), DATE_ADD('2025-01-10', INTERVAL seq "
            "MONTH), 1234567.89, 1234567.89, 1, 'CREDIARIO', 'N' FROM seq_0_to_11");
        reports::TFrmResumoquitado w;
        present(&w, false);
        QVERIFY(w.chartVazio->isVisible());
        QCOMPARE(w.chartVazio->chart()->title(),
                 QString("Informe o período e clique em Gerar Dados para o Grafico."));
        shot(&w, "grafico-vazio");
        // btnGerar asks for the period through geral. A 20 ms timer waits until geral is the
        // active modal widget, then enters 2025 and accepts, so the click returns with data.
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, &answer, [&] {
            if (QApplication::activeModalWidget() != geral.get()) return;
            geral->DTI->setDate(QDate(2025, 1, 1));
            geral->DTF->setDate(QDate(2025, 12, 31));
            geral->accept();
        });
        answer.start();
        w.btnGerar->click();
        answer.stop();
        QVERIFY(w.chart->isVisible());
        QVERIFY(!w.chartVazio->isVisible());
        const auto axes = w.chart->chart()->axes(Qt::Horizontal);
        QVERIFY(!axes.isEmpty());
        // The first horizontal axis is a category axis holding one label per month, in upper case
        // with its year.
        const QStringList months = qobject_cast<QBarCategoryAxis *>(axes.first())->categories();
        QCOMPARE(months.size(), 12);
        QCOMPARE(months.first(), QString("JANEIRO/2025"));
        QCOMPARE(months.last(), QString("DEZEMBRO/2025"));
        QApplication::processEvents();
        // What the axis draws: each label whole, year included.
        QStringList drawn;
        // Axis labels are looked for among the scene's QGraphicsTextItems, and a label drawn
        // elided would not match its month.
        for (QGraphicsItem *i : w.chart->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(i)) drawn << t->toPlainText();
        for (const QString &m : months)
            QVERIFY2(drawn.contains(m), qPrintable(m + " not in: " + drawn.join(" | ")));
        // The values over the bars: each whole, none over another.
        QList<QRectF> values;
        // The value labels must each appear as the whole figure, twelve in all, and no two
        // bounding rects may intersect.
        for (QGraphicsItem *i : w.chart->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(i))
                if (t->text() == "1.234.567,89") values << t->sceneBoundingRect();
        QCOMPARE(values.size(), 12);
        for (int a = 0; a < values.size(); ++a)
            for (int b = a + 1; b < values.size(); ++b)
                QVERIFY2(!values[a].intersects(values[b]), qPrintable(QString::number(a)));
        shot(&w, "grafico");
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TstLayoutGui)
#include "tst_layout_gui.moc"
