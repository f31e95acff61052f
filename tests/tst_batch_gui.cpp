// The two batch windows driven offscreen through their real widgets: the
// card batch by type and period, and the crediário batch from the search
// to the receipt sent to a file-backed matrix printer.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings.h"
#include "data/tdm.h"
#include "settlement/ui/matrixpreview.h"
#include "settlement/ui/tfrmbaixalote1.h"
#include "settlement/ui/tfrmbaixalote2.h"
#include "widgets/tfrmvalpagar.h"
#include "tests/support/boxes.h"
#include "tests/support/modal.h"
#include "tests/support/money.h"
#include "tests/support/rowtext.h"
#include "tests/support/testdb.h"
#include "widgets/dbgrid.h"

using namespace cr;
using crtest::BoxRecorder;
using crtest::ModalDriver;

// Each test builds its window on the stack and drives it with clicks and keys. The window is
// destroyed when the test returns. Dates come from the real current day because the windows and
// the checks with CURDATE() use it.
class TstBatchGui : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // The data module started in initTestCase stays installed for every window. cleanupTestCase
    // uninstalls it before dm is destroyed with the test object.
    std::unique_ptr<TDM> dm;
    QTemporaryDir dir;
    // Captured once, so fixture dates and the typed tomorrow all come from the same day.
    const QDate today = QDate::currentDate();
    // Gives the ISO date text used in SQL. For example, d(-10) is ten days before today.
    QString d(int offset) const { return today.addDays(offset).toString(Qt::ISODate); }

    // VISA installments 10, 11 due today, 12 due tomorrow. JOAO PEREIRA
    // owes 100,00 ten days late (20), 40,50 (21) and 59,50 (22).
    void fixture() {
        // configuracao is cleared too, because its Nome is the company name the receipt prints and
        // the printer bytes are checked for it.
        for (const char *t : {"receber", "caixa", "funcionario", "tipocartao", "configuracao"})
            db->exec(QString("DELETE FROM %1").arg(t));
        db->exec("INSERT INTO configuracao (Nome) VALUES ('LOJA TELVO MODAS')");
        db->exec(
            "INSERT INTO tipocartao (CodigoCartao, NomeCartao) VALUES (1,'VISA'),(2,'MASTER')");
        // %1 is the issue date, 40 days ago. %2 makes 10 and 11 due today and %3 makes 12 due
        // tomorrow. 20 is ten days late (%4), while 21 and 22 fall due in 20 and 5 days (%5, %6).
        db->exec(QString("INSERT INTO receber (Controle, CodigoNota, CodigoCliente, Nome, "
                         "DataEmissao, DataVenc, Valor, CodigoTipoCartao) VALUES "
                         "(10,'700',571,'CARTAO VISA','%1','%2',50.10,1),"
                         "(11,'701',571,'CARTAO VISA','%1','%2',20.00,1),"
                         "(12,'702',571,'CARTAO VISA','%1','%3',30.05,1),"
                         "(20,'800',30,'JOAO PEREIRA','%1','%4',100.00,NULL),"
                         "(21,'800',30,'JOAO PEREIRA','%1','%5',40.50,NULL),"
                         "(22,'801',30,'JOAO PEREIRA','%1','%6',59.50,NULL)")
                     .arg(d(-40), d(0), d(1), d(-10), d(20), d(5)));
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    static void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w, k, m);
    }

    // JOAO PEREIRA listed and his first installment (20) marked.
    void markJoaosFirst(TFrmbaixalote2 &w) {
        w.edtLocalizar->setText("JOAO");
        w.SpeedButton2->click();
        QCOMPARE(w.MyReceber->value(0, "Controle").toInt(), 20);
        w.MyReceber->setCurrentRow(0);
        key(w.DBGrid1, Qt::Key_Insert);
    }

