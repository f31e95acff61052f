// The sales window driven offscreen through its real widgets: both
// searches and their message, the lists of the selected sale, "%" in the
// box cancelling only the selected sale, the confirmation, the notice sent
// to a local TLS mail server (also after the window closed), the sales
// grid's delete command and the reprint.
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "core/settings.h"
#include "data/tdm.h"
#include "sales/mailer.h"
#include "sales/ui/tfrml_venda2.h"
#include "tests/support/boxes.h"
#include "tests/support/smtpserver.h"
#include "tests/support/testdb.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

using namespace cr;
using crtest::BoxRecorder;

// Each test function, and each of its data rows, gets fresh fixture rows and a new window from
// init(). The mailer is created once and outlives every window, so a notice queued by a window can
// still be delivered after that window is destroyed.
class TstSalesGui : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;
    // Started once from the test database in initTestCase and kept for the whole run.
    std::unique_ptr<TDM> dm;
    // Shared by every window through the constructor. cleanup() waits for its pending() count to
    // reach 0, so no notice from one test can reach the next test's server or settings.
    std::unique_ptr<sales::NoticeMailer> mailer;
    // Rebuilt by init() for each test and reset first in cleanup().
    // percentCancelsOnlyTheSelectedSale may reset it earlier to check delivery with no window.
    std::unique_ptr<TfrmL_Venda2> w;
    // Holds the certificate made in initTestCase and the per-row SMTP server directories ("/open"
    // and "/closed").
    QTemporaryDir tmp;
    // Path returned by makeCertificate. It is given both to each SmtpServer and to the e-mail
    // settings built from it.
    QString cert;

    // 5000 and 5010 with items, installments and cash rows; 5020 with no
    // cash row; 5030 cancelled before; 5040 a cancelled invoice.
    void fixture() {
        // Emptying all five tables first keeps each test independent of what an earlier test
        // cancelled or deleted.
        for (const char *t : {"saida", "itenssaida", "receber", "caixa", "produto"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Stock starts as "101=10|102=5". For example, cancelling 5010 returns its 3 CAMISA, so
        // stock() then reads "101=13|102=5".
        db->exec(
            "INSERT INTO produto (controle, CodigoProduto, Descricao, Quantidade) VALUES "
            "(1,101,'CAMISA',10),(2,102,'CALÇA',5)");
        // 5030 (tipopagamento CANCELADO) and 5040 (NFCancelada 'S') must never be listed. The "%"
        // row of searches expects only 5000, 5010 and 5020. 5020 has a NULL tipopagamento.
        db->exec(
            "INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, Total, Parcela, "
            "Descparcela, Condicao, NFCancelada, tipopagamento) VALUES "
            "(5000,12,'JOSÉ DA CONCEIÇÃO','2026-03-10',150,50,'CREDIARIO 3X','3X','N',"
            "'CREDIARIO'),"
            "(5010,13,'ANA LIMA','2026-03-11',30,30,'A VISTA','1X','N','DINHEIRO'),"
            "(5020,14,'ANA PAULA','2026-03-11',40,20,'CREDIARIO 2X','2X','N',NULL),"
            "(5030,15,'ANA CANCELADA','2026-03-11',10,10,'A VISTA','1X','N','CANCELADO'),"
            "(5040,16,'ANA NOTA','2026-03-11',10,10,'A VISTA','1X','S','DINHEIRO')");
        // Item counts per note are 5000: 2, 5010: 1 and 5020: 1. These give the first number of
        // rowsOf.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigoproduto, Produto, Qt, Preco) VALUES "
            "(5000,101,'CAMISA',1,50),(5000,102,'CALÇA',2,50),(5010,101,'CAMISA',3,10),"
            "(5020,102,'CALÇA',1,40)");
        // CodigoNota is written as text here, which is why rowsOf quotes the note for receber.
        // 5000 has three installments, 5010 one and 5020 two.
        db->exec(
            "INSERT INTO receber (CodigoNota, Controles, Nome, Valor, Total) VALUES "
            "('5000','5000/1','JOSÉ',50,150),('5000','5000/2','JOSÉ',50,150),"
            "('5000','5000/3','JOSÉ',50,150),('5010','5010/1','ANA LIMA',30,30),"
            "('5020','5020/1','ANA PAULA',20,40),('5020','5020/2','ANA PAULA',20,40)");
        // Only 5000 and 5010 have a cash row. 5020 has none, which lblCaixa must show as 0.
        db->exec(
            "INSERT INTO caixa (CodigoNota, Descricao, Credito) VALUES "
            "('5000','ENTRADA',0),('5010','A VISTA',30)");
    }

    // Reads the single value of the query through scalar and converts it to int.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    // Each product as "code=quantity", in controle order and joined by '|'. Right after the
    // fixture this is "101=10|102=5".
    QString stock() {
        return db
            ->scalar(
                "SELECT GROUP_CONCAT(CONCAT(CodigoProduto,'=',Quantidade) ORDER BY "
                "controle SEPARATOR '|') FROM produto")
            .toString();
    }
    // Counts as "items/installments/cash" for one note. After the fixture, 5000 gives "2/3/1" and
    // 5010 gives "1/1/1".
    QString rowsOf(int nota) {
        return QStringLiteral("%1/%2/%3")
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM itenssaida WHERE Codigonota=%1").arg(nota)))
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM receber WHERE CodigoNota='%1'").arg(nota)))
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM caixa WHERE CodigoNota='%1'").arg(nota)));
    }
    // Gives "tipopagamento/cancelado", with '-' for NULL. An untouched 5000 reads "CREDIARIO/-",
    // and a cancelled 5010 is awaited as "CANCELADO/S".
    QString sale(int nota) {
        return db
            ->scalar(QStringLiteral("SELECT CONCAT(IFNULL(tipopagamento,'-'),'/',"
                                    "IFNULL(cancelado,'-')) FROM saida WHERE Codigonota=%1")
                         .arg(nota))
            .toString();
    }
    // Note numbers in dataset row order. The tests compare this to ordered lists, so the listing
    // order matters.
    QList<int> listed(Dataset *ds) {
        QList<int> out;
        for (int r = 0; r < ds->rowCount(); ++r) out << ds->value(r, "Codigonota").toInt();
        return out;
    }
    // Typing key by key, instead of setText, lets the box's own key handling run before the click.
    // searches checks that the box shows the text upper-cased.
    void find(QPushButton *button, const QString &typed) {
        w->edtLocalizar->clear();
        QTest::keyClicks(w->edtLocalizar, typed);
        button->click();
    }
    // Clicks the centre of column 0 in the grid row with the same index as the dataset row holding
    // the note. This assumes the grid rows follow the dataset rows one to one. The final compare
    // checks that the click really moved currentRow to that note.
    void pick(int nota) {
        Dataset *ds = w->MySaida;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, "Codigonota").toInt() == nota) {
                const QModelIndex i = w->EvDBGrid3D1->model()->index(r, 0);
                QTest::mouseClick(w->EvDBGrid3D1->viewport(), Qt::LeftButton, {},
                                  w->EvDBGrid3D1->visualRect(i).center());
            }
        QCOMPARE(ds->value(ds->currentRow(), "Codigonota").toInt(), nota);
    }
    // The process memo's full text. The tests search it with contains and print it when a check
    // fails.
    QString log() const { return w->mmoProcesso->toPlainText(); }

