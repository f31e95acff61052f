// The refinancing windows driven offscreen through their real widgets: the
// date lock, the searches and their messages, the marking keys and what a
// mark writes, a whole refinancing with its down payment and the viewer,
// the refusals, marks given back however the window is left, and the
// connection killed while marking and while confirming.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QtTest>

#include "core/settings.h"
#include "data/connectionfactory.h"
#include "data/tdm.h"
#include "refinancing/claims.h"
#include "refinancing/ui/tfrmfinanciamento.h"
#include "refinancing/ui/tfrmtravadatarefinanciamento.h"
#include "refinancing/ui/tfrmvisualizarparcelasfinanciadas.h"
#include "widgets/tfrmvalent.h"
#include "tests/support/boxes.h"
#include "tests/support/modal.h"
#include "reports/ui/reportpreview.h"
#include "tests/support/money.h"
#include "tests/support/testdb.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

using namespace cr;
using crtest::BoxRecorder;
using crtest::money;
using crtest::ModalDriver;

// Each test starts from the same fixture rows and a newly opened window: init() runs fixture() and
// then openWindow(), and cleanup() destroys the window. Checks read both the widgets and, through
// db, the rows the window wrote to receber and caixa.
class TstRefinancingGui : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;
    // The data module is started once and shared by every test. Its MyConnection1 is the session
    // whose thread id connectionKilled kills.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFrmFinanciamento> w;
    // Every fixture date and every expected date text is computed from this one value, and the
    // window is opened with it as its refinancing date.
    const QDate today = QDate::currentDate();

    // Both helpers turn an offset in days from today into text. d gives the ISO form used inside
    // SQL literals. br gives the day/month/year form that the window and its message boxes show,
    // so a due date written with d(20) is expected back as br(20).
    QString d(int offset) const { return today.addDays(offset).toString(Qt::ISODate); }
    QString br(int offset) const { return today.addDays(offset).toString("dd/MM/yyyy"); }

    // Client 20 owes 100,00 (overdue), 150,00 and 200,00 on note 500, each
    // open in its own way; has a settled row, a fiscal row (never listed)
    // and a row marked by a batch. Client 21 owes 60,00.
    void fixture() {
        // Every table the window reads or writes is emptied, so no test sees rows left by an
        // earlier one.
        for (const char *t : {"receber", "caixa", "funcionario", "filial", "turno", "parcela",
                              "tipocartao", "itenssaida", "produto", "cliente"})
            db->exec(QString("DELETE FROM %1").arg(t));
        // Placeholders: %1 is the issue date 60 days ago. Due dates are %2 (ten days overdue), %3
        // (in 20 days), %4 (in 50) and %5 (in 5). Rows 1–3 are 100+150+200 = 450, which is their
        // Total. Their Pago values are 'N', NULL and '' so that restoring each exact value can be
        // checked. Row 5 is settled ('S', with DataQuitacao). Row 6 carries an nfce. Row 7 is
        // unpaid with TotalPg already set, which the marking tests treat as held elsewhere.
        db->exec(
            QString(
                "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
                "DataEmissao, DataVenc, DataQuitacao, Valor, Total, CodigoFuncionario, "
                "NomeFuncionario, ficha, CodigoFilial, Pago, TotalPg, nfce, NFCancelada) VALUES "
                "(1,'500','500/1',20,'CARLOS PEREIRA','%1','%2',NULL,100,450,3,'JOAO','F20',1,"
                "'N',NULL,NULL,'N'),"
                "(2,'500','500/2',20,'CARLOS PEREIRA','%1','%3',NULL,150,450,3,'JOAO','F20',1,"
                "NULL,NULL,NULL,'N'),"
                "(3,'500','500/3',20,'CARLOS PEREIRA','%1','%4',NULL,200,450,3,'JOAO','F20',1,"
                "'',NULL,NULL,'N'),"
                "(4,'600','600/1',21,'CARLA SOUZA','%1','%5',NULL,60,60,3,'JOAO','F21',1,'N',"
                "NULL,NULL,'N'),"
                "(5,'501','501/1',20,'CARLOS PEREIRA','%1','%2','%2',80,80,3,'JOAO','F20',1,"
                "'S',80,NULL,'N'),"
                "(6,'502','502/1',20,'CARLOS PEREIRA','%1','%3',NULL,70,70,3,'JOAO','F20',1,"
                "'N',NULL,77,'N'),"
                "(7,'503','503/1',20,'CARLOS PEREIRA','%1','%3',NULL,40,40,3,'JOAO','F20',1,"
                "NULL,40,NULL,'N')")
                .arg(d(-60), d(-10), d(20), d(50), d(5)));
        db->exec("INSERT INTO funcionario (CodigoFuncionario, NomeFuncionario) VALUES (3,'JOAO')");
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (1,'MATRIZ')");
        // Shift 7 and branch 1 'MATRIZ' are the values expected later in the caixa row of a down
        // payment.
        db->exec("INSERT INTO turno (controle, descricao) VALUES (7,'MANHA')");
        // Plan 2 has Entrada 'S', so confirming with it opens the down-payment dialog. Plan 3, of
        // tipo 'CARTAO', is the one that shows the card fields.
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Quantidade, Entrada, Aplicacao, "
            "tipo, percentual) VALUES (1,'3X SEM ENTRADA',3,'N','CREDIARIO','PRAZO',0),"
            "(2,'ENTRADA + 2X',2,'S','CREDIARIO','PRAZO',0),"
            "(3,'CARTAO 2X',2,'N','CARTÃO CREDITO','CARTAO',0)");
        // Two card types; cardPlanShowsCardFields expects exactly these two in LkpTipoCartao.
        db->exec("INSERT INTO tipocartao (CodigoCartao, NomeCartao) VALUES (1,'VISA'),(2,'ELO')");
        db->exec("INSERT INTO produto (CodigoProduto, Descricao) VALUES (1001,'CAMISA POLO')");
        // One item of note 500, two of product 1001 at 50 each. DBGrid2 is expected to show it
        // when row 1 is current.
        db->exec(QString("INSERT INTO itenssaida (Data, Codigonota, Codigocliente, Codigoproduto, "
                         "Preco, Qt) VALUES ('%1',500,20,1001,50,2)")
                     .arg(d(-60)));
    }

    // The window takes the refinancing date and operator name. Waiting for exposure makes sure key
    // clicks and isVisible checks act on a shown window.
    void openWindow() {
        w = std::make_unique<TFrmFinanciamento>(today, "MARIA");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Buttons are found by object name. From the search tests: "SpeedButton3" searches by note,
    // "TSpeedButton11" by client code and "TSpeedButton" by name prefix.
    QPushButton *btn(const char *name) { return w->button(QString::fromLatin1(name)); }
    void searchFor(const char *button, const QString &text) {
        w->edtLocalizar->setText(text);
        btn(button)->click();
    }
    // Returns the Controle of every listed row, sorted so that comparisons ignore the window's own
    // order. It returns an empty list when the dataset is inactive, which is how a refused search
    // shows.
    QList<int> listed() {
        QList<int> out;
        Dataset *ds = w->MyReceber;
        for (int r = 0; ds->isActive() && r < ds->rowCount(); ++r)
            out << ds->value(r, "Controle").toInt();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns -1 when the row is not listed. pick() then fails on its QCOMPARE, so a missing row
    // is reported where it is picked rather than at a later key press.
    int rowOf(int controle) {
        Dataset *ds = w->MyReceber;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, "Controle").toInt() == controle) return r;
        return -1;
    }
    void pick(int controle) {
        w->MyReceber->setCurrentRow(rowOf(controle));
        QCOMPARE(w->MyReceber->value(w->MyReceber->currentRow(), "Controle").toInt(), controle);
    }
    // Marking keys go to DBGrid1, the list of installments.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w->DBGrid1, k, m);
    }
    // Insert on an unmarked row marks it; on a marked row it unmarks it (see markingKeys).
    void insertOn(int controle) {
        pick(controle);
        key(Qt::Key_Insert);
    }
    // QComboBox emits activated only for user choices, never for setCurrentIndex. The test
    // therefore emits it by hand to reach whatever listens to it. QVERIFY2 reports a missing entry
    // by its text.
    void choose(QComboBox *box, const QString &text) {
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Count label, selected-amount label and total field, joined: after marking rows 1 and 2 this
    // reads "2 | R$ 250,00 | 250,00".
    QString shown() {
        return w->lblQuantidade->text() + " | " + w->lblSelecionados->text() + " | " +
               w->edtValorTotal->text();
    }
    // Renders a query as one pipe-joined string per row, so whole tables compare as string lists.
    // A null becomes "-", Double columns go through money (giving "150.00"), dates become
    // dd/MM/yyyy, and anything else uses its plain text.
    QStringList rows(const QString &sql) {
        const ResultSet rs = db->query(sql);
        QStringList out;
        for (const Row &row : rs.rows) {
            QStringList cols;
            for (int i = 0; i < rs.columns.size(); ++i) {
                const QVariant v = row.value(i, rs.columns[i]);
                cols << (v.isNull()                              ? QString("-")
                         : rs.columns[i].type == ColType::Double ? money(v.toDouble())
                         : v.typeId() == QMetaType::QDate        ? v.toDate().toString("dd/MM/yyyy")
                                                                 : v.toString());
            }
            out << cols.join('|');
        }
        return out;
    }
    // A full snapshot of receber and caixa. It is taken before and after an action to prove that
    // the action wrote nothing.
    QStringList everything() {
        return rows("SELECT * FROM receber ORDER BY Controle") + rows("SELECT * FROM caixa");
    }
    // The first value of the query, as an int; used for COUNT(*) checks.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

    // Types `text` into a cell of the viewer's grid, its editor left open;
    // the editor, or null when none opened.
    static QLineEdit *typeInCell(DbGrid *g, int row, int col, const QString &text) {
        const QModelIndex i = g->model()->index(row, col);
        g->setCurrentIndex(i);
        g->edit(i);
        auto *editor = qobject_cast<QLineEdit *>(g->indexWidget(i));
        // A null editor means the cell did not open for editing; callers use this to show that a
        // column is read-only.
        if (!editor) return nullptr;
        // Selecting first makes the typed text replace the cell's value instead of being added to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }

private slots:
    // Settings are reset to defaults before jurosDia is set to 0,33, the daily rate behind
    // lateFeeColumn's 3,30 for ten days on 100,00. The user name matches the operator the window
    // is opened with.
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("refinancing_gui");
        settings() = Settings();
        settings().jurosDia = 0.33;
        currentUserName() = "MARIA";
        dm = db->startDataModule();
    }
    // The fixture comes before the window opens, so the window starts on these rows.
    void init() {
        fixture();
        dm->tbFilial->close();  // the branch as the shop has it now
        openWindow();
    }
    // Each test therefore gets a window of its own; tests that need no open window reset w
    // themselves.
    void cleanup() { w.reset(); }
    void cleanupTestCase() { setDM(nullptr); }

    // Dates up to today are accepted; tomorrow is refused.
    void dateLock_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("opens");
        QTest::newRow("today") << 0 << true;
        QTest::newRow("yesterday") << -1 << true;
        QTest::newRow("tomorrow") << 1 << false;
    }
    // The window from init is dropped because the lock dialog opens its own TFrmFinanciamento,
    // caught here by ModalDriver.
    void dateLock() {
        QFETCH(int, offset);
        QFETCH(bool, opens);
        w.reset();
        // The fixed text, then both dates with two blanks, a hyphen and two blanks.
        QCOMPARE(TFrmTravaDataRefinanciamento::dateProblem(QDate(2024, 10, 10), QDate(2024, 10, 9)),
                 QString("Data Selecionada é Superior a Data do Dia !!!10/10/2024  -  09/10/2024"));
        TFrmTravaDataRefinanciamento lock("MARIA");
        lock.show();
        QCOMPARE(lock.label2->text(), QString("MARIA"));
        QCOMPARE(lock.DTITrans->date(), today);
        lock.DTITrans->setDate(today.addDays(offset));
        QDate date;
        QString who;
        // The callback runs only if the window appears. It records what the window received and
        // closes it so the click returns; driver.seen says whether it ran.
        ModalDriver<TFrmFinanciamento> driver([&](TFrmFinanciamento *f) {
            date = f->refinancingDate();
            who = f->operatorName();
            f->close();
        });
        BoxRecorder boxes;
        lock.btnConfirma->click();
        QCOMPARE(driver.seen, opens);
        if (opens) {
            QCOMPARE(date, today.addDays(offset));
            QCOMPARE(who, QString("MARIA"));
            QVERIFY(boxes.texts.isEmpty());
            QVERIFY(lock.isVisible());  // stays for another refinancing
            return;
        }
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        // The selected date comes first, then today, joined by two blanks, a hyphen and two
        // blanks.
        QCOMPARE(boxes.texts, QStringList{"Data Selecionada é Superior a Data do Dia !!!" + br(1) +
                                          "  -  " + br(0)});
        // Focus must go back to the date field. Either the field itself or a child of it counts,
        // since the focus may sit inside DTITrans.
        QVERIFY(lock.focusWidget() == lock.DTITrans ||
                lock.DTITrans->isAncestorOf(lock.focusWidget()));
    }

    // The expected lists show the filters. Searching by code for client 20 leaves out row 5
    // (settled) and row 6 (has an nfce). The prefix "CAR" matches both CARLOS and CARLA, adding
    // row 4. A single blank counts as empty. The quoted text must find nothing and change no row.
    void searches_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << "SpeedButton3"
                              << "500" << QList<int>{1, 2, 3} << "";
        QTest::newRow("code: open rows without a fiscal note")
            << "TSpeedButton11"
            << "20" << QList<int>{1, 2, 3, 7} << "";
        QTest::newRow("name prefix: two clients") << "TSpeedButton"
                                                  << "CAR" << QList<int>{1, 2, 3, 4, 7} << "";
        QTest::newRow("note empty") << "SpeedButton3"
                                    << "" << QList<int>{} << "Nº da Nota em Branco !!!";
        QTest::newRow("code empty") << "TSpeedButton11"
                                    << " " << QList<int>{} << "Codigo do Cliente em Branco !!!";
        QTest::newRow("name empty") << "TSpeedButton"
                                    << "" << QList<int>{} << "Nome do Cliente em Branco !!!";
        QTest::newRow("note not found") << "SpeedButton3"
                                        << "999" << QList<int>{} << "Nº da Nota não Encontrado!!!";
        QTest::newRow("code not found")
            << "TSpeedButton11"
            << "999" << QList<int>{} << "Codigo do Cliente não Encontrado!!!";
        QTest::newRow("name with a quote stays a text")
            << "TSpeedButton"
            << "C') OR ('1'='1" << QList<int>{} << "Nome do Cliente não Encontrado!!!";
    }
    void searches() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        QFETCH(QString, message);
        const QStringList before = everything();
        // Typed in lower case; the next line expects the field to hold it in upper case.
        QTest::keyClicks(w->edtLocalizar, typed.toLower());
        QCOMPARE(w->edtLocalizar->text(), typed.toUpper());
        BoxRecorder boxes;
        w->button(button)->click();
        QCOMPARE(listed(), expected);
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) QCOMPARE(boxes.titles, QStringList{"Atenção"});
        // A search writes nothing, not even on the row a batch marked.
        QCOMPARE(everything(), before);
        // The detail checks below need row 1 in the list.
        if (!expected.contains(1)) return;
        pick(1);
        // Column 3 of the detail grid is the product's description from produto, reached through
        // item 1001 of note 500.
        QCOMPARE(w->DBGrid2->model()->rowCount(), 1);
        QCOMPARE(w->DBGrid2->datasetModel()->displayText(0, 3), QString("CAMISA POLO"));
        // "D.Atraso": ten days late.
        QCOMPARE(w->DBGrid1->datasetModel()->displayText(rowOf(1), 10), QString("10"));
    }

    // With a 2% fee, "Multa" comes just before "Total Juros R$": 100,00 ten
    // days late at 0,33% a day owes 100 + 3,30 + 2,00 = 105,30.
    void lateFeeColumn() {
        settings().multaReceber = 2;
        // The guard puts the fee back to zero even when a QCOMPARE returns early, so later tests
        // see no Multa column.
        const auto restore = qScopeGuard([] { settings().multaReceber = 0; });
        // A second window is opened after the setting changes, and the columns checked are this
        // window's.
        openWindow();
        searchFor("TSpeedButton11", "20");
        const DatasetModel *m = w->DBGrid1->datasetModel();
        // With the fee, the columns are at indices 11 and 12.
        QCOMPARE(m->columnsDef().value(11).title, QString("Multa"));
        QCOMPARE(m->columnsDef().value(12).title, QString("Total Juros R$"));
        QCOMPARE(m->displayText(rowOf(1), 11), QString("2,00"));
        QCOMPARE(m->displayText(rowOf(1), 12), QString("105,30"));
    }

    // Insert toggles one row's mark, keypad plus marks every listed row, and keypad minus clears
    // all marks. Each mark writes Pago 'F', TotalPg = Valor, valorcomjuros 0 and this machine's
    // host name. Clearing the marks puts back the exact earlier values.
    void markingKeys() {
        searchFor("TSpeedButton11", "20");
        const QString row =
            "SELECT Controle, Pago, TotalPg, valorcomjuros, NomeComputador FROM "
            "receber WHERE Controle IN (1,2,3) ORDER BY Controle";
        const QStringList before = rows(row);
        auto color = [&](int c) {
            return TFrmFinanciamento::rowTextColor(w->MyReceber->record(rowOf(c)), today);
        };
        // Row 1 is overdue and shows red. Row 2 is due in 20 days and shows green; a marked row
        // shows blue.
        QCOMPARE(color(1), QColor(Qt::red));  // overdue
        QCOMPARE(color(2), QColor(0, 128, 0));
        QVERIFY(!w->lblControle->isVisible());

        insertOn(1);
        QCOMPARE(shown(), QString("1 | R$ 100,00 | 100,00"));
        QVERIFY(w->lblControle->isVisible());
        // The label shows the CodigoNota of the marked row, 500, not its Controle.
        QCOMPARE(w->lblControle->text(), QString("Nº de Controle : 500"));
        QCOMPARE(color(1), QColor(Qt::blue));
        QCOMPARE(rows("SELECT Pago, TotalPg, valorcomjuros, NomeComputador FROM receber WHERE "
                      "Controle=1"),
                 QStringList{"F|100.00|0.00|" + QSysInfo::machineHostName()});
        insertOn(2);
        // Marks add up: 100,00 + 150,00 = 250,00.
        QCOMPARE(shown(), QString("2 | R$ 250,00 | 250,00"));
        QCOMPARE(w->MyReceber->value(w->MyReceber->currentRow(), "Controle").toInt(), 2);
        // A second Insert on row 1 unmarks it: 250,00 − 100,00 = 150,00, and the row is red again.
        insertOn(1);
        QCOMPARE(shown(), QString("1 | R$ 150,00 | 150,00"));
        QCOMPARE(color(1), QColor(Qt::red));

        // Keypad plus: every listed row but the one a batch holds.
        BoxRecorder boxes;
        // Row 7 is refused with one message while the others are marked: 150 + 100 + 200 = 450,00.
        key(Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(boxes.texts, QStringList{"Parcela em uso em outra estação."});
        QCOMPARE(shown(), QString("3 | R$ 450,00 | 450,00"));
        // Marks keep the order they were made: row 2 from before, then 1 and 3 in list order.
        QCOMPARE(w->marks().controles(), (QList<qint64>{2, 1, 3}));
        QCOMPARE(w->lblControle->text(), QString("Nº de Controle : 500"));
        // Three rows, not four: row 7 was not written.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='F'"), 3);
        // The minus of the main keyboard is not the keypad's.
        key(Qt::Key_Minus);
        QCOMPARE(w->marks().count(), 3);

        key(Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(shown(), QString("0 | R$ 0,00 | 0,00"));
        QVERIFY(!w->lblControle->isVisible());
        // Pago comes back as 'N', NULL and '' respectively, exactly as captured in before.
        QCOMPARE(rows(row), before);
        QCOMPARE(listed(), (QList<int>{1, 2, 3, 7}));  // the list stays as it was
    }

    // A second session claims row 2 under another workstation name before this window tries it.
    void rowHeldByAnotherWorkstation() {
        searchFor("TSpeedButton11", "20");
        auto other = db->connect();
        refinancing::claim(*other, {2}, "OUTRA");
        BoxRecorder boxes;
        insertOn(2);
        QCOMPARE(boxes.texts, QStringList{"Parcela em uso em outra estação."});
        QCOMPARE(shown(), QString("0 | R$ 0,00 | 0,00"));
        QCOMPARE(db->scalar("SELECT NomeComputador FROM receber WHERE Controle=2").toString(),
                 QString("OUTRA"));
        // Its row shows blue: marked, though not here.
        QCOMPARE(TFrmFinanciamento::rowTextColor(w->MyReceber->record(rowOf(2)), today),
                 QColor(Qt::blue));
        // Closing gives back only what this window marked.
        w->close();
        // Pago stays 'F' because the claim came from the other session.
        QCOMPARE(db->scalar("SELECT Pago FROM receber WHERE Controle=2").toString(), QString("F"));
    }

    // Choosing a card plan shows the card number and card type fields; choosing a credit plan
    // hides them again.
    void cardPlanShowsCardFields() {
        choose(w->LkpModali, "CARTAO 2X");
        QVERIFY(w->edtNumeroCartao->isVisible() && w->lblNumeroCartao->isVisible());
        QVERIFY(w->LkpTipoCartao->isVisible());
        QCOMPARE(w->LkpTipoCartao->count(), 2);
        choose(w->LkpModali, "3X SEM ENTRADA");
        QVERIFY(!w->edtNumeroCartao->isVisible() && !w->LkpTipoCartao->isVisible());
    }

    // Note 500 refinanced for 450,00: 150,00 down by PIX and two of 150,00;
    // then a due date and a value adjusted in the viewer.
    void wholeRefinancing() {
        searchFor("SpeedButton3", "500");
        key(Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(shown(), QString("3 | R$ 450,00 | 450,00"));
        QTest::keyClicks(w->edtValorReceber, "450");
        choose(w->LkpModali, "ENTRADA + 2X");
        choose(w->cboTipoFinanciamento, "PIX");
        // The viewer button stays disabled until a refinancing has been confirmed.
        QVERIFY(!w->BitBtn3->isEnabled());
        BoxRecorder boxes;
        // Plan 2 asks for a down payment, so confirming opens this dialog; the callback types 150
        // and accepts.
        ModalDriver<Tfrmvalent> entrada([](Tfrmvalent *e) {
            QTest::keyClicks(e->edtEntrada, "150");
            e->btnOK->click();
        });
        w->BitBtn1->click();
        QVERIFY(entrada.seen);
        QCOMPARE(boxes.texts, QStringList());

        // New rows get Controle values above the fixture's 7. The down payment is 500/0, settled
        // today with Pago 'S'. The installments 500/1 and 500/2 are left open, and every new row
        // carries Total 450.
        QCOMPARE(rows("SELECT Controles, Condicao, DataVenc, DataQuitacao, Pago, Valor, Total "
                      "FROM receber WHERE Controle > 7 ORDER BY Controle"),
                 (QStringList{"500/0|ENTRADA REFINAN.|" + br(0) + "|" + br(0) + "|S|150.00|450.00",
                              "500/1|1º PARCELA REFINAN.|" + br(30) + "|-|-|150.00|450.00",
                              "500/2|2º PARCELA REFINAN.|" + br(60) + "|-|-|150.00|450.00"}));
        // Only the down payment enters the cash book: 150,00 by PIX, with operator, shift and
        // branch taken from the fixture.
        QCOMPARE(rows("SELECT CodigoNota, Data, Credito, especie, Usuario, Turno, codigofilial, "
                      "filial FROM caixa"),
                 QStringList{"500|" + br(0) + "|150.00|PIX|MARIA|7|1.00|MATRIZ"});
        // The old rows stay marked and now point to note 500, refinanced today.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Controle IN (1,2,3) AND Pago='F' AND "
                       "reffinan='500' AND datareffinan=CURDATE()"),
                 3);
        // The screen is ready for the next refinancing.
        QCOMPARE(listed(), QList<int>{});
        QCOMPARE(shown(), QString("0 | R$ 0,00 | 0,00"));
        QVERIFY(!w->BitBtn1->isEnabled());
        QVERIFY(w->BitBtn3->isEnabled());
        // Search and date are cleared, while value and method are kept. confirmedNote is the note
        // the viewer opens with.
        QVERIFY(w->edtLocalizar->text().isEmpty() && w->edtDataRefinanciamento->text().isEmpty());
        QCOMPARE(w->edtValorReceber->text(), QString("450"));
        QCOMPARE(w->cboTipoFinanciamento->currentText(), QString("PIX"));
        QCOMPARE(w->confirmedNote(), QString("500"));

        QStringList listedInViewer;
        // The viewer lists only the installments, not 500/0. Column 1 holds Controles, column 3
        // the due date and column 7 the value.
        ModalDriver<TFrmVisualizarParcelasFinanciadas> viewer(
            [&](TFrmVisualizarParcelasFinanciadas *v) {
                DbGrid *g = v->CRDBGrid1;
                for (int r = 0; r < g->model()->rowCount(); ++r)
                    listedInViewer << g->datasetModel()->displayText(r, 1) + " " +
                                          g->datasetModel()->displayText(r, 3);
                auto type = [g](int row, int col, const QString &text) {
                    QLineEdit *editor = typeInCell(g, row, col, text);
                    if (editor) QTest::keyClick(editor, Qt::Key_Return);
                    return editor != nullptr;
                };
                QVERIFY(!type(0, 0, "9"));  // the note number is not editable
                QVERIFY(type(0, 3, "15/03/2030"));
                QTest::keyClick(g, Qt::Key_Down);  // leaving the row saves it
                QVERIFY(type(1, 7, "175,50"));
                v->findChild<QPushButton *>("Panel3")->click();  // saved on the way out
            });
        w->BitBtn3->click();
        QVERIFY(viewer.seen);
        QCOMPARE(listedInViewer, (QStringList{"500/1 " + br(30), "500/2 " + br(60)}));
        // 500/0 is left out. The first installment has the new due date; the second keeps its date
        // and now holds 175,50.
        QCOMPARE(rows("SELECT CodigoNota, DataVenc, Valor FROM receber WHERE Controle > 7 AND "
                      "Controles <> '500/0' ORDER BY Controle"),
                 (QStringList{"500|15/03/2030|150.00", "500|" + br(60) + "|175.50"}));
    }

    // A value in the viewer past the money limit is said, naming its
    // column, and the cell keeps what it had.
    void viewerRefusesTooLargeAValue() {
        BoxRecorder boxes;
        TFrmVisualizarParcelasFinanciadas v(dm->MyConnection1, "500");
        v.show();
        DbGrid *g = v.CRDBGrid1;
        QVERIFY(g->model()->rowCount() > 0);
        const QString before = g->datasetModel()->displayText(0, 7);
        QVERIFY(typeInCell(g, 0, 7, "1.000.000.000,00"));
        // This pushes the still-open editor's text through the grid's commit, as leaving the cell
        // would.
        g->commitOpenEditor();
        QCOMPARE(boxes.texts, QStringList{"O valor de \"Parcelas R$\" passa do limite de "
                                          "999.999.999,99. Nada foi gravado."});
        QCOMPARE(g->datasetModel()->displayText(0, 7), before);
        v.done(0);
        // The database holds no such value afterwards.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Valor > 999999999"), 0);
    }

    // "Imprimir Carnê" in the viewer: an edit still typed is saved first,
    // then the listed installments' booklet is previewed.
    void viewerPrintsTheCarne() {
        TFrmVisualizarParcelasFinanciadas v(dm->MyConnection1, "500");
        v.show();
        QVERIFY(v.CRDBGrid1->model()->rowCount() > 0);
        const qint64 first = v.MyReceber->value(0, "Controle").toLongLong();
        // The edit is left open and uncommitted, so only the print button can be what saves it.
        QVERIFY(typeInCell(v.CRDBGrid1, 0, 7, "77,70"));
        // The preview is rejected as soon as it appears, so the click returns.
        ModalDriver<reports::ReportPreview> preview([](reports::ReportPreview *p) { p->reject(); });
        v.findChild<QPushButton *>("BtnImprimirCarne")->click();
        // The preview is polled for up to 20 seconds rather than expected right after the click.
        QTRY_VERIFY_WITH_TIMEOUT(preview.seen, 20000);
        // The stored 77,70 reads back from the database as "77.7".
        QCOMPARE(db->scalar(QString("SELECT Valor FROM receber WHERE Controle = %1").arg(first))
                     .toString(),
                 QString("77.7"));
        v.done(0);
    }

    // Each refusal says why, writes nothing and leaves "OK" for another try.
    void refusals_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("no payment method") << "500" << QList<int>{1} << "3X SEM ENTRADA"
                                           << ""
                                           << ""
                                           << "Telvo Sistemas, Atenção !!!"
                                           << "Tipo de Financiamento está Vazia!!!";
        QTest::newRow("no mark") << "500" << QList<int>{} << "3X SEM ENTRADA"
                                 << "DINHEIRO"
                                 << ""
                                 << "Atenção"
                                 << "Nenhuma parcela marcada !!!";
        QTest::newRow("no plan") << "500" << QList<int>{1} << ""
                                 << "DINHEIRO"
                                 << ""
                                 << "Informação"
                                 << "Selecione uma modalidade de venda.";
        QTest::newRow("two clients") << "CAR" << QList<int>{1, 4} << "3X SEM ENTRADA"
                                     << "DINHEIRO"
                                     << ""
                                     << "Atenção"
                                     << "Parcelas de clientes diferentes !!!";
        QTest::newRow("down payment as large as the amount")
            << "500" << QList<int>{1} << "ENTRADA + 2X"
            << "DINHEIRO"
            << "100"
            << "Atenção"
            << "Valor da Entrada deve ser menor que o Valor a Receber Com Juros !!!";
    }
    void refusals() {
        QFETCH(QString, search);
        QFETCH(QList<int>, marks);
        QFETCH(QString, plan);
        QFETCH(QString, method);
        QFETCH(QString, entrada);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Only "CAR" needs the name search, which lists both clients. The other cases search by
        // note.
        searchFor(search == "CAR" ? "TSpeedButton" : "SpeedButton3", search);
        for (int c : marks) insertOn(c);
        QTest::keyClicks(w->edtValorReceber, "100");
        if (!plan.isEmpty()) choose(w->LkpModali, plan);
        if (!method.isEmpty()) choose(w->cboTipoFinanciamento, method);
        const QStringList before = everything();
        BoxRecorder boxes;
        ModalDriver<Tfrmvalent> dialog([&](Tfrmvalent *e) {
            QTest::keyClicks(e->edtEntrada, entrada);
            e->btnOK->click();
        });
        w->BitBtn1->click();
        // The down-payment dialog appears only in the case that supplies one, the plan-2 case.
        QCOMPARE(dialog.seen, !entrada.isEmpty());
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(boxes.titles, QStringList{title});
        QCOMPARE(everything(), before);
        QVERIFY(w->BitBtn1->isEnabled());
        // A refusal keeps the marks, so the user can correct the form and confirm again.
        QCOMPARE(w->marks().count(), marks.size());
    }

    // However the window is left, what it marked goes back as it was.
    void marksGivenBack_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        QTest::newRow("&Cancelar") << "BitBtn2" << false << "Existem Registro Selecionado !!!";
        QTest::newRow("Escape") << "Escape" << false << "Existem Registro Selecionado !!!";
        QTest::newRow("a new search") << "SpeedButton3" << false << "";
        QTest::newRow("X") << "Panel3" << true << "";
        QTest::newRow("Novo &Refinanciamento") << "TSpeedButton12" << true << "";
    }
    void marksGivenBack() {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        // The snapshot is taken before any mark, so the final comparison proves the marks were
        // given back.
        const QStringList before = everything();
        searchFor("SpeedButton3", "500");
        insertOn(1);
        insertOn(3);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='F'"), 2);
        BoxRecorder boxes;
        if (how == "Escape")
            key(Qt::Key_Escape);
        else
            w->button(how)->click();
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w->isVisible(), !closes);
        // Whichever way it goes, the tables match the snapshot taken before marking.
        QCOMPARE(everything(), before);
        if (!closes) QCOMPARE(shown(), QString("0 | R$ 0,00 | 0,00"));
    }

    // Marks a window never gave back (the program was killed) go back when
    // the window opens again on this workstation.
    void leftoversGivenBackOnOpen() {
        // The window is closed first, so the rows set below look like marks left behind by an
        // earlier run on this machine.
        w.reset();
        // Rows 2 and 3 get a mark from this host with no refinancing note.
        db->exec(QString("UPDATE receber SET Pago='F', TotalPg=Valor, valorcomjuros=0, "
                         "NomeComputador='%1' WHERE Controle IN (2,3)")
                     .arg(QSysInfo::machineHostName()));
        // A refinancing confirmed here stays as it is.
        db->exec(QString("UPDATE receber SET Pago='F', TotalPg=Valor, valorcomjuros=0, "
                         "NomeComputador='%1', reffinan='600', datareffinan='%2' WHERE Controle=4")
                     .arg(QSysInfo::machineHostName(), d(-1)));
        // Opening the window must find the two leftovers and report them in one message.
        BoxRecorder boxes;
        openWindow();
        QCOMPARE(boxes.texts, QStringList{"2 parcela(s) marcada(s) nesta estação e não "
                                          "refinanciada(s) foram desmarcada(s)."});
        // What each row held before is not known any more: open, as null.
        QCOMPARE(rows("SELECT Pago, TotalPg, valorcomjuros, NomeComputador FROM receber WHERE "
                      "Controle IN (2,3)"),
                 (QStringList{"-|-|-|-", "-|-|-|-"}));
        // Row 4 keeps its mark because it carries a refinancing note.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='F' AND Controle=4"), 1);
    }

    // The window's session killed right before a mark or a confirmation:
    // the unit runs again on a new session, once.
    void connectionKilled_data() {
        QTest::addColumn<bool>("whileConfirming");
        QTest::newRow("during marking") << false;
        QTest::newRow("during confirmation") << true;
    }
    void connectionKilled() {
        QFETCH(bool, whileConfirming);
        // The counter is reset so that the check below counts exactly one lost connection in this
        // case.
        ConnectionLostCount() = 0;
        searchFor("SpeedButton3", "500");
        if (!whileConfirming) db->kill(dm->MyConnection1->threadId());
        key(Qt::Key_Plus, Qt::KeypadModifier);
        // All three marks landed whether or not the session had been killed before them.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='F'"), 3);
        QCOMPARE(w->marks().count(), 3);
        QTest::keyClicks(w->edtValorReceber, "450");
        choose(w->LkpModali, "3X SEM ENTRADA");
        choose(w->cboTipoFinanciamento, "DINHEIRO");
        if (whileConfirming) db->kill(dm->MyConnection1->threadId());
        BoxRecorder boxes;
        w->BitBtn1->click();
        // Losing the connection must raise no message box.
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(ConnectionLostCount(), 1);
        // Three new rows: plan 1 splits 450,00 into three of 150,00, and the confirmation ran
        // once, not twice.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Controle > 7"), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE reffinan='500' AND Pago='F'"), 3);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstRefinancingGui)
#include "tst_refinancing_gui.moc"