private slots:
    // Settings are reset and then set before startDataModule, so the module starts with 0.5 %
    // interest a day, the printer file in dir and MARIA as user.
    void initTestCase() {
        QVERIFY(dir.isValid());
        db = std::make_unique<crtest::TestDb>("batch_gui");
        settings() = Settings();
        settings().jurosDia = 0.5;
        settings().impressoraMatricial = dir.filePath("lp0");
        currentUserName() = "MARIA";
        dm = db->startDataModule();
    }
    void init() { fixture(); }
    void cleanupTestCase() { setDM(nullptr); }

    // BitBtn1 before any search must write nothing. After the search only 10 and 11, due today,
    // are listed and settled, and 12 stays open. From the query only the concatenated keys are
    // compared, not the sum.
    void cardBatch() {
        Tfrmbaixalote1 w;
        w.show();
        QCOMPARE(w.LkpTipoCartao->count(), 2);  // MASTER, VISA by name
        w.LkpTipoCartao->setCurrentIndex(w.LkpTipoCartao->findText("VISA"));
        w.BitBtn1->click();  // nothing listed yet: nothing written
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='S'"), 0);
        w.SpeedButton2->click();
        QCOMPARE(w.MyReceber->rowCount(), 2);
        w.BitBtn1->click();
        QCOMPARE(db->query("SELECT GROUP_CONCAT(Controle ORDER BY Controle), SUM(TotalPg) FROM "
                           "receber WHERE Pago='S' AND DataQuitacao = CURDATE()")
                     .rows[0]
                     .value(0, {})
                     .toString(),
                 QString("10,11"));
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Controle=12 AND Pago IS NULL"), 1);
    }

    // The refusal shows its box and opens no query.
    void emptySearchRefused() {
        TFrmbaixalote2 w;
        w.show();
        BoxRecorder boxes;
        w.SpeedButton2->click();
        QTRY_COMPARE(boxes.texts, QStringList{"Nome do Cliente em Branco !!!"});
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        QVERIFY(!w.MyReceber->isActive());
    }

    // The key codes are mapped to key clicks in markingKeys. The totals use Valor, not the amount
    // with interest: one mark on 20 shows 100,00, and all three show 100,00 + 40,50 + 59,50 =
    // 200,00. Insert then keypad plus still counts 20 once.
    void markingKeys_data() {
        QTest::addColumn<QList<int>>("keys");  // Ins = 0, keypad + = 1, keypad - = 2
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("total");
        QTest::newRow("Ins on the first row") << QList<int>{0} << "1"
                                              << "R$ 100,00";
        QTest::newRow("Ins twice: unmarked") << QList<int>{0, 0} << "0"
                                             << "R$ 0,00";
        QTest::newRow("keypad +: all three") << QList<int>{1} << "3"
                                             << "R$ 200,00";
        QTest::newRow("Ins then +: three, counted once") << QList<int>{0, 1} << "3"
                                                         << "R$ 200,00";
        QTest::newRow("+ then -") << QList<int>{1, 2} << "0"
                                  << "R$ 0,00";
    }
    void markingKeys() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, count);
        QFETCH(QString, total);
        {
            TFrmbaixalote2 w;
            w.show();
            // Typing lowercase must show uppercase in the field.
            QTest::keyClicks(w.edtLocalizar, "joao");
            QCOMPARE(w.edtLocalizar->text(), QString("JOAO"));
            w.SpeedButton2->click();
            QCOMPARE(w.MyReceber->rowCount(), 3);
            for (int k : keys) {
                if (k == 0) key(w.DBGrid1, Qt::Key_Insert);
                if (k == 1) key(w.DBGrid1, Qt::Key_Plus, Qt::KeypadModifier);
                if (k == 2) key(w.DBGrid1, Qt::Key_Minus, Qt::KeypadModifier);
            }
            QCOMPARE(w.lblQuantidade->text(), count);
            QCOMPARE(w.lblSelecionados->text(), total);
            // The label count must equal the rows with TotalPg set, so every mark is written to
            // the database as soon as it is made.
            QCOMPARE(this->count("SELECT COUNT(*) FROM receber WHERE TotalPg IS NOT NULL"),
                     count.toInt());
            // QAbstractButton::click does nothing on a disabled button, so the button is enabled
            // first to make the handler run.
            w.BitBtn2->setEnabled(true);
            w.BitBtn2->click();  // "&Cancelar": our marks given back
        }
        QCOMPARE(this->count("SELECT COUNT(*) FROM receber WHERE TotalPg IS NOT NULL"), 0);
    }

    // Ten days late, 100,00 at 0,5 % a day: 105,00 typed, received and in
    // the cash book; the receipt reaches the printer file.
    // With a 2% fee the mark of 100,00 ten days late at 0,33% a day is
    // 100 + 3,30 + 2,00 = 105,30, the amount the settlement window and the
    // letter show; TotalPg stays the installment's value.
    void markWithLateFee() {
        settings().jurosDia = 0.33;
        settings().multaReceber = 2;
        // The guard restores the suite's values even when a failed QCOMPARE returns from the
        // function early, so later tests keep 0.5 % and no fee.
        const auto restore = qScopeGuard([] {
            settings().jurosDia = 0.5;
            settings().multaReceber = 0;
        });
        TFrmbaixalote2 w;
        w.show();
        markJoaosFirst(w);
        QCOMPARE(crtest::money(w.MyReceber->value(0, "valorbaixar").toDouble()), QString("105.30"));
        // The three amount columns all hold 105.30, while TotalPg stays 100.00.
        QCOMPARE(crtest::rowsText(db->query("SELECT Valorjuros, JurosDesconto, valorbaixar, "
                                            "TotalPg FROM receber WHERE Controle = 20"),
                                  false),
                 QStringList{"105.30|105.30|105.30|100.00"});
        w.BitBtn2->setEnabled(true);
        w.BitBtn2->click();  // "&Cancelar": the mark given back
    }

    // The typed amount goes through the Tfrmvalpagar dialog, with a decimal comma. The selected
    // total still shows the marked 100,00, and OK stays disabled until BitBtn3 fills
    // edtValorReceber with 105,00. Two refusals come first, a blank type and then tomorrow's date,
    // and neither writes to caixa. Clearing the date lets it fall back to today.
    void settleWithInterestAndReceipt() {
        TFrmbaixalote2 w;
        w.show();
        markJoaosFirst(w);
        QCOMPARE(crtest::money(w.MyReceber->value(0, "valorbaixar").toDouble()), QString("105.00"));
        {
            ModalDriver<Tfrmvalpagar> typer([](Tfrmvalpagar *dlg) {
                dlg->edtValor->setText("105,00");
                dlg->btnOK->click();
            });
            w.valorParaBaixar();
            QVERIFY(typer.seen);
        }
        QCOMPARE(w.lblSelecionados->text(), QString("R$ 100,00"));
        QVERIFY(!w.BitBtn1->isEnabled());
        w.BitBtn3->click();
        QCOMPARE(w.edtValorReceber->text(), QString("105,00"));
        QVERIFY(w.BitBtn1->isEnabled());
        {
            BoxRecorder boxes;
            w.BitBtn1->click();  // no type yet
            QTRY_COMPARE(boxes.texts, QStringList{"Tipo de Pagamento Está em Branco !!!"});
        }
        w.cboTipoPagamento->setEditText("DINHEIRO");
        {
            BoxRecorder boxes;
            w.DTPagamento->setText(today.addDays(1).toString("dd/MM/yyyy"));
            w.BitBtn1->click();
            QTRY_COMPARE(boxes.texts,
                         QStringList{"Ops,Data da Baixa Maior que a Data do Dia Corrente  !!!!"});
            QCOMPARE(boxes.titles, QStringList{"Telvo Sistemas, Atenção !!!"});
        }
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        w.DTPagamento->clear();
        QStringList previewText;
        {
            // The preview's receipt text is read from the accessible name of its page widget
            // before printing, so both the shown text and the file bytes can be checked.
            ModalDriver<TfrmMatrixPreview> printer([&](TfrmMatrixPreview *p) {
                previewText << p->findChild<QWidget *>("PaginaMatricial")->accessibleName();
                p->btnImprimir->click();
            });
            w.BitBtn1->click();
            QVERIFY(printer.seen);
        }
        QCOMPARE(crtest::money(w.lastResult().total), QString("105.00"));
        QCOMPARE(db->query("SELECT Credito FROM caixa").rows.size(), 1);
        QCOMPARE(crtest::money(db->scalar("SELECT Credito FROM caixa").toDouble()),
                 QString("105.00"));
        // After settling, TotalPg holds the typed 105 and DataQuitacao is today. The next check
        // confirms no row is left marked but unpaid.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Controle=20 AND Pago='S' AND "
                       "DataQuitacao=CURDATE() AND TotalPg=105"),
                 1);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE TotalPg IS NOT NULL AND Pago IS NULL"),
                 0);
        QVERIFY(previewText.value(0).contains("Valor Pago                         105,00"));
        QFile f(settings().impressoraMatricial);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\x1b@"));
        QVERIFY(bytes.contains("105,00\r\n"));
        QVERIFY(bytes.contains("LOJA TELVO MODAS"));
        // After the batch the count resets to 0 and OK is disabled again.
        QCOMPARE(w.lblQuantidade->text(), QString("0"));
        QVERIFY(!w.BitBtn1->isEnabled());
    }

    // A printer that refuses the job: told, the settlement stays committed,
    // and the same preview prints once the printer is back.
    void printerRefusalKeepsTheSettlement() {
        // The printer path lies in a folder that does not exist yet, so the first print is
        // refused. The preview must stay open, and once the folder exists the same preview prints.
        // The saved path is restored afterwards.
        const QString saved = settings().impressoraMatricial;
        const QString later = dir.filePath("later/lp0");
        settings().impressoraMatricial = later;
        TFrmbaixalote2 w;
        w.show();
        w.edtLocalizar->setText("JOAO");
        w.SpeedButton2->click();
        // Keypad plus marks all three rows, so 100,00 + 40,50 + 59,50 gives 200,00 to receive.
        key(w.DBGrid1, Qt::Key_Plus, Qt::KeypadModifier);
        w.BitBtn3->click();
        QCOMPARE(w.edtValorReceber->text(), QString("200,00"));
        w.cboTipoPagamento->setEditText("PIX");
        QStringList told;
        {
            ModalDriver<TfrmMatrixPreview> printer([&](TfrmMatrixPreview *p) {
                {
                    BoxRecorder boxes;
                    p->imprimir();
                    told = boxes.texts;
                }
                QVERIFY(p->isVisible());
                QDir().mkpath(dir.filePath("later"));
                p->btnImprimir->click();
            });
            w.BitBtn1->click();
            QVERIFY(printer.seen);
        }
        settings().impressoraMatricial = saved;
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].startsWith("Impressora " + later));
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='S' AND Controle IN (20,21,22)"),
                 3);
        QCOMPARE(crtest::money(db->scalar("SELECT SUM(Credito) FROM caixa").toDouble()),
                 QString("200.00"));
        QFile f(later);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("200,00\r\n"));
    }
    // Settled on another workstation between marking and "&OK": left out,
    // the operator told how many; the rest settled with its receipt.
    void settledElsewhereIsLeftOut() {
        // Row 22 is settled by the administrator after the amount is filled but before OK. The
        // preview is closed without printing, and one box reports the row left out. Caixa holds
        // 100,00 + 40,50 = 140,50, with no row for 22's nota 801.
        TFrmbaixalote2 w;
        w.show();
        w.edtLocalizar->setText("JOAO");
        w.SpeedButton2->click();
        key(w.DBGrid1, Qt::Key_Plus, Qt::KeypadModifier);
        w.BitBtn3->click();
        db->exec("UPDATE receber SET Pago='S', DataQuitacao=CURDATE() WHERE Controle=22");
        w.cboTipoPagamento->setEditText("DINHEIRO");
        BoxRecorder boxes;
        ModalDriver<TfrmMatrixPreview> preview([](TfrmMatrixPreview *p) { p->btnFechar->click(); });
        w.BitBtn1->click();
        QVERIFY(preview.seen);
        QCOMPARE(boxes.texts,
                 QStringList{"1 parcela(s) já quitada(s) em outra estação ficaram fora da baixa."});
        QCOMPARE(w.lastResult().settled, 2);
        QCOMPARE(crtest::money(db->scalar("SELECT SUM(Credito) FROM caixa").toDouble()),
                 QString("140.50"));
        QCOMPARE(count("SELECT COUNT(*) FROM caixa WHERE CodigoNota='801'"), 0);
    }
};

// The windows need a full application object, unlike the non-GUI suite.
QTEST_MAIN(TstBatchGui)
#include "tst_batch_gui.moc"
