// The settlement and payment windows driven offscreen through their real
// widgets: searches and their messages, days late and interest, the checks
// of "&Baixa", what "Salvar" writes, and whole payments in cash, cheque and
// bank, plus an installment settled meanwhile at another workstation.
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <functional>

#include "core/settings.h"
#include "data/tdm.h"
#include "receivables/ui/tfrmreceber.h"
#include "sales/ui/tfrmvendas01.h"
#include "settlement/posting.h"
#include "settlement/ui/tfrmbaixa.h"
#include "settlement/ui/tfrmformapag.h"
#include "widgets/tfrmvalent.h"
#include "widgets/tfrmvalpagar.h"
#include "tests/support/boxes.h"
#include "tests/support/modal.h"
#include "tests/support/qrscan.h"
#include "settlement/ui/pixqrdialog.h"
#include "core/pix.h"
#include "tests/support/money.h"
#include "tests/support/testdb.h"
#include "widgets/dateedit.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

using namespace cr;
using crtest::BoxRecorder;

// Offscreen GUI tests of the settlement window. initTestCase builds the test database and one data
// module for the whole run. Before every slot, init() reloads the fixture rows and opens a fresh
// TFrmBaixa. cleanup() destroys that window and zeroes the late-fee settings, so no test sees
// another's edits.
class TstSettlementGui : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;
    // Declared after db, so it is destroyed first: members go in reverse order of declaration, and
    // the data module never outlives its database.
    std::unique_ptr<TDM> dm;
    // The window under test. Some slots replace it after changing settings, because a window built
    // earlier would not show the new settings.
    std::unique_ptr<TFrmBaixa> w;
    // Taken once when the test object is built, so the fixture dates and every expected amount use
    // the same day.
    const QDate today = QDate::currentDate();

    // ISO date text for SQL, counted in days from today; for example d(-1) is yesterday and d(30)
    // is thirty days ahead.
    QString d(int offset) const { return today.addDays(offset).toString(Qt::ISODate); }

    // Empties every table the tests write to, then inserts the rows below. Client 20 has three
    // open installments of note 500, due yesterday, today and in 30 days, plus one paid
    // installment of note 501. Client 21 has one open row whose Pago is NULL, and client 22 has
    // one row on a cancelled note.
    void fixture() {
        for (const char *t : {"receber", "caixa", "cheque", "contacorrente", "funcionario",
                              "filial", "turno", "conta", "itenssaida", "recebertemp"})
            db->exec(QString("DELETE FROM %1").arg(t));
        // Placeholders: %1 is the issue date 40 days ago, %2 yesterday, %3 today, %4 in 30 days,
        // and %5 five days ago. %5 is both the due date and the settlement date of the paid row 4.
        db->exec(
            QString(
                "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
                "DataEmissao, DataVenc, DataQuitacao, Valor, Total, CodigoFuncionario, "
                "Condicao, NFCancelada, Pago) VALUES "
                "(1,'500','500/1',20,'CARLOS PEREIRA','%1','%2',NULL,100,300,3,'1/3','N','N'),"
                "(2,'500','500/2',20,'CARLOS PEREIRA','%1','%3',NULL,100,300,3,'2/3','N','N'),"
                "(3,'500','500/3',20,'CARLOS PEREIRA','%1','%4',NULL,100,300,3,'3/3','N','N'),"
                "(4,'501','501/1',20,'CARLOS PEREIRA','%1','%5','%5',80,80,3,'1/1','N','S'),"
                "(5,'600','600/1',21,'CARLA SOUZA','%1','%4',NULL,50,50,NULL,'1/1','N',NULL),"
                "(6,'700','700/1',22,'CELSO CANCELADO','%1','%4',NULL,70,70,NULL,'1/1','S',NULL)")
                .arg(d(-40), d(-1), d(0), d(30), d(-5)));
        // Employee 3 is the one the client-20 installments name; daysLateAndAmountDue reads this
        // name back from edtfuncionario.
        db->exec("INSERT INTO funcionario (CodigoFuncionario, NomeFuncionario) VALUES (3,'JOAO')");
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (1,'MATRIZ')");
        // Shift 7 is the shift that reverseFromTheMainWindow passes in its settlement context.
        db->exec("INSERT INTO turno (controle, descricao) VALUES (7,'MANHA')");
        // The only account, so the bank page of the payment window lists exactly one row, and its
        // number is what contacorrente receives.
        db->exec(
            "INSERT INTO conta (codigoconta, banco, agencia, conta) VALUES "
            "(1,'BANCO DO BRASIL','1234','56789-0')");
        // Two item rows of note 500 at a price of 10, with quantities 2 and 1. salesOfTheNote
        // expects them as a single grid row showing 30,00.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigocliente, Codigoproduto, Produto, Preco, Qt) "
            "VALUES (500,20,1,'CAMISA',10,2),(500,20,1,'CAMISA',10,1)");
    }

    // Finds a window button by its object name through TFrmBaixa::button.
    QPushButton *btn(const char *name) { return w->button(QString::fromLatin1(name)); }
    // Returns the Controle of every row the window lists, sorted so the comparisons do not depend
    // on the order the query returns.
    QList<int> listed() {
        QList<int> out;
        Dataset *ds = w->MytbReceber;
        for (int r = 0; r < ds->rowCount(); ++r) out << ds->value(r, "Controle").toInt();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Makes the row with this Controle current. If several rows matched, the last would win. If
    // none matches, the QCOMPARE fails the test.
    void pick(int controle) {
        Dataset *ds = w->MytbReceber;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, "Controle").toInt() == controle) ds->setCurrentRow(r);
        // A failing QCOMPARE returns only from this helper. The caller goes on running, although
        // the test is already marked failed.
        QCOMPARE(ds->value(ds->currentRow(), "Controle").toInt(), controle);
    }
    // Client 20 listed, installment `controle` chosen, date and amount typed.
    void typeSettlement(int controle, const QString &date, const QString &amount) {
        // The code search for client 20 lists installments 1 to 3, since row 4 is already paid.
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(controle);
        // Page 1 holds the settlement fields, and the amount field starts hidden there.
        w->PageControl1->setCurrentIndex(1);
        QVERIFY(!w->edtTotalPg->isVisible());
        // A real click is used because the amount field is revealed when the operator reaches the
        // date field; setText would not reveal it.
        QTest::mouseClick(w->edtDataQuitacao, Qt::LeftButton);
        QVERIFY(w->edtTotalPg->isVisible());  // shown once the date is touched
        // Typed as eight digits; todayTyped gives them in day, month, year order.
        QTest::keyClicks(w->edtDataQuitacao, date);
        QTest::mouseClick(w->edtTotalPg, Qt::LeftButton);  // as the operator moves on
        QTest::keyClicks(w->edtTotalPg, amount);
    }
    // Today as the digits an operator types into a date field.
    QString todayTyped() const { return today.toString("ddMMyyyy"); }

    // Runs "&Baixa" and drives the payment window with `steps` once it is
    // up; a BoxRecorder of the caller gives message boxes their default
    // button (Yes to confirm, No to the receipt).
    void payThrough(const std::function<void(TFrmFormaPag *)> &steps) {
        // The lambda runs only while a TFrmFormaPag is up; driver.seen records whether it ever
        // opened.
        crtest::ModalDriver<TFrmFormaPag> driver([&](TFrmFormaPag *pay) {
            steps(pay);
            // A failed check must not leave a window that refuses to close.
            if (QTest::currentTestFailed() && pay->isVisible()) pay->QDialog::done(0);
        });
        // The checks each caller makes after payThrough read the state left once this click has
        // returned.
        btn("BtnBaixa")->click();
        // Fails when "&Baixa" stopped with a message box before any payment window opened.
        QVERIFY(driver.seen);
    }
    // Reads the value from the database, not from the window. The column name is spliced into the
    // SQL, so only fixed names are passed in.
    QVariant stored(const QString &column, int controle = 1) {
        return db->scalar(
            QString("SELECT %1 FROM receber WHERE Controle=%2").arg(column).arg(controle));
    }
    // Runs a single-value query and returns it as an int.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }

private slots:
    // Runs once before all tests. A jurosDia of 0.33 is the daily interest every expected amount
    // assumes: 100,00 one day late owes 100,33, and ten days late owes 103,30.
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("settlement_gui");
        // Starts from default settings, so no fee, grace period or pix key applies unless a test
        // sets one.
        settings() = Settings();
        settings().jurosDia = 0.33;
        currentUserName() = "MARIA";
        // Built last, after the settings and user name it may read are in place.
        dm = db->startDataModule();
    }
    // The fixture comes before the window, so the window's first queries see the fresh rows.
    void init() {
        fixture();
        dm->tbConta->close();
        w = std::make_unique<TFrmBaixa>();
        w->show();
        // Clicks and isVisible checks in the tests need a window that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The fee and the grace days are set only by lateFeeAndGrace. Zeroing them here keeps a
    // failure there from changing the amounts of later tests.
    void cleanup() {
        w.reset();
        settings().multaReceber = 0;
        settings().carenciaReceber = 0;
    }

    // "QR PIX": hidden without a key; with one, the code of the amount due
    // on today's date or the date of "Calcular para", read back from the
    // screen; a date before today is refused and nothing opens.
    void counterQrPix_data() {
        // A value of 0 leaves "Calcular para" empty, which means today.
        QTest::addColumn<int>("calcularPara");  // days from today; 0: empty
        QTest::addColumn<QString>("amountField");
        // The text the dialog's amount label must show.
        QTest::addColumn<QString>("shown");
        // 100,00 due yesterday at 0,33 % a day: 100,33 today.
        QTest::newRow("today") << 0 << "5406100.33" << "R$ 100,33";
        // In nine days it is ten days late: 100,00 + 3,30.
        QTest::newRow("in nine days") << 9 << "5406103.30" << "R$ 103,30";
    }
    // Runs in three parts: the button stays hidden without a key, the QR dialog appears once a key
    // is set, and a past date is refused.
    void counterQrPix() {
        QFETCH(int, calcularPara);
        QFETCH(QString, amountField);
        QFETCH(QString, shown);
        // The check decodes the rendered image, so without the external tools it cannot run.
        if (!crtest::haveQrTools()) QSKIP("pdftoppm, zbarimg or pdftotext missing");
        w->PageControl1->setCurrentIndex(1);
        // The default settings carry no pix key, so the button is not shown.
        QVERIFY(!btn("BtnQrPix")->isVisibleTo(w.get()));
        settings().pix.chave = QStringLiteral("+5537999887766");
        settings().pix.nomeBeneficiario = QStringLiteral("Loja Modelo");
        settings().pix.cidade = QStringLiteral("Divinópolis");
        // A fresh window is built so that it reads the settings that now hold a key.
        pix::resetNotices();
        w = std::make_unique<TFrmBaixa>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(1);
        w->PageControl1->setCurrentIndex(1);
        QVERIFY(btn("BtnQrPix")->isVisibleTo(w.get()));
        // With no date typed, the amount and date are those of today.
        if (calcularPara)
            QTest::keyClicks(w->edtCalcularPara,
                             today.addDays(calcularPara).toString("ddMMyyyy"));
        QString payload, read, amountShown, dateShown;
        // The temporary directory is removed, with the image in it, when it goes out of scope.
        QTemporaryDir dir;
        // Everything is read while the dialog is up; accept() then lets the click on BtnQrPix
        // return.
        crtest::ModalDriver<PixQrDialog> driver([&](PixQrDialog *dlg) {
            payload = dlg->payload();
            amountShown = dlg->findChild<QLabel *>("lblValor")->text();
            dateShown = dlg->findChild<QLabel *>("lblData")->text();
            const QString png = dir.filePath("qr.png");
            // The widget is grabbed as drawn, so the check covers the image on screen and not only
            // the payload string.
            dlg->findChild<QWidget *>("qrPix")->grab().save(png);
            QProcess zbar;
            // --raw prints only the decoded text and -q silences the rest. The process gets at
            // most 60 seconds.
            zbar.start("zbarimg", {"--raw", "-q", png});
            zbar.waitForFinished(60000);
            read = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
            dlg->accept();
        });
        btn("BtnQrPix")->click();
        // Polled for up to 20 seconds, since seen may turn true only after the click has returned.
        QTRY_VERIFY_WITH_TIMEOUT(driver.seen, 20000);
        // The image read back must carry exactly the payload the dialog holds.
        QCOMPARE(read, payload);
        QVERIFY2(payload.contains(amountField), qPrintable(payload));
        QVERIFY(payload.contains("62070503CR1"));
        // In the payload the beneficiary and city appear in upper case, and the city loses its
        // accent.
        QVERIFY(payload.contains("5911LOJA MODELO6011DIVINOPOLIS"));
        QCOMPARE(amountShown, shown);
        // The date label shows the chosen day, or today when the field was left empty.
        QCOMPARE(dateShown, today.addDays(calcularPara).toString("dd/MM/yyyy"));

        // Yesterday: refused, no code shown, nothing written.
        w->edtCalcularPara->clear();
        // Typed as yesterday, which is before today.
        QTest::keyClicks(w->edtCalcularPara, today.addDays(-1).toString("ddMMyyyy"));
        {
            BoxRecorder boxes;
            btn("BtnQrPix")->click();
            // The refusal is a single message box, and no QR dialog opens.
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY(boxes.texts.first().contains("anterior a hoje"));
        }
        // Nothing is posted to caixa, and installment 1 still has no TotalPg.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM caixa").toInt(), 0);
        QVERIFY(db->scalar("SELECT TotalPg FROM receber WHERE Controle = 1").isNull());
        // The pix settings are cleared so windows in later tests are built with no key and a
        // hidden button.
        settings().pix = {};
    }

    // Runs while dm still exists; dm itself is destroyed with the test object afterwards.
    void cleanupTestCase() { setDM(nullptr); }

    // Row 4 is paid and row 6 belongs to a cancelled note, so no search lists either one. Row 5
    // has Pago NULL and is still listed. All three fixture names begin with C, which is why the
    // name prefix and the letter button both return 1, 2, 3 and 5.
    void searches_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("code: open rows only") << "BtnPorCodigo"
                                              << "20" << QList<int>{1, 2, 3} << "";
        QTest::newRow("code not found")
            << "BtnPorCodigo"
            << "999" << QList<int>{} << "Codigo do Cliente não em contrado !!!";
        QTest::newRow("code empty") << "BtnPorCodigo"
                                    << "" << QList<int>{} << "Codigo do Cliente em Branco !!!";
        QTest::newRow("name prefix, cancelled note out") << "BtnPorNome"
                                                         << "c" << QList<int>{1, 2, 3, 5} << "";
        QTest::newRow("name empty") << "BtnPorNome"
                                    << "  " << QList<int>{} << "Nome do Cliente em Branco !!!";
        // The quote is matched as literal text, so no rows come back and no box appears.
        QTest::newRow("name with a quote stays a text") << "BtnPorNome"
                                                        << "C') OR ('1'='1" << QList<int>{} << "";
        QTest::newRow("note") << "BtnPorNota"
                              << "600" << QList<int>{5} << "";
        QTest::newRow("note empty") << "BtnPorNota"
                                    << "" << QList<int>{} << "Nº da Nota em Branco !!!";
        // The letter button fills the search field with C and searches by that letter, whatever
        // was typed before.
        QTest::newRow("letter") << "BtnC"
                                << "" << QList<int>{1, 2, 3, 5} << "";
    }
    // Each row types into the search field, presses one button, and compares the rows listed with
    // the messages boxed.
    void searches() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        QFETCH(QString, message);
        w->PageControl1->setCurrentIndex(1);
        // Typed key by key so the field's upper-casing runs; the next line checks it.
        QTest::keyClicks(w->edtLocalizar, typed);
        QCOMPARE(w->edtLocalizar->text(), typed.toUpper());
        BoxRecorder boxes;
        w->button(button)->click();
        QCOMPARE(listed(), expected);
        // Either no box at all, or exactly the one message of the row.
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) {
            QCOMPARE(boxes.titles, QStringList{"Atenção"});
            // After a refusal the focus goes back to the search field for retyping.
            QCOMPARE(w->focusWidget(), w->edtLocalizar);
        }
        if (button == "BtnC") QCOMPARE(w->edtLocalizar->text(), QString("C"));
        // Any search that lists rows switches the window to the list page, index 0.
        if (!expected.isEmpty()) QCOMPARE(w->PageControl1->currentIndex(), 0);
    }

    // Installment 1 is one day late: 100,00 plus 0,33 % is 100,33. Installment 2 falls due today,
    // so its days column is empty and it owes the face value.
    void daysLateAndAmountDue_data() {
        QTest::addColumn<int>("controle");
        QTest::addColumn<QString>("dias");
        QTest::addColumn<QString>("dueNow");
        QTest::newRow("due yesterday: 1 day at 0,33 a day") << 1 << "1"
                                                            << "100,33";
        QTest::newRow("due today: not late") << 2 << ""
                                             << "100,00";
    }
    void daysLateAndAmountDue() {
        QFETCH(int, controle);
        QFETCH(QString, dias);
        QFETCH(QString, dueNow);
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(controle);
        const int row = w->MytbReceber->currentRow();
        // Column 10 is the days late and column 11 the amount with interest. This holds only with
        // no fee set: lateFeeAndGrace shows the "Multa" column pushing the amount to 12.
        QCOMPARE(w->DBGrid1->datasetModel()->displayText(row, 10), dias);    // "D.Atraso"
        QCOMPARE(w->DBGrid1->datasetModel()->displayText(row, 11), dueNow);  // "Vl.C.Juros"
        QCOMPARE(w->findChild<QLineEdit *>("edtvalorjuros")->text(), dueNow);
        QCOMPARE(w->findChild<QLineEdit *>("edtfuncionario")->text(), QString("JOAO"));
        // Neither grid deletes.
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(w->DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(count("SELECT COUNT(*) FROM receber"), 6);
    }

    // "0,00" is refused with the same text as an empty amount. The last row is far past the limit
    // the message names.
    void baixaRefusals_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("no amount") << todayTyped() << ""
                                   << "Ops, Valor de pagamento vazio !!!!";
        QTest::newRow("amount rounds to zero") << todayTyped() << "0,00"
                                               << "Ops, Valor de pagamento vazio !!!!";
        QTest::newRow("no date") << ""
                                 << "100,33"
                                 << "Ops, Alguma Coisa Errada, Data para a Quitação Vazia  !!!!";
        QTest::newRow("three decimals") << todayTyped() << "10,555"
                                        << "O valor de pagamento aceita no máximo duas casas "
                                           "decimais.";
        QTest::newRow("past the limit") << todayTyped() << "99999999999999,99"
                                        << "O valor de \"Vl.Pago R$\" passa do limite de "
                                           "999.999.999,99. Nada foi gravado.";
    }
    // Every row is refused before a payment window opens, so no ModalDriver is needed, and nothing
    // reaches receber or caixa.
    void baixaRefusals() {
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        typeSettlement(1, date, amount);
        BoxRecorder boxes;
        btn("BtnBaixa")->click();
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(boxes.titles, QStringList{"Telvo Sistemas, Atenção !!!"});
        QVERIFY(stored("DataQuitacao").isNull());
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        // A text that is not an amount stays, framed red, for correction.
        const bool refusedText = amount == "10,555" || amount == "99999999999999,99";
        QCOMPARE(w->edtTotalPg->property("invalidAmount").toBool(), refusedText);
        // The reason is there for a screen reader too.
        QCOMPARE(w->edtTotalPg->accessibleDescription(), refusedText ? message : QString());
    }

    // "Salvar" writes the discount but neither the date nor the amount;
    // moving to another row drops what was typed.
    void saveWritesOnlyDiscountInterestAndNote() {
        // Installment 1 with today's date and its full amount due, 100,33.
        typeSettlement(1, todayTyped(), "100,33");
        QVERIFY(w->isEditingMode());
        // While editing, "Salvar" takes the place of "Fechar".
        QVERIFY(btn("BtnSalvar")->isVisible() && !btn("BtnFechar")->isVisible());
        w->edtDesconto->setFocus();
        // A discount of 5 gives 100,33 − 5 = 95,33. The figure is recomputed when the focus leaves
        // the field.
        QTest::keyClicks(w->edtDesconto, "5");
        w->edtObs->setFocus();  // leaving the field hands it over
        QCOMPARE(w->edtVlCalculado->text(), QString("95,33"));
        btn("BtnSalvar")->click();
        QVERIFY(!w->isEditingMode());
        // The money helper formats with a dot and two decimals, whatever the locale.
        QCOMPARE(crtest::money(stored("Desconto").toDouble()), QString("5.00"));
        QVERIFY(stored("DataQuitacao").isNull());
        QVERIFY(stored("TotalPg").isNull());
        // The amount stays in the field even though it was not stored.
        QCOMPARE(w->edtTotalPg->text(), QString("100,33"));  // kept on screen

        // Typing interest puts the window back into editing without saving.
        QTest::keyClicks(w->edtJuros, "7");
        QVERIFY(w->isEditingMode());
        // A click on the second grid row, installment 2, discards the unsaved interest. The date
        // field is emptied and the amount field is hidden again.
        const QRect r = w->DBGrid2->visualRect(w->DBGrid2->model()->index(1, 0));
        QTest::mouseClick(w->DBGrid2->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w->MytbReceber->value(w->MytbReceber->currentRow(), "Controle").toInt(), 2);
        QVERIFY(!w->isEditingMode());
        QVERIFY(stored("Juros").isNull());
        // The mask's slashes and blanks are stripped before checking that the date is empty.
        QVERIFY(w->edtDataQuitacao->text().remove('/').trimmed().isEmpty());
        QVERIFY(!w->edtTotalPg->isVisible());
    }

    // A full cash payment of installment 1 through the payment window.
    void cashPayment() {
        typeSettlement(1, todayTyped(), "100,33");
        BoxRecorder boxes;
        QString shown;
        payThrough([&](TFrmFormaPag *pay) {
            shown = pay->edtValorPagto->text();
            // No payment page is shown until a method has been chosen and confirmed.
            QVERIFY(!pay->PageControl1->isVisible());
            pay->cboFormaPagamento->setCurrentText("Dinheiro");
            pay->BtnOk->click();  // posts, closes, asks for the receipt
        });
        QCOMPARE(shown, QString("100,33"));
        // The recorder answers Yes to the confirmation and No to the receipt; lastDefault shows
        // that No was the default of the last box.
        QCOMPARE(boxes.texts, (QStringList{"Confirma a Baixa", "Deseja Reimprimir o Recibo?"}));
        QCOMPARE(boxes.lastDefault, QMessageBox::No);
        QCOMPARE(stored("Pago").toString(), QString("S"));
        QCOMPARE(crtest::money(stored("TotalPg").toDouble()), QString("100.33"));
        QCOMPARE(stored("DataQuitacao").toDate(), today);
        // A single cash entry, credited with the full amount including interest.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 1);
        QCOMPARE(crtest::money(db->scalar("SELECT Credito FROM caixa").toDouble()),
                 QString("100.33"));
        QCOMPARE(listed(), (QList<int>{2, 3}));  // the paid one left the open list
        QVERIFY(!w->isEditingMode());
        // After paying, the window returns to the list page and leaves editing.
        QCOMPARE(w->PageControl1->currentIndex(), 0);
    }

    // The first round opens the cheque page and cancels it. The payment window then refuses to
    // close, since nothing is paid yet. The second round concludes a cheque, which leaves nothing
    // to pay, and only then does the window close and offer the receipt.
    void chequeCancelledThenConcluded() {
        typeSettlement(1, todayTyped(), "100,33");
        BoxRecorder boxes;
        bool stillOpenAfterCancel = false, stayedAfterConclude = false;
        payThrough([&](TFrmFormaPag *pay) {
            pay->cboFormaPagamento->setCurrentText("Cheque");
            pay->BtnOk->click();
            QVERIFY(pay->TabCheque->isVisible());
            QCOMPARE(pay->edtValorCheque->text(), QString("100,33"));
            // While the cheque page is open, OK is disabled, so the method cannot be confirmed
            // twice.
            QVERIFY(!pay->BtnOk->isEnabled());
            pay->BtnCancelar->click();
            QCOMPARE(count("SELECT COUNT(*) FROM cheque"), 0);
            QCOMPARE(pay->edtValorPagto->text(), QString("100,33"));
            QVERIFY(pay->BtnOk->isEnabled());
            QVERIFY(pay->cboFormaPagamento->currentText().isEmpty());
            pay->close();  // refused: nothing paid yet
            // Captured inside the lambda, because once it returns the window is gone.
            stillOpenAfterCancel = pay->isVisible();

            pay->cboFormaPagamento->setCurrentText("Cheque");
            pay->BtnOk->click();
            // Typed in lower case; the stored cheque holds these fields in upper case.
            QTest::keyClicks(pay->edtBanco, "itau");
            QTest::keyClicks(pay->edtCheque, "123456");
            QTest::keyClicks(pay->edtEmitente, "carlos pereira");
            // Concluding writes the cheque and brings the amount left to 0,00, and the window
            // stays open until closed.
            pay->BtnConcluir->click();
            QCOMPARE(pay->edtValorPagto->text(), QString("0,00"));
            stayedAfterConclude = pay->isVisible();
            pay->close();  // now accepted; asks for the receipt
        });
        QVERIFY(stillOpenAfterCancel);
        QVERIFY(stayedAfterConclude);
        QCOMPARE(count("SELECT COUNT(*) FROM cheque"), 1);
        QCOMPARE(db->scalar("SELECT CONCAT(Banco,'/',Cheque,'/',Emitente) FROM cheque").toString(),
                 QString("ITAU/123456/CARLOS PEREIRA"));
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM cheque").toDouble()),
                 QString("100.33"));
        QCOMPARE(stored("Pago").toString(), QString("S"));
        QCOMPARE(boxes.texts, (QStringList{"Confirma a Baixa", "Deseja Reimprimir o Recibo?"}));
    }

    // The bank page shows the settlement date and the amount due, and lists the one fixture
    // account. BtnEnviaBanco posts the payment and closes the window.
    void bankPayment() {
        typeSettlement(1, todayTyped(), "100,33");
        BoxRecorder boxes;
        payThrough([&](TFrmFormaPag *pay) {
            pay->cboFormaPagamento->setCurrentText("Banco");
            pay->BtnOk->click();
            QVERIFY(pay->TabBanco->isVisible());
            QCOMPARE(pay->edtDataQuitacao->date(), today);
            QCOMPARE(pay->edtValorDuplicata->text(), QString("100,33"));
            QCOMPARE(pay->gridContas->model()->rowCount(), 1);
            pay->BtnEnviaBanco->click();  // posts and closes
        });
        QCOMPARE(boxes.texts, (QStringList{"Confirma a Baixa", "Deseja Reimprimir o Recibo?"}));
        QCOMPARE(stored("Pago").toString(), QString("S"));
        QCOMPARE(crtest::money(stored("TotalPg").toDouble()), QString("100.33"));
        // The amount to the account and the interest (100,33 - 100,00) apart.
        QCOMPARE(db->scalar("SELECT GROUP_CONCAT(CONCAT(CONVERT(conta USING utf8mb4),'=',"
                            "FORMAT(debito,2)) ORDER BY controle) FROM contacorrente")
                     .toString(),
                 QString("56789-0=100.33,JUROS=0.33"));
    }

    // Settled at another workstation after it was listed here: the payment
    // writes nothing, says so, and the window may be left.
    void settledElsewhereWritesNothing() {
        // A second, separate connection settles the row behind the window's back, so the row the
        // window listed is out of date.
        typeSettlement(1, todayTyped(), "100,33");
        auto other = db->connect();
        // TotalPg is set to 100 here, not 100,33, so the later check proves the window wrote
        // nothing over it.
        other->execute(
            QString("UPDATE receber SET Pago='S', DataQuitacao='%1', TotalPg=100 WHERE Controle=1")
                .arg(d(0)));
        BoxRecorder boxes;
        QString kept;
        bool closed = false;
        payThrough([&](TFrmFormaPag *pay) {
            pay->cboFormaPagamento->setCurrentText("Dinheiro");
            pay->BtnOk->click();
            kept = pay->edtValorPagto->text();
            pay->close();
            closed = !pay->isVisible();
        });
        // The second text is compared with settlement::notOpenMessage(), so the test follows
        // whatever wording that function returns.
        QCOMPARE(boxes.texts, (QStringList{"Confirma a Baixa", settlement::notOpenMessage()}));
        QCOMPARE(boxes.titles.value(1), QString("Atenção"));
        // After the refusal, the payment window still shows the amount typed.
        QCOMPARE(kept, QString("100,33"));
        QVERIFY(closed);
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        QCOMPARE(crtest::money(stored("TotalPg").toDouble()), QString("100.00"));
        // The list is refreshed, and installment 1 is no longer among the open rows.
        QCOMPARE(listed(), (QList<int>{2, 3}));
    }

    // Opens the sales of installment 1's note from the list's context menu.
    void salesOfTheNote() {
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(1);
        bool seen = false;
        crtest::ModalDriver<TFrmvendas01> sales([&](TFrmvendas01 *v) {
            // The header shows 300,00, the note's Total in receber, while the single grid row
            // shows 30,00.
            QCOMPARE(v->header->text(),
                     QString("Total dos Produtos Vendidos neste Venda R$ 300,00"));
            QCOMPARE(v->grid->model()->rowCount(), 1);
            QCOMPARE(v->grid->datasetModel()->displayText(0, 6), QString("30,00"));
            // Panel2 is the button that closes the sales window.
            v->findChild<QPushButton *>("Panel2")->click();
            seen = true;
        });
        w->listMenu->findChild<QAction *>("Vendas1")->trigger();
        QVERIFY(seen);
        // The sales query the window used is closed again afterwards.
        QVERIFY(!w->myvendas->isActive());
    }

    // Discount and interest past the limit: said, naming the field, and
    // nothing is saved.
    void discountPastTheLimit() {
        typeSettlement(1, todayTyped(), "100,33");
        w->edtDesconto->setFocus();
        // One billion is past the limit of 999.999.999,99.
        QTest::keyClicks(w->edtDesconto, "1.000.000.000,00");
        BoxRecorder boxes;
        btn("BtnSalvar")->click();
        QCOMPARE(boxes.texts, QStringList{"O valor de \"Desconto R$\" passa do limite de "
                                          "999.999.999,99. Nada foi gravado."});
        // The refusal happens before any write, so Desconto stays NULL.
        QVERIFY(stored("Desconto").isNull());
    }

    // A text "Valor para Baixar" cannot take is refused aloud: a box that
    // says why, and the reason on the field for screen readers.
    void amountDialogSaysWhy_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // An exponent is not accepted as an amount, even though it is numeric text.
        QTest::newRow("exponent") << "1e15"
                                  << "Valor de pagamento inválido.";
        QTest::newRow("negative") << "-5"
                                  << "O valor de pagamento não pode ser negativo.";
        QTest::newRow("three decimals")
            << "1.000.000,005"
            << "O valor de pagamento aceita no máximo duas casas decimais.";
        QTest::newRow("letters") << "abc"
                                 << "Valor de pagamento inválido.";
        QTest::newRow("past the limit")
            << "1.000.000.000,00"
            << "O valor de \"Valor R$\" passa do limite de 999.999.999,99. Nada foi gravado.";
    }
    // Each text is typed first into the "Valor a Pagar" dialog and then into the "Valor da
    // Entrada" dialog. Both must refuse it and stay open.
    void amountDialogSaysWhy() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(2);
        // This dialog edits the window's dataset. A refusal must not leave that dataset in
        // editing.
        Tfrmvalpagar pagar(w->MytbReceber);
        pagar.show();
        QTest::keyClicks(pagar.edtValor, typed);
        BoxRecorder boxes;
        pagar.btnOK->click();
        QCOMPARE(boxes.texts, QStringList{message});
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        QVERIFY(pagar.isVisible());
        QCOMPARE(pagar.edtValor->accessibleDescription(), message);
        QVERIFY(!w->MytbReceber->isEditing());

        Tfrmvalent entrada;
        entrada.show();
        QTest::keyClicks(entrada.edtEntrada, typed);
        entrada.btnOK->click();
        QVERIFY(entrada.isVisible());
        // Only the limit message names its field, so for the other rows the replace changes
        // nothing and the text is the same.
        QString expected = message;
        expected.replace("\"Valor R$\"", "\"Entrada\"");
        // The recorder keeps collecting across both dialogs, so index 1 is the box of the second
        // one.
        QCOMPARE(boxes.texts.value(1), expected);
    }

    // On the cheque page Alt+C concludes (both captions carry it) and Esc
    // cancels the cheque.
    void chequeKeys() {
        typeSettlement(1, todayTyped(), "100,33");
        BoxRecorder boxes;
        bool cancelled = false, concluded = false;
        payThrough([&](TFrmFormaPag *pay) {
            pay->cboFormaPagamento->setCurrentText("Cheque");
            pay->BtnOk->click();
            QTest::keyClicks(pay->edtBanco, "itau");
            // Esc in a cheque field cancels the cheque. The payment window stays open, with the
            // cheque page hidden and no cheque written.
            QTest::keyClick(pay->edtBanco, Qt::Key_Escape);
            cancelled = pay->isVisible() && !pay->TabCheque->isVisible() &&
                        count("SELECT COUNT(*) FROM cheque") == 0;
            QVERIFY(cancelled);
            pay->cboFormaPagamento->setCurrentText("Cheque");
            pay->BtnOk->click();
            QTest::keyClicks(pay->edtBanco, "itau");
            QTest::keyClicks(pay->edtCheque, "123456");
            // Shortcuts reach the active window only.
            QVERIFY(QTest::qWaitForWindowActive(pay));
            QTest::keyClick(pay->edtCheque, Qt::Key_C, Qt::AltModifier);
            // A mnemonic animates the press: the click comes a moment later.
            QTRY_COMPARE_WITH_TIMEOUT(pay->edtValorPagto->text(), QString("0,00"), 20000);
            concluded = count("SELECT COUNT(*) FROM cheque") == 1;
            QVERIFY(concluded);
            pay->close();
        });
        QVERIFY(cancelled);
        QVERIFY(concluded);
        QCOMPARE(stored("Pago").toString(), QString("S"));
    }

    // The link lost in the scratch step before the payment: within the
    // loss policy the step runs again and the payment goes through; when
    // the policy gives up, the operator is told and may close the window,
    // nothing having been paid.
    void lossInTheScratchStep_data() {
        QTest::addColumn<int>("lossesBefore");
        QTest::addColumn<bool>("paid");
        // Zero earlier losses lets the step run again. A count already at five makes the policy
        // give up.
        QTest::newRow("within the policy") << 0 << true;
        QTest::newRow("the policy gives up") << 5 << false;
    }
    // The window's database link is cut just before the cash payment is confirmed.
    void lossInTheScratchStep() {
        QFETCH(int, lossesBefore);
        QFETCH(bool, paid);
        typeSettlement(1, todayTyped(), "100,33");
        BoxRecorder boxes;
        bool closable = false;
        payThrough([&](TFrmFormaPag *pay) {
            // Sets the loss count the policy reads, so each row starts from a known number of
            // earlier losses.
            ConnectionLostCount() = lossesBefore;
            // The server kills the window's connection, so its next statement meets a lost link.
            db->kill(dm->MyConnection1->threadId());
            pay->cboFormaPagamento->setCurrentText("Dinheiro");
            pay->BtnOk->click();
            // When the step was retried and the payment posted, the window has already closed.
            if (pay->isVisible()) pay->close();
            closable = !pay->isVisible();
        });
        QVERIFY(closable);
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), paid ? 1 : 0);
        QCOMPARE(stored("Pago").toString(), QString(paid ? "S" : "N"));
        QCOMPARE(boxes.texts.value(0), QString("Confirma a Baixa"));
        // Exactly two boxes appear: the confirmation, then either the receipt question or the
        // report of the loss.
        QCOMPARE(boxes.texts.size(), 2);
        if (paid)
            QCOMPARE(boxes.texts.value(1), QString("Deseja Reimprimir o Recibo?"));
        else  // the loss itself, not an unknown outcome: nothing had been sent
            QVERIFY2(!boxes.texts.value(1).contains("não foi possível verificar"),
                     qPrintable(boxes.texts.value(1)));
        // Reset so later tests start with no recorded losses.
        ConnectionLostCount() = 0;
    }

    // "Valor da Entrada" stays open on zero; "Valor a Pagar" takes zero.
    void amountDialogs() {
        Tfrmvalent entrada;
        entrada.show();
        // A zero entry is refused, and the dialog stays open.
        QTest::keyClicks(entrada.edtEntrada, "0");
        entrada.btnOK->click();
        QVERIFY(entrada.isVisible());
        entrada.edtEntrada->clear();
        // "150,5" is accepted and read as 150.50.
        QTest::keyClicks(entrada.edtEntrada, "150,5");
        entrada.btnOK->click();
        QCOMPARE(entrada.result(), int(QDialog::Accepted));
        QCOMPARE(crtest::money(entrada.value()), QString("150.50"));

        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(2);
        Tfrmvalpagar pagar(w->MytbReceber);
        pagar.show();
        // Zero is accepted here, and TotalPg is set to 0.00, not NULL. The dataset is left in
        // editing for the caller to post.
        QTest::keyClicks(pagar.edtValor, "0");
        pagar.btnOK->click();
        QCOMPARE(pagar.result(), int(QDialog::Accepted));
        QVERIFY(w->MytbReceber->isEditing());
        QCOMPARE(crtest::money(w->MytbReceber->field("TotalPg").asFloat()), QString("0.00"));
        QVERIFY(!w->MytbReceber->field("TotalPg").isNull());
    }

    // A 2% fee and 5 days of grace: "Multa" just before "Vl.C.Juros", and on
    // today's date 100,00 ten days late at 0,33% a day owes 105,30 (the
    // batch window and the letter show the same), 4 days late nothing more,
    // 6 days late 100 + 1,98 + 2,00.
    void lateFeeAndGrace_data() {
        QTest::addColumn<int>("daysLate");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("due");
        // Ten days late is 3,30 of interest plus a 2,00 fee, for 105,30.
        QTest::newRow("10 days late") << 10 << "2,00"
                                      << "105,30";
        // Within the five days of grace, neither interest nor the fee is charged, so 100,00 is
        // owed.
        QTest::newRow("4 days, within the grace") << 4 << "0,00"
                                                  << "100,00";
        // Six days late is 6 × 0,33 = 1,98 of interest plus the 2,00 fee, for 103,98.
        QTest::newRow("6 days, past the grace") << 6 << "2,00"
                                                << "103,98";
    }
    // The settings are changed and the due date moved first, then a new window is built so its
    // columns and amounts include them.
    void lateFeeAndGrace() {
        QFETCH(int, daysLate);
        QFETCH(QString, fee);
        QFETCH(QString, due);
        settings().multaReceber = 2;
        settings().carenciaReceber = 5;
        db->exec(
            QString("UPDATE receber SET DataVenc = '%1' WHERE Controle = 1").arg(d(-daysLate)));
        w = std::make_unique<TFrmBaixa>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(1);
        const DatasetModel *m = w->DBGrid1->datasetModel();
        // The fee column takes index 11 and pushes the amount with interest to 12.
        QCOMPARE(m->columnsDef().value(11).title, QString("Multa"));
        QCOMPARE(m->columnsDef().value(12).title, QString("Vl.C.Juros"));
        const int row = w->MytbReceber->currentRow();
        QCOMPARE(m->displayText(row, 10), QString::number(daysLate));  // "D.Atraso"
        QCOMPARE(m->displayText(row, 11), fee);
        QCOMPARE(m->displayText(row, 12), due);
        QCOMPARE(w->edtVlCalculado->text(), due);
        // The second grid shows the fee as well, at its own index 10.
        QCOMPARE(w->DBGrid2->datasetModel()->columnsDef().value(10).title, QString("Multa"));
    }

    // "Calcular para": what a client owes on a chosen date, at 0,33 a day on
    // 100,00; empty is today. A quote only: nothing posted changes.
    void amountDueOnAChosenDate_data() {
        QTest::addColumn<int>("offset");  // days after installment 2's due date (today)
        QTest::addColumn<QString>("dias");
        QTest::addColumn<QString>("due");
        // Client 20 owes installments 1 (due yesterday), 2 (today) and 3 (in 30 days).
        QTest::addColumn<QString>("client");
        // On today+10, installment 2 is ten days late and owes 103,30, while installment 1, eleven
        // days late, owes 103,63. With installment 3 at 100,00, the client owes 306,93.
        QTest::newRow("10 days after the due date") << 10 << "10" << "103,30" << "306,93";
        // On yesterday installment 1 is at its due date, so nothing is late and the three
        // installments add up to 300,00.
        QTest::newRow("before the due date") << -1 << "" << "100,00" << "300,00";
    }
    void amountDueOnAChosenDate() {
        QFETCH(int, offset);
        QFETCH(QString, dias);
        QFETCH(QString, due);
        QFETCH(QString, client);
        w->edtLocalizar->setText("20");
        btn("BtnPorCodigo")->click();
        pick(2);  // due today
        // Today the client owes 100,33 on installment 1 plus 100,00 each on installments 2 and 3,
        // for 300,33.
        QCOMPARE(w->lblTotalDevido->text(),
                 QString("Total devido em %1: R$ 300,33").arg(today.toString("dd/MM/yyyy")));
        w->PageControl1->setCurrentIndex(1);
        const QDate on = today.addDays(offset);
        QTest::mouseClick(w->edtCalcularPara, Qt::LeftButton);
        // The cursor goes to the start so the digits fill the mask from the first position.
        w->edtCalcularPara->setCursorPosition(0);
        QTest::keyClicks(w->edtCalcularPara, on.toString("ddMMyyyy"));
        QCOMPARE(w->edtVlCalculado->text(), due);
        Dataset *ds = w->MytbReceber;
        QCOMPARE(ds->field("dias").asString(), dias);
        QCOMPARE(w->lblTotalDevido->text(),
                 QString("Total devido em %1: R$ %2").arg(on.toString("dd/MM/yyyy"), client));
        // Emptied: back to today.
        w->edtCalcularPara->clear();
        // With the field emptied the figure is for today again, and installment 2, due today, owes
        // 100,00.
        QCOMPARE(w->edtVlCalculado->text(), QString("100,00"));
        QVERIFY(!ds->isEditing());
        // Only fixture row 4 is paid; the quote posted nothing.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Pago = 'S'").toInt(), 1);
    }

    // "Estornar Baixa" from the main window's list: reason, confirmation,
    // the installment open again with its counter-entry, the receipt offered.
    void reverseFromTheMainWindow() {
        // The settlement window is not used here. Installment 1 is paid directly through
        // settlement::post with an explicit context, and startPaymentList is called before it.
        w.reset();
        settlement::Context ctx;
        ctx.user = "MARIA";
        ctx.shift = 7;
        ctx.timeText = "09:15:00";
        settlement::Payment p;
        p.controle = 1;
        p.settlementDate = today;
        p.amount = 100.33;
        p.kind = settlement::Kind::Dinheiro;
        settlement::startPaymentList(*dm->MyConnection1);
        settlement::post(*dm->MyConnection1, p, ctx);
        TfrmReceber main;
        // initialize reports by its return value whether the main window could start for this
        // user.
        QVERIFY(main.initialize("MARIA"));
        main.show();
        main.edtLocalizar->setText("CARLOS");
        main.button("BtnPorNome")->click();
        Dataset *ds = main.data()->MyReceber;
        QVERIFY(ds->locate("Controle", 1));
        QStringList asked;
        int step = 0;
        // Every 30 ms the timer answers whatever modal is active. The input dialog gets the reason
        // for the reversal. Message boxes get Yes the first time and No after that.
        QTimer timer;
        timer.setInterval(30);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (auto *in = qobject_cast<QInputDialog *>(m)) {
                in->setTextValue("PAGO NA PARCELA ERRADA");
                in->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(m)) {
                asked << box->text();
                // Yes to the confirmation, No to the receipt.
                box->button(step++ == 0 ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        timer.start();
        QAction *item = main.findChild<QAction *>("EstornarBaixa1");
        QVERIFY(item);
        // trigger returns only after the reversal's dialogs have been answered by the timer.
        item->trigger();
        timer.stop();
        QCOMPARE(asked, (QStringList{"Confirma o estorno da baixa da parcela 500/1?",
                                     "Estorno gravado. Deseja imprimir o Comprovante de Estorno?"}));
        // The reversal leaves Pago NULL, as on a row never paid, rather than setting it to 'N'.
        QVERIFY(db->scalar("SELECT Pago FROM receber WHERE Controle=1").isNull());
        // The counter-entry debits the paid amount and carries the typed reason in especie.
        QCOMPARE(db->scalar("SELECT CONCAT(Debito, '|', especie) FROM caixa WHERE Tipo='ESTORNO'")
                     .toString(),
                 QString("100.33|Estorno: PAGO NA PARCELA ERRADA"));
    }
};

// Builds the QApplication that the offscreen widgets need and runs every private slot in order.
QTEST_MAIN(TstSettlementGui)
#include "tst_settlement_gui.moc"