private slots:
    // The application set-up comes first. Settings are reset to defaults and the user set to MARIA
    // before the data module starts. The mailer's retry pause is shortened to 100 ms so a failed
    // delivery is retried well within the tests' waits.
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("sales_gui");
        cert = crtest::makeCertificate(tmp.path(), QStringLiteral("server"));
        settings() = Settings();
        currentUserName() = "MARIA";
        dm = db->startDataModule();
        mailer = std::make_unique<sales::NoticeMailer>();
        mailer->setRetryPauseMs(100);
    }
    // Clearing the e-mail settings means only a test that sets a server sends mail; the others log
    // that e-mail is not configured. Waiting for exposure makes sure clicks and key presses reach
    // visible widgets.
    void init() {
        fixture();
        settings().email = Settings::Email();
        w = std::make_unique<TfrmL_Venda2>(nullptr, mailer.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The window is destroyed first. QTRY_COMPARE then keeps processing events until every queued
    // notice has finished.
    void cleanup() {
        w.reset();
        QTRY_COMPARE(mailer->pending(), 0);
    }
    // The mailer goes first, while the data module is still set, and then the data module is
    // cleared.
    void cleanupTestCase() {
        mailer.reset();
        setDM(nullptr);
    }

    // The button is named by object name: BitBtn3 searches by note and BitBtn4 by name. "%" and
    // "50_0" act as wildcards, so both list the three open sales. A quote or a backslash finds
    // nothing, so the typed text is matched as text. Empty or blank input gives the blank-code box
    // for both buttons.
    void searches_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("note") << "BitBtn3"
                              << "5000" << QList<int>{5000} << "";
        QTest::newRow("note %: every sale still standing")
            << "BitBtn3"
            << "%" << QList<int>{5000, 5010, 5020} << "";
        QTest::newRow("note with _") << "BitBtn3"
                                     << "50_0" << QList<int>{5000, 5010, 5020} << "";
        QTest::newRow("note empty") << "BitBtn3"
                                    << "" << QList<int>{} << "Codigo da Nota em Branco !!!";
        QTest::newRow("name prefix, typed in lower case") << "BitBtn4"
                                                          << "ana" << QList<int>{5010, 5020} << "";
        QTest::newRow("name with a quote stays a text") << "BitBtn4"
                                                        << "AN') OR ('1'='1" << QList<int>{} << "";
        QTest::newRow("name with a backslash") << "BitBtn4"
                                               << "ANA\\" << QList<int>{} << "";
        QTest::newRow("name empty") << "BitBtn4"
                                    << "  " << QList<int>{} << "Codigo da Nota em Branco !!!";
    }
    void searches() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QList<int>, expected);
        QFETCH(QString, message);
        BoxRecorder boxes;
        // findChild returns null if no button has that object name.
        find(w->findChild<QPushButton *>(button), typed);
        // The box must hold the typed text upper-cased, e.g. "ana" becomes "ANA", which then
        // matches the name prefix of 5010 and 5020.
        QCOMPARE(w->edtLocalizar->text(), typed.toUpper());
        QCOMPARE(listed(w->MySaida), expected);
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // A message comes as a single box titled "Atenção", and focus returns to the search box.
        if (!message.isEmpty()) {
            QCOMPARE(boxes.titles, QStringList{"Atenção"});
            QCOMPARE(w->focusWidget(), w->edtLocalizar);
        }
        // BitBtn5 (cancel) and BitBtn6 (reprint) appear only after a search that showed no
        // message.
        QCOMPARE(w->BitBtn5->isVisible(), message.isEmpty());
        QCOMPARE(w->BitBtn6->isVisible(), message.isEmpty());
    }

    // After a name search too, the lists are those of the selected sale.
    void listsFollowTheSelectedSale() {
        // "ANA" lists 5010 and 5020. Picking 5020 must reload the other lists for it: one item,
        // two installments and no cash row.
        find(w->BitBtn4, "ANA");
        pick(5020);
        QCOMPARE(w->MyItensSaida->rowCount(), 1);
        QCOMPARE(w->EvDBGrid3D2->datasetModel()->displayText(0, 2), QString("CALÇA"));
        QCOMPARE(w->MyReceber->rowCount(), 2);
        QCOMPARE(w->lblCaixa->text(), QString("Lançamentos no Caixa: 0"));
        // Switching to 5010 must replace all three lists. The item grid shows 5010's single row
        // with 3,00 in column 3, the first installment is "5010/1", and there is one cash row.
        pick(5010);
        QCOMPARE(w->EvDBGrid3D2->datasetModel()->displayText(0, 3), QString("3,00"));
        QCOMPARE(w->EvDBGrid3D3->datasetModel()->displayText(0, 0), QString("5010/1"));
        QCOMPARE(w->lblCaixa->text(), QString("Lançamentos no Caixa: 1"));
    }

    // "%" lists every sale; only the selected one is cancelled, after the
    // confirmation, and its notice reaches the mail server, whether the
    // window stays open or is closed at once.
    void percentCancelsOnlyTheSelectedSale_data() {
        // Runs the same cancellation twice: once waiting for the window's own success line, once
        // closing the window right after the cancellation.
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("window kept open") << false;
        QTest::newRow("window closed at once") << true;
    }
    void percentCancelsOnlyTheSelectedSale() {
        QFETCH(bool, closeAtOnce);
        // A separate server directory for each row keeps the two rows' servers apart.
        crtest::SmtpServer server(tmp.path() + (closeAtOnce ? "/closed" : "/open"), cert);
        // Set for this test only; init() clears it again.
        settings().email = server.settings(cert);
        // "%" lists all three open sales, so the cancellation must act on the picked row, not on
        // the search text.
        find(w->BitBtn3, "%");
        pick(5010);
        {
            // Answering No: there is exactly one confirmation, No is its default button, and
            // nothing changes afterwards (5010 stays "1/1/1" and stock is unchanged). The scope
            // ends this recorder before the Yes one is created.
            BoxRecorder no(QMessageBox::No);
            w->BitBtn5->click();
            QCOMPARE(no.texts, QStringList{"Confirma o cancelamento da venda 5010?"});
            QCOMPARE(no.titles, QStringList{"Atenção"});
            QCOMPARE(no.lastDefault, QMessageBox::No);
        }
        QCOMPARE(rowsOf(5010), QString("1/1/1"));
        QCOMPARE(stock(), QString("101=10|102=5"));

        // Answering Yes: the confirmation is followed by a success box. The 3 CAMISA of 5010 go
        // back to stock (10 to 13), and all of 5010's items, installments and cash rows are gone.
        // 5000 and 5020 keep their rows, and 5000's payment type is untouched.
        BoxRecorder yes(QMessageBox::Yes);
        w->BitBtn5->click();
        QCOMPARE(yes.texts, (QStringList{"Confirma o cancelamento da venda 5010?",
                                         "Operação Concluida com Sucesso"}));
        QCOMPARE(yes.titles, (QStringList{"Atenção", "Atenção"}));
        QCOMPARE(stock(), QString("101=13|102=5"));
        QCOMPARE(rowsOf(5010), QString("0/0/0"));
        QCOMPARE(rowsOf(5000), QString("2/3/1"));
        QCOMPARE(rowsOf(5020), QString("1/2/0"));
        QCOMPARE(sale(5000), QString("CREDIARIO/-"));
        QCOMPARE(listed(w->MySaida), (QList<int>{5000, 5020}));
        // After a cancellation the cancel button is hidden, Timer1 runs and the label asks the
        // user to check the note.
        QVERIFY(!w->BitBtn5->isVisible());
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->lblAguarde->text(),
                 QString("Verifique se a Nota Foi Cancelada Corretamente !!!"));
        QVERIFY2(log().contains("Venda 5010: cancelada: 1 produto(s) devolvido(s) ao estoque; "
                                "excluídos 1 parcela(s), 1 item(ns) e 1 lançamento(s) de caixa."),
                 qPrintable(log()));
        // BitBtn2 hides the window and stops Timer1. Destroying the window then shows that the
        // notice still reaches the server without it.
        if (closeAtOnce) {
            w->BitBtn2->click();
            QVERIFY(!w->isVisible());
            QVERIFY(!w->Timer1->isActive());
            w.reset();
        } else {
            // The long timeout leaves room for the TLS delivery and any retries.
            QTRY_VERIFY_WITH_TIMEOUT(
                log().contains("Venda 5010: Email enviado com sucesso - Cancelamento de Notas"),
                20000);
        }
        // Both rows end with 5010 marked CANCELADO/S and exactly one message on the server, whose
        // first part's text names document 5010.
        QTRY_COMPARE_WITH_TIMEOUT(sale(5010), QString("CANCELADO/S"), 20000);
        QCOMPARE(server.messages().size(), 1);
        QVERIFY(server.messages()[0]["parts"].toArray()[0].toObject()["text"].toString().contains(
            "NºDocumento ...........................: 5010"));
    }

    // Control+Shift+Delete in the sales grid cancels and deletes the sale
    // (an item whose product is gone named in the log); Control+Delete, and
    // any delete in the other grids, does nothing.
    void deleteCommandOfTheSalesGrid() {
        // Product 999 does not exist in produto, so deleting 5000 must log that its 4 units did
        // not go back to stock.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigoproduto, Produto, Qt, Preco) VALUES "
            "(5000,999,'BONÉ',4,20)");
        find(w->BitBtn3, "5000");
        BoxRecorder boxes(QMessageBox::Yes);
        // Control+Delete in the sales grid, and Control+Shift+Delete in the items and installments
        // grids, show no box. 5000 keeps all its rows: 3 items now, 3 installments and 1 cash row.
        QTest::keyClick(w->EvDBGrid3D1, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(w->EvDBGrid3D2, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(w->EvDBGrid3D3, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(rowsOf(5000), QString("3/3/1"));

        // Only this combination in the sales grid asks "Deseja excluir ?" and then reports
        // success. Stock becomes 101=10+1 and 102=5+2, and the sale row and all its dependants are
        // gone.
        QTest::keyClick(w->EvDBGrid3D1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(boxes.texts, (QStringList{"Deseja excluir ?", "Operação Concluida com Sucesso"}));
        QCOMPARE(boxes.titles, (QStringList{"Exclusão", "Atenção"}));
        QCOMPARE(count("SELECT COUNT(*) FROM saida WHERE Codigonota=5000"), 0);
        QCOMPARE(stock(), QString("101=11|102=7"));
        QCOMPARE(rowsOf(5000), QString("0/0/0"));
        QCOMPARE(listed(w->MySaida), QList<int>{});
        QVERIFY2(log().contains("Venda 5000: produto 999 (BONÉ) não encontrado no cadastro; a "
                                "quantidade 4 não voltou ao estoque."),
                 qPrintable(log()));
        // No mail server set: said why, nothing attempted.
        QTRY_VERIFY(log().contains("Venda 5000: e-mail não enviado: e-mail não configurado"));
    }

    // The first row's answer is NoButton; lastDefault in reprint checks that No is the box's
    // default.
    void reprint_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("opened");
        QTest::newRow("No, the default") << int(QMessageBox::NoButton) << "";
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "reports::ReportPreview";
    }
    // Both rows ask the same question with No as the default. Only Yes must open a preview, and
    // the cancel button is hidden after either answer.
    void reprint() {
        QFETCH(int, answer);
        QFETCH(QString, opened);
        find(w->BitBtn3, "5000");
        QVERIFY(w->BitBtn5->isVisible());
        QString seen;
        // Every 20 ms this closes any modal widget that is not a message box and records its class
        // name. A preview opened by the click therefore cannot block the test, and seen stays
        // empty when none opens.
        QTimer preview;
        connect(&preview, &QTimer::timeout, &preview, [&] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || qobject_cast<QMessageBox *>(m)) return;
            seen = m->metaObject()->className();
            m->close();
        });
        preview.start(20);
        BoxRecorder boxes{QMessageBox::StandardButton(answer)};
        w->BitBtn6->click();
        QCOMPARE(boxes.texts, QStringList{"Deseja Reimprimir Nota?"});
        QCOMPARE(boxes.lastDefault, QMessageBox::No);
        QCOMPARE(seen, opened);
        QVERIFY(!w->BitBtn5->isVisible());
    }
};

// QTEST_MAIN gives the widgets the QApplication they need.
QTEST_MAIN(TstSalesGui)
#include "tst_sales_gui.moc"
