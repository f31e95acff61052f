// The main window driven offscreen through its real widgets: searches,
// colours, editing and save rules, the restricted user, the one-second
// refresh, the period dialog, the client lookup, the products view and the
// work windows each button opens.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "widgets/errorbox.h"
#include "core/settings.h"
#include "widgets/dbgrid.h"
#include "data/tdm.h"
#include "widgets/tfrmgeral.h"
#include "widgets/tfrml_clientereceber.h"
#include "receivables/receberdata.h"
#include "receivables/ui/tfrmreceber.h"
#include "reports/ui/reportpreview.h"
#include "refinancing/ui/tfrmtravadatarefinanciamento.h"
#include "sales/ui/tfrmvendas.h"
#include "tests/support/boxes.h"
#include "tests/support/modal.h"
#include "tests/support/money.h"
#include "tests/support/testdb.h"

using namespace cr;
using crtest::BoxRecorder;

// Drives TfrmReceber offscreen over one database for the whole run. The rows are refilled and a
// new window is made before each test.
class TstReceber : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;
    // Started once in initTestCase; cleanupTestCase clears it with setDM(nullptr).
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmReceber> w;
    // Due dates are set relative to today, so the colours and date searches give the same rows
    // whatever the day of the run.
    const QDate today = QDate::currentDate();

    // ISO date offset days from today, used to fill %1 to %4 in the fixture.
    QString d(int offset) const { return today.addDays(offset).toString(Qt::ISODate); }

    void fixture() {
        // The tables are emptied first because the database outlives each test, and earlier edits
        // or deletes must not carry over.
        for (const char *t : {"receber", "itenssaida", "parcela", "caixa", "cliente"})
            db->exec(QString("DELETE FROM %1").arg(t));
        // Rows 1 and 9 fall due yesterday and row 2 today, all open. Rows 3 and 4 are settled.
        // Rows 5 (cancelled), 6 (NULL flag) and 7 (refinanced) are hidden. Row 8 holds a backslash
        // and plan -1.
        db->exec(
            QString(
                "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
                "DataEmissao, "
                "DataVenc, DataQuitacao, dInativotLan, Valor, Total, CodigoParcela, NFCancelada, "
                "Pago, "
                "sValJurostlan) VALUES "
                "(1,'12','12/1',12,'ANA SOUZA','2026-01-05','%1',NULL,NULL,100,300,1,'N',NULL,7.5),"
                "(2,'120','120/1',7,'BRUNO LIMA','2026-01-06','%2',NULL,NULL,50,50,2,'N','N',NULL),"
                "(3,'1234','1234/1',8,'JULIANA "
                "ANA','2026-01-07','%3','%3',NULL,80,80,1,'N','S',NULL),"
                "(4,'13','13/1',9,'D''AVILA "
                "ANTONIO','2026-01-08','%3','%4','%4',30,30,1,'N','S',NULL),"
                "(5,'14','14/1',10,'ANA "
                "CANCELADA','2026-01-09','%2',NULL,NULL,10,10,1,'S',NULL,NULL),"
                "(6,'15','15/1',11,'ANA SEM "
                "FLAG','2026-01-10','%2',NULL,NULL,10,10,1,NULL,NULL,NULL),"
                "(7,'16','16/1',12,'ANA "
                "REFINANCIADA','2026-01-11','%2',NULL,NULL,10,10,1,'N','F',NULL),"
                "(8,'17','17/"
                "1',13,'BARRA\\\\INVERTIDA','2026-01-12','%2',NULL,NULL,5,5,-1,'N',NULL,NULL),"
                "(9,'18','18/1',14,'ANAXSOUZA','2026-01-12','%1',NULL,NULL,5,5,1,'N',NULL,NULL)")
                .arg(d(-1), d(0), d(-3), d(-2)));
        // Note 12's items: two CAMISA lines, 10 × 2 and 10 × 1, which the product grids show as
        // one 30,00 row next to CALCA.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigocliente, Codigoproduto, Produto, Preco, Qt) "
            "VALUES (12,12,1,'CAMISA',10,2),(12,12,1,'CAMISA',10,1),(12,12,2,'CALCA',99.9,1)");
        db->exec(
            "INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, Condicao, Credito) "
            "VALUES ('12',12,'ANA SOUZA','2026-01-05','DINHEIRO',20)");
        // Plan 2's Aplicacao is the text a save copies into Condicaovenda.
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Aplicacao) VALUES "
            "(1,'CREDIARIO 3X','CREDIARIO'),(2,'CARTAO 1X','CARTÃO CREDITO')");
        // Client codes 12 and 120 both begin with "12", which the lookup's wildcard row relies on.
        db->exec(
            "INSERT INTO cliente (Codigocliente, Nome, Endereco) VALUES (12,'ANA SOUZA','RUA A'),"
            "(120,'ANTONIO','RUA B'),(7,'BRUNO LIMA','RUA C')");
    }

    // The single click first makes the row current, so the double click acts on that row.
    void doubleClickRow(int row) {
        const QPoint p = w->DBGrid1->visualRect(w->DBGrid1->model()->index(row, 1)).center();
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, p);
    }
    QPushButton *btn(const char *name) { return w->button(QString::fromLatin1(name)); }
    // The Controle of each listed row, in the list's order.
    QList<int> listed() {
        QList<int> out;
        Dataset *ds = w->data()->MyReceber;
        for (int r = 0; r < ds->rowCount(); ++r) out << ds->value(r, "Controle").toInt();
        return out;
    }
    QLineEdit *edit(const char *name) {
        return w->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    // The old window is destroyed before a new one is made, so only one window is open. initialize
    // receives the operator name.
    void newWindow(const QString &user = "MARIA") {
        w.reset();
        w = std::make_unique<TfrmReceber>();
        QVERIFY(w->initialize(user));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("receber");
        // Settings are reset first, then the rate is set to 0.5% a day: row 1, one day late, earns
        // 100 × 0.5% = 0,50.
        settings() = Settings();
        settings().jurosDia = 0.5;
        dm = db->startDataModule();
    }
    void init() {
        fixture();
        newWindow();
    }
    void cleanup() { w.reset(); }
    void cleanupTestCase() { setDM(nullptr); }

    void searches_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        // Expected Controle values, in the order the list shows them. Cancelled, NULL-flag and
        // refinanced rows are never listed.
        QTest::newRow("name prefix, ordered by name, hidden rows out") << "BtnPorNome"
                                                                       << "ana" << QList<int>{1, 9};
        // The note search is a prefix search: "12" also finds 120 and 1234, but not 13.
        QTest::newRow("note 12 also finds 120 and 1234") << "BtnPorNota"
                                                         << "12" << QList<int>{1, 2, 3};
        // The client-code search is exact: 12 matches only client 12.
        QTest::newRow("client code 12 finds only 12") << "BtnPorCodigo"
                                                      << "12" << QList<int>{1};
        QTest::newRow("quote searched") << "BtnPorNome"
                                        << "D'AV" << QList<int>{4};
        // "_" matches any one character, so ANA_S finds both "ANA S…" and "ANAXS…".
        QTest::newRow("underscore wildcard") << "BtnPorNome"
                                             << "ANA_S" << QList<int>{1, 9};
        QTest::newRow("percent wildcard") << "BtnPorNome"
                                          << "%LIMA" << QList<int>{2};
        // The typed backslash has to match the stored name as a plain character.
        QTest::newRow("backslash searched as itself") << "BtnPorNome"
                                                      << "BARRA\\" << QList<int>{8};
        // Text with quotes is searched as text: it finds nothing and changes nothing.
        QTest::newRow("quote breakout stays a text") << "BtnPorNome"
                                                     << "X') OR ('1'='1" << QList<int>{};
    }
    void searches() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        w->PageControl1->setCurrentIndex(1);
        QTest::keyClicks(w->edtLocalizar, typed);
        // The search field upper-cases what is typed.
        QCOMPARE(w->edtLocalizar->text(), typed.toUpper());  // upper-case input
        w->button(button)->click();
        QCOMPARE(listed(), expected);
        // A text search returns to the list page and makes the first row current.
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        if (!expected.isEmpty()) QCOMPARE(w->data()->MyReceber->currentRow(), 0);
    }

    void letterButtons() {
        // A letter button fills the field and searches by name: BARRA comes before BRUNO.
        btn("BtnB")->click();
        QCOMPARE(w->edtLocalizar->text(), QString("B"));
        QCOMPARE(listed(), (QList<int>{8, 2}));
    }

    void emptySearchField_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("code") << "BtnPorCodigo"
                              << "Codigo do Cliente em Branco !!!";
        QTest::newRow("name") << "BtnPorNome"
                              << "Nome do Cliente em Branco !!!";
        QTest::newRow("note") << "BtnPorNota"
                              << "Nº da Nota em Branco !!!";
    }
    void emptySearchField() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        w->edtLocalizar->setText("ANA");
        btn("BtnPorNome")->click();
        const QList<int> before = listed();
        w->edtLocalizar->clear();
        // Focus is moved away first, so the focus check below proves the box sends it back.
        btn("BtnPrimeiro")->setFocus();
        BoxRecorder boxes;
        w->button(button)->click();
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(listed(), before);  // nothing else changes
        QCOMPARE(w->focusWidget(), w->edtLocalizar);
    }

    void dateSearches_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("expected");
        // Open rows due from three days ago to today: 1 and 9 yesterday, 2 and 8 today.
        QTest::newRow("due date: open rows only, both ends inclusive")
            << "BtnPorVencimento" << -3 << 0 << QList<int>{1, 9, 2, 8};
        QTest::newRow("due date over settled rows only is empty")
            << "BtnPorVencimento" << -3 << -2 << QList<int>{};
        // Settlement dates: row 3 three days ago, row 4 two days ago.
        QTest::newRow("settlement date") << "BtnPorQuitacao" << -3 << -2 << QList<int>{3, 4};
        // A reversed range is not swapped; it lists nothing.
        QTest::newRow("end before start is empty") << "BtnPorQuitacao" << -2 << -3 << QList<int>{};
    }
    void dateSearches() {
        QFETCH(QString, button);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, expected);
        w->PageControl1->setCurrentIndex(1);
        w->DTI->setDate(today.addDays(from));
        w->DTF->setDate(today.addDays(to));
        w->button(button)->click();
        QCOMPARE(listed(), expected);
        QCOMPARE(w->PageControl1->currentIndex(), 1);  // the page is not switched
    }

    void emissionSearchListsSettledAndOpen() {
        // Emissions from 5 to 7 January: row 3 is settled and is listed along with the open rows 1
        // and 2.
        w->DTI->setDate(QDate(2026, 1, 5));
        w->DTF->setDate(QDate(2026, 1, 7));
        btn("BtnPorEmissao")->click();
        QCOMPARE(listed(), (QList<int>{1, 2, 3}));
    }

    void rowColours_data() {
        QTest::addColumn<int>("controle");
        QTest::addColumn<QColor>("colour");
        // An invalid QColor means that no background is set.
        QTest::newRow("due yesterday, open: red") << 1 << QColor(255, 130, 130);
        QTest::newRow("due today, open: none") << 2 << QColor();
        QTest::newRow("settled (late): green") << 3 << QColor(192, 220, 192);
        QTest::newRow("settled and reported to SPC: none") << 4 << QColor();
    }
    void rowColours() {
        QFETCH(int, controle);
        QFETCH(QColor, colour);
        w->DTI->setDate(QDate(2026, 1, 1));
        w->DTF->setDate(QDate(2026, 12, 31));
        btn("BtnPorEmissao")->click();
        const int row = listed().indexOf(controle);
        QVERIFY(row >= 0);
        auto *m = w->DBGrid1->datasetModel();
        const QVariant bg = m->data(m->index(row, 0), Qt::BackgroundRole);
        // A missing background reads as an invalid colour, so the "none" rows compare equal to it.
        QCOMPARE(bg.isValid() ? bg.value<QColor>() : QColor(), colour);
        // Coloured rows also force black text.
        if (colour.isValid())
            QCOMPARE(m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(),
                     QColor(Qt::black));
    }

    // While row 0 is selected, the selection colour replaces its red, and the red returns once the
    // selection moves to row 1.
    void selectedRowKeepsSelectionColours() {
        w->edtLocalizar->setText("ANA");
        btn("BtnPorNome")->click();  // row 0 is overdue (red)
        w->DBGrid1->selectRow(0);
        QApplication::processEvents();
        const QImage img = w->DBGrid1->viewport()->grab().toImage();
        const QRect r = w->DBGrid1->visualRect(w->DBGrid1->model()->index(0, 0));
        const QColor px = img.pixelColor(r.center() + QPoint(r.width() / 3, 0));
        QVERIFY2(px != QColor(255, 130, 130), qPrintable(px.name()));
        w->DBGrid1->selectRow(1);
        QApplication::processEvents();
        const QImage img2 = w->DBGrid1->viewport()->grab().toImage();
        QCOMPARE(img2.pixelColor(r.center() + QPoint(r.width() / 3, 0)), QColor(255, 130, 130));
    }

    void cardNetValueAndDetails() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        Dataset *ds = w->data()->MyReceber;
        // Row 1 has Valor 100 and plan 1. Due one day ago at 0.5% a day, it gives JurosD 0,50 and
        // valorjuros 100,50, which the edits show with decimal commas.
        QCOMPARE(crtest::money(ds->field("CartaoLiquido").asFloat()), QString("100.00"));  // no percentage
        QCOMPARE(ds->field("dias").asInteger(), 1);
        QCOMPARE(crtest::money(ds->field("JurosD").asFloat()), QString("0.50"));
        QCOMPARE(crtest::money(ds->field("valorjuros").asFloat()), QString("100.50"));
        QCOMPARE(edit("edtValorDesconto")->text(), QString("100,50"));
        QCOMPARE(edit("edtValor")->text(), QString("100,00"));
        QCOMPARE(w->gridProdutos->model()->rowCount(), 2);
        // The two CAMISA lines add up to 10 × 2 + 10 × 1 = 30,00.
        QCOMPARE(w->gridProdutos->datasetModel()->displayText(0, 5), QString("30,00"));
        QCOMPARE(w->gridCaixa->model()->rowCount(), 1);
    }

    // Typing starts editing; the save copies the plan, keeps the imported
    // values, and a refused save leaves the row in editing.
    void editingAndSaveRules() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        doubleClickRow(0);
        QCOMPARE(w->PageControl1->currentIndex(), 1);
        // "Salvar" stays hidden until a change starts the edit.
        QVERIFY(!btn("BtnSalvar")->isVisible());
        QLineEdit *nome = edit("edtNome");
        nome->setFocus();
        nome->selectAll();
        QTest::keyClicks(nome, "ANA MARIA SOUZA");
        QVERIFY(w->isEditingMode());
        QVERIFY(btn("BtnSalvar")->isVisible());
        QVERIFY(!btn("BtnIncluir")->isVisible() && !btn("BtnRelatorio")->isVisible());
        auto *plan = w->findChild<QComboBox *>("cboDescricaoparcela");
        plan->setCurrentIndex(plan->findText("CARTAO 1X"));
        // setCurrentIndex alone does not emit activated, so it is emitted as a user's pick would.
        emit plan->activated(plan->currentIndex());
        btn("BtnSalvar")->click();
        QVERIFY(!w->isEditingMode());
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        // After the save: the new name, plan 2's description, its Aplicacao in Condicaovenda,
        // CodigoParcela 2, and the imported 7,50 left as it was.
        const auto row = db->query(
            "SELECT Nome, DescParcela, Condicaovenda, sValJurostlan, "
            "CodigoParcela FROM receber WHERE Controle=1");
        QCOMPARE(row.rows[0].value(0, row.columns[0]).toString(), QString("ANA MARIA SOUZA"));
        QCOMPARE(row.rows[0].value(1, row.columns[1]).toString(), QString("CARTAO 1X"));
        QCOMPARE(row.rows[0].value(2, row.columns[2]).toString(), QString("CARTÃO CREDITO"));
        QCOMPARE(crtest::money(row.rows[0].value(3, row.columns[3]).toDouble()), QString("7.50"));
        QCOMPARE(row.rows[0].value(4, row.columns[4]).toInt(), 2);

        // A date the server refuses: the error box, the row still in editing.
        QLineEdit *venc = edit("edtDataVenc");
        venc->setFocus();
        venc->selectAll();
        // 31 February is not a date, so the save is refused.
        QTest::keyClicks(venc, "31/02/2026");
        {
            BoxRecorder boxes;
            btn("BtnSalvar")->click();
            QCOMPARE(boxes.texts.size(), 1);
        }
        QVERIFY(w->isEditingMode());
        QVERIFY(w->data()->MyReceber->isEditing());
        btn("BtnCancelar")->click();
        QVERIFY(!w->isEditingMode());
        // The cancel leaves the stored due date at yesterday.
        QCOMPARE(db->scalar("SELECT DataVenc FROM receber WHERE Controle=1").toDate(),
                 today.addDays(-1));
    }

    void typingInTheListEdits() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        w->DBGrid1->setFocus();
        // Column 9 is the installment value; typing "1" opens its editor with that digit.
        w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(0, 9));  // "Parcela R$"
        QTest::keyClick(w->DBGrid1, '1');                               // opens the cell's editor
        auto *editor = w->DBGrid1->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // "1" followed by "2,5" gives 12,5, saved as 12.50.
        QTest::keyClicks(editor, "2,5");
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(w->isEditingMode());
        btn("BtnSalvar")->click();
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=1").toDouble()), QString("12.50"));
    }

    // Leaving a row whose edit the server refuses: the error, and the list
    // stays on that row, still in editing.
    void leavingARefusedEditStaysOnTheRow() {
        w->edtLocalizar->setText("ANA");
        btn("BtnPorNome")->click();
        Dataset *ds = w->data()->MyReceber;
        // A value that is not a date is set straight on the dataset, then a click tries to move
        // the list to row 1.
        ds->edit();
        ds->field("DataVenc").setValue(QString("não é data"));
        BoxRecorder boxes;
        const QPoint p = w->DBGrid1->visualRect(w->DBGrid1->model()->index(1, 1)).center();
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, p);
        // Waits until the view settles back on row 0.
        QTRY_COMPARE(w->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(ds->currentRow(), 0);
        QVERIFY(ds->isEditing());
        // Drops the pending edit before the next test.
        btn("BtnCancelar")->click();
    }

    void planWithoutMatchSavesEmpty() {
        w->edtLocalizar->setText("BARRA");
        btn("BtnPorNome")->click();
        btn("BtnAlterar")->click();
        w->data()->MyReceber->field("DescParcela").setValue("ANTIGA");
        // Plan 99 has no row in parcela, so both DescParcela and Condicaovenda are saved empty
        // (NULL), not as "ANTIGA".
        w->data()->MyReceber->field("CodigoParcela").setValue(99);  // no such plan
        btn("BtnSalvar")->click();
        QVERIFY(db->scalar("SELECT DescParcela FROM receber WHERE Controle=8").isNull());
        QVERIFY(db->scalar("SELECT Condicaovenda FROM receber WHERE Controle=8").isNull());
    }

    // Only the columns changed here are written: a plan changed on one
    // station and a memo edited on another from an older copy both stay,
    // and the plan's description follows the plan.
    void staleCopyWritesOnlyItsOwnChange() {
        // A second connection stands for another station. Each copy loads row 1 and changes a
        // different column.
        auto other = db->connect("station2");
        ReceberData mine(dm->MyConnection1), theirs(other.get());
        for (ReceberData *d : {&mine, &theirs}) d->searchText(ReceberData::TextSearch::Nome, "ANA S");
        Dataset *a = mine.MyReceber, *b = theirs.MyReceber;
        QVERIFY(a->locate("Controle", 1) && b->locate("Controle", 1));
        a->field("CodigoParcela").setValue(2);
        a->post();
        b->field("obssaida").setValue("LIGAR DEPOIS");
        b->post();
        const auto rs = db->query(
            "SELECT CodigoParcela, DescParcela, Condicaovenda, obssaida FROM receber WHERE Controle=1");
        QStringList got;
        for (int i = 0; i < rs.columns.size(); ++i) got << rs.rows[0].value(i, rs.columns[i]).toString();
        // The plan change, the description and Aplicacao taken from plan 2, and the memo all
        // survive in the row.
        QCOMPARE(got.join('|'), QString("2|CARTAO 1X|CARTÃO CREDITO|LIGAR DEPOIS"));
    }

    // A new row picks its client in the lookup, and takes its note number as
    // control text when saved without one.
    void newInstallmentWithClientLookup() {
        btn("BtnIncluir")->click();
        QVERIFY(w->isEditingMode());
        QCOMPARE(w->PageControl1->currentIndex(), 1);
        QVERIFY(edit("edtCodigoNota")->isVisible());
        QVERIFY(edit("edtTotalNota")->isVisible());
        // The control text cannot be typed for a new row.
        QVERIFY(!edit("edtControles")->isEnabled());
        QTest::keyClicks(edit("edtCodigoNota"), "777");
        // "1.234,5" is stored as 1234.50.
        QTest::keyClicks(edit("edtTotalNota"), "1.234,5");

        bool checked = false;
        // ModalDriver runs the lambda when the lookup dialog opens; checked proves it ran.
        crtest::ModalDriver<TFrmL_ClienteReceber> lookup([&](TFrmL_ClienteReceber *dlg) {
            QTest::keyClicks(dlg->edtLocalizar, "an");
            dlg->findChild<QPushButton *>("btnNome")->click();
            // "AN" as a name prefix finds ANA SOUZA and ANTONIO, not BRUNO LIMA.
            QCOMPARE(dlg->QRY1->rowCount(), 2);  // ANA SOUZA, ANTONIO
            dlg->findChild<QPushButton *>("btnOK")->click();
            checked = true;
        });
        btn("BtnLocalizarCliente")->click();
        QVERIFY(checked);
        Dataset *ds = w->data()->MyReceber;
        // The lookup fills the client fields but leaves the row unsaved, still being inserted.
        QVERIFY(ds->state() == Dataset::State::Insert);  // not saved by the lookup
        QCOMPARE(ds->field("CodigoCliente").asInteger(), 12);
        QCOMPARE(edit("edtNome")->text(), QString("ANA SOUZA"));
        btn("BtnSalvar")->click();
        const auto rs =
            db->query("SELECT Controles, Total, NFCancelada FROM receber WHERE CodigoNota='777'");
        QCOMPARE(rs.rows.size(), 1);
        // With no control text typed, the saved row takes the note number "777".
        QCOMPARE(rs.rows[0].value(0, rs.columns[0]).toString(), QString("777"));
        QCOMPARE(crtest::money(rs.rows[0].value(1, rs.columns[1]).toDouble()), QString("1234.50"));
        // The new-row fields stay as they are until the window closes.
        QVERIFY(!edit("edtCodigoNota")->isHidden());
        QVERIFY(!edit("edtControles")->isEnabled());
    }

    void lookupWithoutOpenListWritesNothing() {
        // The dialog receives the list's dataset while it is neither being edited nor inserted
        // into.
        TFrmL_ClienteReceber dlg(w->data()->MyReceber, dm->MyConnection1);
        dlg.edtLocalizar->setText("ANA");
        dlg.search(true);
        BoxRecorder boxes;
        dlg.findChild<QPushButton *>("btnOK")->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(dlg.result() != QDialog::Accepted);
        // OK shows one box, the dialog is not accepted, and no row is added.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Nome='ANA SOUZA'").toInt(), 1);
    }

    // The lookup's code button finds a plain code exactly, a pattern as LIKE.
    void lookupByCode_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain code") << "12" << QStringList{"ANA SOUZA"};
        // A plain code is matched exactly, so "012" finds nothing.
        QTest::newRow("leading zero finds nothing") << "012" << QStringList{};
        // "12%" matches codes 12 and 120.
        QTest::newRow("wildcard") << "12%" << QStringList{"ANA SOUZA", "ANTONIO"};
    }
    void lookupByCode() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        TFrmL_ClienteReceber dlg(w->data()->MyReceber, dm->MyConnection1);
        QTest::keyClicks(dlg.edtLocalizar, typed);
        dlg.findChild<QPushButton *>("btnCodigo")->click();
        QStringList found;
        for (int r = 0; r < dlg.QRY1->rowCount(); ++r)
            found << dlg.QRY1->value(r, "Nome").toString();
        QCOMPARE(found, names);
    }

    void deleteAsksWithNoAsDefault() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        {
            // Answering No asks with No as the default button and deletes nothing.
            BoxRecorder no(QMessageBox::No);
            btn("BtnExcluir")->click();
            QCOMPARE(no.titles, QStringList{"Exclusão"});
            QCOMPARE(no.texts, QStringList{"Deseja excluir ?"});
            QCOMPARE(no.lastDefault, QMessageBox::No);
        }
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Controle=1").toInt(), 1);
        {
            BoxRecorder yes(QMessageBox::Yes);
            // Answering Yes deletes row 1, and the list, which matched only that row, becomes
            // empty.
            btn("BtnExcluir")->click();
        }
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Controle=1").toInt(), 0);
        QCOMPARE(listed(), QList<int>{});
    }

    void restrictedUser() {
        // naoHabilitado01 names the browse-only user. It is cleared right after initialize, yet
        // the buttons stay disabled.
        settings().naoHabilitado01 = "CONSULTA";
        newWindow("CONSULTA");
        settings().naoHabilitado01.clear();
        // No path may start an edit: a new row and the client lookup included.
        for (const char *b : {"BtnExcluir", "BtnAlterar", "BtnSalvar", "BtnCancelar",
                              "BtnIncluir", "BtnLocalizarCliente", "BtnBLCartao",
                              "BtnBLCrediario"})
            QVERIFY2(!btn(b)->isEnabled(), b);
        w->edtLocalizar->setText("ANA");
        btn("BtnPorNome")->click();
        // A click on the tab is refused ...
        QTabBar *bar = w->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        // ... a double click on the list is not.
        doubleClickRow(0);
        QCOMPARE(w->PageControl1->currentIndex(), 1);
        // Typing and ticking neither start an edit nor change the box.
        QTest::keyClicks(edit("edtNome"), "X");
        QVERIFY(!w->data()->MyReceber->isEditing());
        auto *carta = w->findChild<QCheckBox *>("chkCarta01");
        QTest::mouseClick(carta, Qt::LeftButton);
        QVERIFY(!w->data()->MyReceber->isEditing());
        QVERIFY(!carta->isChecked());
        w->data()->MyReceber->setCurrentRow(1);  // moving on saves nothing
        // The stored name and the empty Carta01 (shown as '-') are unchanged after the row moves.
        QCOMPARE(db->scalar("SELECT CONCAT(Nome, '|', IFNULL(Carta01, '-')) FROM receber "
                            "WHERE Controle=1").toString(),
                 QString("ANA SOUZA|-"));
        QVERIFY(!w->isEditingMode());
    }

    // Bad input never reaches the server: the field keeps its red frame and
    // "Salvar" names it; nothing is written and the row stays in editing.
    void badInputIsRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        // Each row gives the field, the text typed into it and the label the save message names.
        QTest::newRow("letters in money") << "edtValor" << "abc" << "T.Parcela";
        QTest::newRow("three decimals in money") << "edtValor" << "12,345" << "T.Parcela";
        QTest::newRow("decimals in a code") << "edtCodigoCliente" << "12,5" << "Código";
        QTest::newRow("31 February") << "edtDataVenc" << "31/02/2025" << "Data Vencimento";
    }
    void badInputIsRefused() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, label);
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        doubleClickRow(0);
        QLineEdit *e = edit(qPrintable(field));
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, typed);
        // A non-empty style sheet is the red frame.
        QVERIFY(!e->styleSheet().isEmpty());  // red frame
        edit("edtNome")->setFocus();          // leaving keeps it red, no box
        QVERIFY(!e->styleSheet().isEmpty());
        BoxRecorder boxes(QMessageBox::Ok);
        btn("BtnSalvar")->click();
        QCOMPARE(boxes.texts.value(0),
                 QString("Valor inválido no campo \"%1\". Corrija-o antes de salvar.").arg(label));
        QVERIFY(w->data()->MyReceber->isEditing());
        // The stored value, code and due date are unchanged.
        QCOMPARE(db->scalar("SELECT CONCAT_WS('|', Valor, CodigoCliente, DataVenc) FROM receber "
                            "WHERE Controle=1").toString(),
                 QString("100|12|%1").arg(d(-1)));
        // Corrected, it saves.
        e->setFocus();
        e->selectAll();
        // Typing a valid value clears the frame, and the save then ends the edit.
        QTest::keyClicks(e, field == "edtDataVenc" ? "28/02/2025" : "12");
        QVERIFY(e->styleSheet().isEmpty());
        btn("BtnSalvar")->click();
        QVERIFY(!w->data()->MyReceber->isEditing());
    }

    // A search while a change is pending asks first: Sim saves, Não drops,
    // Cancelar stays in the edit.
    void searchWithPendingEditAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("stillEditing");
        QTest::newRow("Sim") << int(QMessageBox::Yes) << "ANA NOVA" << false;
        QTest::newRow("Não") << int(QMessageBox::No) << "ANA SOUZA" << false;
        QTest::newRow("Cancelar") << int(QMessageBox::Cancel) << "ANA SOUZA" << true;
    }
    void searchWithPendingEditAsks() {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(bool, stillEditing);
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        doubleClickRow(0);
        QLineEdit *nome = edit("edtNome");
        nome->setFocus();
        nome->selectAll();
        QTest::keyClicks(nome, "ANA NOVA");
        // The box is answered in advance; a search with another text asks it.
        BoxRecorder boxes{QMessageBox::StandardButton(answer)};
        w->edtLocalizar->setText("B");
        btn("BtnPorNome")->click();
        QCOMPARE(boxes.texts.value(0), QString("Deseja salvar as alterações?"));
        QCOMPARE(db->scalar("SELECT Nome FROM receber WHERE Controle=1").toString(), stored);
        QCOMPARE(w->data()->MyReceber->isEditing(), stillEditing);
    }

    // The first click on a check box or radio button starts the edit and
    // keeps its tick.
    void firstClickTakesTheTick() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        doubleClickRow(0);
        auto *carta = w->findChild<QCheckBox *>("chkCarta01");
        QVERIFY(!carta->isChecked());
        QTest::mouseClick(carta, Qt::LeftButton);
        QVERIFY(w->data()->MyReceber->isEditing());
        QVERIFY(carta->isChecked());
        QTest::mouseClick(w->findChild<QRadioButton *>("rbImprimeSim"), Qt::LeftButton);
        QVERIFY(w->findChild<QRadioButton *>("rbImprimeSim")->isChecked());
        btn("BtnSalvar")->click();
        // Carta01 '1' and Impinvativo 'S' are read together as "1S".
        QCOMPARE(db->scalar("SELECT CONCAT(Carta01, Impinvativo) FROM receber WHERE Controle=1")
                     .toString(),
                 QString("1S"));
    }

    void alterarWithoutRowSaysSo() {
        // No search has run, so no row is current.
        BoxRecorder boxes(QMessageBox::Ok);
        btn("BtnAlterar")->click();
        QCOMPARE(boxes.texts.value(0), QString("Nenhuma parcela selecionada para alterar."));
        QVERIFY(!w->isEditingMode());
        QVERIFY(!w->data()->MyReceber->isEditing());
    }

    void columnTitlesAreWhole() {
        QHeaderView *h = w->DBGrid1->horizontalHeader();
        for (int c = 0; c < w->DBGrid1->model()->columnCount(); ++c) {
            const QString title = w->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
            // Each column is at least as wide as its title plus 8 pixels.
            QVERIFY2(h->sectionSize(c) >= h->fontMetrics().horizontalAdvance(title) + 8,
                     qPrintable(title));
        }
    }

    // After a refresh error the window says the list is no longer live; the
    // next search makes it live again.
    void listNotLiveIsShown() {
        w->edtLocalizar->setText("ANA");
        btn("BtnPorNome")->click();
        QLabel *warn = w->findChild<QLabel *>("lblSemAtualizacao");
        QVERIFY(warn->isHidden());
        BoxRecorder boxes(QMessageBox::Ok);
        // Renaming the table makes the periodic refresh fail. The error box is answered OK and the
        // warning appears within 4 s.
        db->exec("ALTER TABLE receber RENAME TO receber_fora");
        QTRY_VERIFY_WITH_TIMEOUT(!warn->isHidden(), 4000);
        QVERIFY(!w->data()->MyReceber->autoRefresh());
        db->exec("ALTER TABLE receber_fora RENAME TO receber");
        // With the table back, a search turns automatic refresh on again and hides the warning.
        btn("BtnPorNome")->click();
        QVERIFY(warn->isHidden());
        QVERIFY(w->data()->MyReceber->autoRefresh());
    }

    // Rows changed, added or removed elsewhere show up within a second; the
    // current row stays.
    void automaticRefreshKeepsCurrentRow() {
        w->edtLocalizar->setText("A");
        btn("BtnPorNome")->click();
        Dataset *ds = w->data()->MyReceber;
        // "A" lists every visible row, and row 1 is made current.
        ds->setCurrentRow(1);
        const int current = ds->field("Controle").asInteger();
        auto other = db->connect();
        other->execute("UPDATE receber SET Valor = 321 WHERE Controle = 9");
        // "AAA NOVA" sorts first and shifts the rows, yet the same Controle stays current.
        other->execute(
            "INSERT INTO receber (Controle, Nome, NFCancelada) VALUES (50,'AAA NOVA','N')");
        QTRY_COMPARE_WITH_TIMEOUT(listed().contains(50), true, 3000);
        QCOMPARE(ds->field("Controle").asInteger(), current);
        // The grid's current row follows the dataset's row.
        QCOMPARE(w->DBGrid1->currentIndex().row(), ds->currentRow());
        QTRY_COMPARE_WITH_TIMEOUT(crtest::money(ds->value(listed().indexOf(9), "Valor").toDouble()), QString("321.00"), 3000);
        other->execute("DELETE FROM receber WHERE Controle = 50");
        QTRY_COMPARE_WITH_TIMEOUT(listed().contains(50), false, 3000);
        QCOMPARE(ds->field("Controle").asInteger(), current);
    }

    void periodDialogKeepsItsDates() {
        TfrmGeral dlg;
        QDate first, second;
        // The timer fires inside the modal loop that askPeriod starts.
        QTimer::singleShot(50, &dlg, [&] {
            first = dlg.DTI->date();
            QVERIFY(dlg.DTI->isVisible() && dlg.DTF->isVisible());
            dlg.DTI->setDate(QDate(2025, 3, 1));
            dlg.DTF->setDate(QDate(2025, 3, 31));
            dlg.findChild<QPushButton *>("btnOK")->click();
        });
        QVERIFY(askPeriod(nullptr));
        // The first time, the dialog opens at today; OK sets tag 1 and closes with true.
        QCOMPARE(first, today);
        QCOMPARE(dlg.tag(), 1);
        QVERIFY(!dlg.DTI->isVisible());
        QTimer::singleShot(50, &dlg, [&] {
            second = dlg.DTI->date();
            dlg.findChild<QPushButton *>("btnCancelar")->click();
        });
        QVERIFY(!askPeriod(nullptr));
        // The second time it opens at the dates chosen before. Cancel returns false and keeps 31
        // March.
        QCOMPARE(second, QDate(2025, 3, 1));
        QCOMPARE(dlg.dtf(), QDate(2025, 3, 31));
    }

    // Dates typed as operators type them land in the pickers whole.
    void typedDates_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("with separators") << "01/03/2025" << QDate(2025, 3, 1);
        QTest::newRow("single digits") << "1/3/2025" << QDate(2025, 3, 1);
        // Eight digits are read as day, month and year.
        QTest::newRow("digits only") << "15082024" << QDate(2024, 8, 15);
    }
    void typedDates() {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        w->DTI->setFocus();
        w->DTI->setSelectedSection(QDateTimeEdit::DaySection);  // as Tab leaves it
        QTest::keyClicks(w->DTI, typed);
        QCOMPARE(w->DTI->date(), date);
        // After a single click anywhere in the field, or Ctrl+A, typing
        // starts at the day too.
        QLineEdit *line = w->DTI->findChild<QLineEdit *>();
        // The click lands near the field's right end, yet typing still starts at the day.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 12, line->height() / 2));
        QTest::keyClicks(w->DTI, "20/07/2023");
        QCOMPARE(w->DTI->date(), QDate(2023, 7, 20));
        QTest::keyClick(w->DTI, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->DTI, typed);
        QCOMPARE(w->DTI->date(), date);
    }

    void productsSoldView() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        // Money is written with a dot between thousands and a decimal comma: 1234.5 becomes
        // "1.234,50".
        QCOMPARE(TFrmvendas::headerText(1234.5),
                 QString("Total dos Produtos Vendidos neste Venda R$ 1.234,50"));
        bool seen = false;
        crtest::ModalDriver<TFrmvendas> products([&](TFrmvendas *v) {
            // The header shows row 1's Total, 300,00, not the sum of its items (129,90).
            QCOMPARE(v->header->text(),
                     QString("Total dos Produtos Vendidos neste Venda R$ 300,00"));
            QCOMPARE(v->grid->model()->rowCount(), 2);
            QCOMPARE(v->grid->datasetModel()->displayText(0, 6), QString("30,00"));
            // Ctrl+Delete in the products grid deletes nothing: itenssaida still holds 3 rows.
            QTest::keyClick(v->grid, Qt::Key_Delete, Qt::ControlModifier);  // swallowed
            v->findChild<QPushButton *>("Panel2")->click();
            seen = true;
        });
        w->listMenu()->findChild<QAction *>("Vendas1")->trigger();
        QVERIFY(seen);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM itenssaida").toInt(), 3);
    }

    void reportMenuAndReceiptReprint() {
        QMenu *menu = w->reportMenu();
        QVERIFY(menu->findChild<QAction *>("actTRptValesAberto"));
        // The menu must open with the crediário sales report.
        QCOMPARE(menu->actions().first()->text(), QString("Tipo de Venda Crediário"));
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        QString shown;
        crtest::ModalDriver<QDialog> preview([&](QDialog *p) {
            shown = p->metaObject()->className();
            p->reject();
        });
        w->listMenu()->findChild<QAction *>("Imprimir1")->trigger();
        QVERIFY(!shown.isEmpty());
    }

    // "Imprimir Carnê" on any installment of a note previews the note's
    // booklet, which is saved as PDF only.
    void carneFromTheList() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        QStringList visibleFormats;
        crtest::ModalDriver<reports::ReportPreview> driver([&](reports::ReportPreview *p) {
            for (QAction *a : p->findChild<QToolButton *>("btnExport")->menu()->actions())
                if (a->isVisible()) visibleFormats << a->objectName();
            p->reject();
        });
        w->listMenu()->findChild<QAction *>("ImprimirCarne1")->trigger();
        // Allows up to 20 s for the booklet preview to open.
        QTRY_VERIFY_WITH_TIMEOUT(driver.seen, 20000);
        QCOMPARE(visibleFormats, QStringList{"actExport_pdf"});
    }

    void missingClientProgram() {
        // Without the client program, the button shows an error box.
        QFile::remove(TfrmReceber::clientProgramPath());
        BoxRecorder boxes;
        btn("BtnCliente")->click();
        QCOMPARE(boxes.titles, QStringList{"ERRO"});
        QCOMPARE(boxes.texts, QStringList{"Cadastro de Cliente não instalado"});
    }

    // The registration program gets the operator as its second argument and
    // the window keeps painting while it waits.
    void clientProgramIsWaitedFor() {
        const QString path = TfrmReceber::clientProgramPath();
        const QString out = QDir::temp().filePath("cr-cadastro-args.txt");
        QFile::remove(out);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes its second argument to a file, then sleeps 0.5 s.
        f.write(QString("#!/bin/sh\necho \"$2\" > %1\nsleep 0.5\n").arg(out).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
        tick.start(50);
        btn("BtnCliente")->click();
        QFile::remove(path);
        // Ticks every 50 ms: at least 3 of them show that events ran during the wait.
        QVERIFY(ticks >= 3);  // events ran while waiting
        QFile res(out);
        QVERIFY(res.open(QIODevice::ReadOnly));
        QCOMPARE(res.readAll().trimmed(), QByteArray("MARIA"));
    }

    void enterMovesLikeTab() {
        w->edtLocalizar->setFocus();
        // Enter moves focus like Tab and does not run a search.
        QTest::keyClick(w->edtLocalizar, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != w->edtLocalizar);
        QCOMPARE(listed(), QList<int>{});  // Enter did not search
    }

    // Each work window opens from its button, and opening it writes nothing;
    // a browse-only user finds the button disabled. The date lock before the
    // refinancing names the operator.
    void mainWindowOpensTheWorkWindows_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");    // empty: disabled
        QTest::addColumn<QString>("lockOperator");  // the date lock's label, else empty
        // Each window is tried twice: by MARIA, who opens it, and by CONSULTA, who finds the
        // button disabled.
        const struct {
            const char *row, *button, *window, *operatorShown;
        } rows[] = {{"Baixar Ind.", "BtnBaixarInd", "cr::TFrmBaixa", ""},
                    {"Refinanc.", "BtnRefinanc", "cr::TFrmTravaDataRefinanciamento", "MARIA"},
                    {"Cancelamento", "BtnCancelamento", "cr::TfrmL_Venda2", ""},
                    {"B.L.Cartão", "BtnBLCartao", "cr::Tfrmbaixalote1", ""},
                    {"B.L.Crediario", "BtnBLCrediario", "cr::TFrmbaixalote2", ""}};
        for (const auto &r : rows) {
            QTest::newRow(r.row) << "MARIA" << r.button << r.window << r.operatorShown;
            QTest::addRow("browse-only: %s", r.row) << "CONSULTA" << r.button << "" << "";
        }
    }
    void mainWindowOpensTheWorkWindows() {
        QFETCH(QString, user);
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, lockOperator);
        // The window made in init is dropped, and one is built here for the row's user.
        w.reset();
        settings().naoHabilitado01 = "CONSULTA";
        TfrmReceber main;
        QVERIFY(main.initialize(user));
        settings().naoHabilitado01.clear();
        // Restores MARIA as the current user on every exit, the early return included.
        const auto restoreUser = qScopeGuard([] { currentUserName() = "MARIA"; });
        QPushButton *b = main.button(button);
        QCOMPARE(b->isEnabled(), !window.isEmpty());
        if (window.isEmpty()) return;
        QString opened, operatorShown;
        crtest::ModalDriver<QWidget> driver([&](QWidget *m) {
            opened = m->metaObject()->className();
            if (auto *lock = qobject_cast<TFrmTravaDataRefinanciamento *>(m))
                operatorShown = lock->label2->text();
            m->close();
        });
        b->click();
        QVERIFY(driver.seen);
        QCOMPARE(opened, window);
        QCOMPARE(operatorShown, lockOperator);
        // Opening a window leaves TotalPg NULL on every row.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE TotalPg IS NOT NULL").toInt(), 0);
    }

    void ctrlDeleteSwallowedInTheList() {
        w->edtLocalizar->setText("ANA S");
        btn("BtnPorNome")->click();
        // Ctrl+Delete in the list deletes nothing.
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Controle=1").toInt(), 1);
    }
};

QTEST_MAIN(TstReceber)
#include "tst_receber.moc"
