// Cancelling a sale against a real server (stock back, rows gone, a
// neighbouring note untouched, the connection cut anywhere inside the
// unit), the notice's texts, and the notice sent to a local TLS mail server
// that delivers, refuses, distrusts, hangs or is not there.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>
#include <thread>

#include "data/connectionfactory.h"
#include "sales/cancellation.h"
#include "sales/mailer.h"
#include "sales/notice.h"
#include "tests/support/money.h"
#include "tests/support/smtpserver.h"
#include "tests/support/cutloop.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace sales;
using crtest::money;

// Integration tests against a live test database and local SMTP servers; the database, one
// connection and two certificates are made once in initTestCase and shared, while init reseeds the
// tables before every test so each starts from the same two sales.
class TstSales : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Shared connection used for cancellations and handed to the mailer, whose outcome ends up in
    // the sale's cancelado column.
    std::unique_ptr<cr::Connection> conn;
    // Holds the certificates, each SMTP server's folder and the Admin.ini files; it lives as long
    // as the test object.
    QTemporaryDir tmp;
    QString trusted, stranger;  // the server's certificate and another one

    // Sale 5000: two items (quantities 1 and 2) of products 101 and 102,
    // three installments, one cash row. Sale 5010 next to it: one item of
    // 101, one installment, one cash row. Product 103 is not sold.
    void fixture() {
        // Emptied tables are refilled with explicit keys, so every test sees stocks 10, 5 and 7
        // and exactly the rows described above.
        for (const char *t : {"saida", "itenssaida", "receber", "caixa", "produto"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        db->exec(
            "INSERT INTO produto (controle, CodigoProduto, Descricao, Quantidade) VALUES "
            "(1,101,'CAMISA',10),(2,102,'CALÇA',5),(3,103,'MEIA',7)");
        db->exec(
            "INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, Total, Parcela, "
            "Descparcela, Condicao, NFCancelada, tipopagamento) VALUES "
            "(5000,12,'JOSÉ DA CONCEIÇÃO','2026-03-10',150,50,'CREDIARIO 3X','3X','N',"
            "'CREDIARIO'),"
            "(5010,13,'ANA LIMA','2026-03-11',30,30,'A VISTA','1X','N','DINHEIRO')");
        // Quantities 1 and 2 of note 5000 are what expectCancelled adds back; 5010's 3 units of
        // 101 must never return to stock.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigoproduto, Produto, Qt, Preco) VALUES "
            "(5000,101,'CAMISA',1,50),(5000,102,'CALÇA',2,50),(5010,101,'CAMISA',3,10)");
        // receber and caixa store the note number as text, unlike saida and itenssaida, so queries
        // on them quote it.
        db->exec(
            "INSERT INTO receber (CodigoNota, Controles, Nome, Valor, Total) VALUES "
            "('5000','5000/1','JOSÉ DA CONCEIÇÃO',50,150),"
            "('5000','5000/2','JOSÉ DA CONCEIÇÃO',50,150),"
            "('5000','5000/3','JOSÉ DA CONCEIÇÃO',50,150),('5010','5010/1','ANA LIMA',30,30)");
        // Note 5000's cash row has credit 0 but still counts as the one cash row its cancellation
        // deletes.
        db->exec(
            "INSERT INTO caixa (CodigoNota, Descricao, Credito) VALUES "
            "('5000','ENTRADA',0),('5010','A VISTA',30)");
    }

    // Reads the first column of the first row as an int; rowsOf and the process-list poll build on
    // it.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    // "101=11|102=7|103=7"
    QString stock() {
        // Products in controle order as 'code=qty' joined by '|', so one string compare checks all
        // three stocks, including the unsold 103.
        return db
            ->scalar(
                "SELECT GROUP_CONCAT(CONCAT(CodigoProduto,'=',Quantidade) ORDER BY "
                "controle SEPARATOR '|') FROM produto")
            .toString();
    }
    // Rows left for a note: items, installments, cash.
    QString rowsOf(int nota) {
        // Counts items/installments/cash for one note; the fixture gives '2/3/1' for 5000 and
        // '1/1/1' for 5010.
        return QStringLiteral("%1/%2/%3")
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM itenssaida WHERE Codigonota=%1").arg(nota)))
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM receber WHERE CodigoNota='%1'").arg(nota)))
            .arg(count(
                QStringLiteral("SELECT COUNT(*) FROM caixa WHERE CodigoNota='%1'").arg(nota)));
    }
    QString sale(int nota) {
        // Returns 'tipopagamento/cancelado', with '-' for a NULL cancelado or '(none)' when the
        // row is gone; cancelado is NULL in the fixture, and the mailer tests expect S after
        // delivery and N after failure.
        const cr::ResultSet rs = db->query(
            QStringLiteral("SELECT tipopagamento, cancelado FROM saida WHERE Codigonota=%1")
                .arg(nota));
        if (rs.rows.isEmpty()) return QStringLiteral("(none)");
        const QVariant c = rs.rows[0].value(1, rs.columns[1]);
        return rs.rows[0].value(0, rs.columns[0]).toString() + QLatin1Char('/') +
               (c.isNull() ? QStringLiteral("-") : c.toString());
    }
    // The state after note 5000 is cancelled: 101 goes 10+1, 102 goes 5+2, nothing of 5000 is left
    // and 5010 is untouched; Mark keeps the sale row with tipopagamento CANCELADO, Delete removes
    // it.
    void expectCancelled(CancelMode mode) {
        QCOMPARE(stock(), QString("101=11|102=7|103=7"));
        QCOMPARE(rowsOf(5000), QString("0/0/0"));
        QCOMPARE(rowsOf(5010), QString("1/1/1"));
        QCOMPARE(sale(5000), mode == CancelMode::Mark ? QString("CANCELADO/-") : QString("(none)"));
        QCOMPARE(sale(5010), QString("DINHEIRO/-"));
    }

    // A notice with fixed time and dates so rendered texts can be compared whole; 1234.5 and 411.5
    // exercise the thousands separator and the decimal comma.
    static Notice notice(bool deletion) {
        Notice n;
        n.sale.nota = 5000;
        n.sale.cliente = QStringLiteral("JOSÉ DA CONCEIÇÃO");
        n.sale.descParcela = QStringLiteral("CREDIARIO 3X");
        n.sale.data = QDate(2026, 3, 10);
        n.sale.total = 1234.5;
        n.sale.parcela = 411.5;
        n.deletion = deletion;
        n.recipientName = QStringLiteral("Gerência da Loja");
        n.timeText = QStringLiteral("14:30:05");
        n.today = QDate(2026, 3, 12);
        return n;
    }

    // Sends the notices through `mailer` and waits for their outcomes,
    // collecting the log lines.
    void sendAndWait(NoticeMailer &mailer, const QList<Notice> &ns,
                     const cr::Settings::Email &server, QStringList *lines) {
        // The log signal is connected before any send so no line is missed; its qint64 argument is
        // not checked here.
        connect(&mailer, &NoticeMailer::logLine, this,
                [lines](qint64, const QString &l) { *lines << l; });
        for (const Notice &n : ns) mailer.send(n, server, conn.get());
        // Spins the event loop until every notice has an outcome, failing after 30 s; a failed
        // QTRY returns only from this helper, which is why callers check QTest::currentTestFailed
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(mailer.pending() == 0, 30000);
    }

private slots:
    // Runs once before all tests; what it creates outlives every test, while init reseeds the data
    // before each one.
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("sales");
        conn = db->connect();
        trusted = crtest::makeCertificate(tmp.path(), QStringLiteral("server"));
        stranger = crtest::makeCertificate(tmp.path(), QStringLiteral("stranger"));
    }
    void init() { fixture(); }

    // Quantities 1 and 2 go back to their products; nothing of note 5000
    // is left, and 5010 is as it was.
    void cancelReturnsStockAndDeletes_data() {
        QTest::addColumn<int>("mode");
        // The mode travels as an int, so the column needs no metatype for CancelMode.
        QTest::newRow("Cancela Venda: the sale is marked") << int(CancelMode::Mark);
        QTest::newRow("delete command: the sale row goes") << int(CancelMode::Delete);
    }
    void cancelReturnsStockAndDeletes() {
        QFETCH(int, mode);
        // cancelSale returns its counts plus the sale header read before anything is deleted, so
        // client, date and totals are there even in Delete mode.
        const CancelResult r = cancelSale(*conn, 5000, CancelMode(mode));
        expectCancelled(CancelMode(mode));
        QCOMPARE(r.itemsReturned, 2);
        QVERIFY(r.missing.isEmpty());
        QCOMPARE(r.installmentsDeleted, 3);
        QCOMPARE(r.itemsDeleted, 2);
        QCOMPARE(r.cashDeleted, 1);
        QCOMPARE(r.sale.cliente, QString("JOSÉ DA CONCEIÇÃO"));
        QCOMPARE(r.sale.data, QDate(2026, 3, 10));
        // Totals are compared as formatted text, two decimals each.
        QCOMPARE(money(r.sale.total) + "/" + money(r.sale.parcela), QString("150.00/50.00"));
    }

    // A product that is not in the register is skipped and named; the
    // second cancellation of one sale changes nothing.
    void missingProductAndSecondCancellation() {
        // An extra item whose product 999 is absent from produto; it is deleted with the others
        // but reported in missing with its name and quantity, and the counted products still
        // return 2.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigoproduto, Produto, Qt, Preco) VALUES "
            "(5000,999,'BONÉ',4,20)");
        const CancelResult r = cancelSale(*conn, 5000, CancelMode::Mark);
        QCOMPARE(r.itemsReturned, 2);
        QCOMPARE(r.missing.size(), 1);
        QCOMPARE(r.missing[0].codigoProduto.toInt(), 999);
        QCOMPARE(r.missing[0].produto, QString("BONÉ"));
        QCOMPARE(money(r.missing[0].qt), QString("4.00"));
        expectCancelled(CancelMode::Mark);
        // A second cancellation throws Refused with the standard message and must not return stock
        // again, so stocks stay at 11 and 7.
        try {
            cancelSale(*conn, 5000, CancelMode::Mark);
            QFAIL("cancelled twice");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), alreadyCancelledMessage(5000));
        }
        QCOMPARE(stock(), QString("101=11|102=7|103=7"));
    }

    // A sale of product 101 at another workstation, not yet committed when
    // the cancellation starts, is not lost: 10 - 1 + 1.
    void concurrentSaleKept() {
        // The other connection takes the row lock on product 101 inside an open unit, before the
        // cancellation thread starts.
        auto other = db->connect();
        other->beginUnit();
        other->execute("UPDATE produto SET Quantidade = Quantidade - 1 WHERE CodigoProduto = 101");
        // cancelSale runs on its own thread and connection because it will block on that lock
        // while the main thread keeps polling.
        std::thread t([&] {
            auto c = cr::makeConnection(db->options(db->name()), QStringLiteral("concurrent"));
            c->open();
            cancelSale(*c, 5000, CancelMode::Mark);
        });
        // The cancellation's stock update waits for the other sale's lock.
        const bool waited = QTest::qWaitFor([&] {
            return count(
                       "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE "
                       "'UPDATE produto SET Quantidade = COALESCE%' AND db = DATABASE()") == 1;
        });
        other->commitUnit();
        t.join();
        QVERIFY(waited);
        // 101 ends at 10, that is 10 - 1 + 1, so the cancellation added to the committed quantity
        // rather than writing back a value read before the lock.
        QCOMPARE(stock(), QString("101=10|102=7|103=7"));
    }

    // The link cut before any statement of the unit reaches the server,
    // or after: the unit runs again whole, once.
    void connectionCutAtEveryStatement() {
        // fixture reseeds before each run and the last lambda checks the result: every cut must
        // still end with one full cancellation, stock returned once and never twice.
        crtest::cutAtEveryStatement(
            *db, [&] { fixture(); },
            [&](cr::Connection &c) { cancelSale(c, 5000, CancelMode::Mark); },
            [&](const QString &what) {
                QVERIFY2(stock() == "101=11|102=7|103=7", qPrintable(what));
                QVERIFY2(rowsOf(5000) == "0/0/0" && rowsOf(5010) == "1/1/1", qPrintable(what));
                QVERIFY2(sale(5000) == "CANCELADO/-", qPrintable(what));
            },
            8);
    }

    // The loss raised by the policy: nothing returned, nothing deleted.
    // The COMMIT's answer lost: read back, done once.
    void lossRaisedOrCommitLost_data() {
        QTest::addColumn<bool>("commitLost");
        QTest::newRow("sixth loss raised") << false;
        QTest::newRow("COMMIT answer lost") << true;
    }
    void lossRaisedOrCommitLost() {
        QFETCH(bool, commitLost);
        // All traffic passes through a proxy on its own port so the test can cut the link at a
        // chosen point.
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        // ConnectionLostCount is shared with connectionLostPolicy; starting at 5 makes the next
        // loss the sixth, which the row name says is raised, while 0 leaves the COMMIT case room
        // to recover.
        cr::ConnectionLostCount() = commitLost ? 0 : 5;
        auto c = cr::makeConnection(o, QStringLiteral("loss"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        if (commitLost) {
            // The link drops after COMMIT is sent, so its reply never arrives; cancelSale must
            // learn by reading back that the unit was applied, report resolvedAfterLoss and not
            // run it a second time.
            proxy.cutAfterText("COMMIT");
            const CancelResult r = cancelSale(*c, 5000, CancelMode::Mark);
            QVERIFY(r.resolvedAfterLoss);
            QCOMPARE(r.itemsReturned, 2);
            expectCancelled(CancelMode::Mark);
            return;
        }
        // With the loss raised mid-unit, the unit is rolled back: stock, rows and the sale all
        // match the fixture.
        proxy.cutAtStatement(4, true);
        QVERIFY_THROWS_EXCEPTION(cr::DbError, cancelSale(*c, 5000, CancelMode::Mark));
        QCOMPARE(stock(), QString("101=10|102=5|103=7"));
        QCOMPARE(rowsOf(5000), QString("2/3/1"));
        QCOMPARE(sale(5000), QString("CREDIARIO/-"));
    }

    void noticeTexts_data() {
        QTest::addColumn<bool>("deletion");
        QTest::addColumn<QString>("text");
        // The texts use CRLF line ends and fixed dot leaders, so the whole plain text is compared
        // exactly.
        const QString head = "A/C.: Gerência da Loja\r\n\r\n\r\n";
        const QString body =
            "------------------------------------------------------------------\r\n"
            "Nome do Cliente .......................: JOSÉ DA CONCEIÇÃO\r\n\r\n"
            "NºDocumento ...........................: 5000\r\n\r\n"
            "Parcelas ..............................: CREDIARIO 3X\r\n\r\n"
            "\r\n\r\n"
            "Data de Emissão .......................: 10/03/2026\r\n\r\n"
            "Valor Total Nota R$ .............,.....: 1.234,50\r\n\r\n";
        // The cancellation text adds the installment line; the deletion text has only trailing
        // blank lines instead.
        QTest::newRow("cancellation")
            << false
            << head + "Informações Cancelamento de Venda 14:30:05 - 12/03/2026\r\n\r\n" + body +
                   "Valor Parcela Nota R$ .............,.....: 411,50\r\n\r\n\r\n\r\n\r\n\r\n";
        QTest::newRow("deletion") << true
                                  << head + "Informações a Deleção 14:30:05 - 12/03/2026\r\n\r\n" +
                                         body + "\r\n\r\n\r\n\r\n";
    }
    void noticeTexts() {
        QFETCH(bool, deletion);
        QFETCH(QString, text);
        Notice n = notice(deletion);
        QCOMPARE(noticeText(n), text);
        // A client name holding &, < and > checks that noticeHtml escapes them as entities.
        n.sale.cliente = QStringLiteral("JOSÉ & <FILHOS>");
        const QString html = noticeHtml(n);
        QVERIFY(
            html.startsWith("<html>\r\n<head>\r\n\r\n  <meta http-equiv=\"content-type\" "
                            "content=\"text/html; charset=UTF-8\">\r\n</head>\r\n"));
        QVERIFY(html.contains("<td align='rigth'>\r\nJOSÉ &amp; &lt;FILHOS&gt;\r\n</td>"));
        QVERIFY(html.contains("<td>\r\n5000\r\n</td>"));
        QVERIFY(html.contains("<td align='rigth'>\r\n1.234,50\r\n</td>"));
        // The installment row appears only in cancellation notices, and this bold heading only in
        // deletion notices.
        QCOMPARE(html.contains("Valor da Parcela R$ :"), !deletion);
        QCOMPARE(html.contains("<b>Informações da Cancelamento de Venda : 14:30:05 - "
                               "12/03/2026</b>"),
                 deletion);
        QVERIFY(html.endsWith("</table>\r\n<br />\r\n</body>\r\n</html>\r\n\r\n"));
    }

    void headerText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("header");
        // ASCII text passes through unchanged, other text becomes a UTF-8 base64 encoded word, and
        // CR and LF each become a space so a value cannot start a new header such as Bcc.
        QTest::newRow("plain ASCII unchanged")
            << "Cancelamento de Notas" << QByteArray("Cancelamento de Notas");
        QTest::newRow("accents as an encoded word")
            << "Gerência da Loja" << QByteArray("=?UTF-8?B?R2Vyw6puY2lhIGRhIExvamE=?=");
        QTest::newRow("no line break reaches a header")
            << "A\r\nBcc: x@y" << QByteArray("A  Bcc: x@y");
    }
    void headerText() {
        QFETCH(QString, text);
        QFETCH(QByteArray, header);
        QCOMPARE(encodeHeaderText(text), header);
    }

    // The [EMAIL] section of Admin.ini; a relative CERTIFICADOS is taken
    // from the folder of Admin.ini.
    void emailSettings() {
        // NOMEREMETENTE is written as UTF-8 bytes; the checks show defaults of port 465 and time
        // limit 30, an empty recipient name, a value keeping its '=', and a missing file leaving
        // servidor empty.
        const QString ini = tmp.path() + "/Admin.ini";
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[LOCAL]\r\nBANCO=loja\r\n[EMAIL]\r\nSERVIDOR=smtp.loja.com.br\r\n"
                "USUARIO=avisos@loja.com.br\r\nSENHA=x=y\r\nREMETENTE=avisos@loja.com.br\r\n"
                "NOMEREMETENTE=Loja S\xc3\xa3o Jos\xc3\xa9\r\nDESTINATARIO=g@loja.com.br\r\n"
                "CERTIFICADOS=certs/ca.pem\r\n");
        f.close();
        const cr::Settings::Email e = cr::Settings::load(ini).email;
        QCOMPARE(e.servidor, QString("smtp.loja.com.br"));
        QCOMPARE(e.porta, 465);
        QCOMPARE(e.senha, QString("x=y"));
        QCOMPARE(e.nomeRemetente, QString("Loja São José"));
        QCOMPARE(e.nomeDestinatario, QString());
        QCOMPARE(e.certificados, tmp.path() + "/certs/ca.pem");
        QCOMPARE(e.tempoLimite, 30);
        QCOMPARE(cr::Settings::load(tmp.path() + "/none.ini").email.servidor, QString());
    }

    // Two cancellations in a row: two notices, each to the one recipient,
    // each about its own sale, accents intact; both recorded as sent.
    void noticesDelivered() {
        // The server presents the trusted certificate and keeps what it receives, read back as
        // JSON objects by messages().
        crtest::SmtpServer server(tmp.path() + "/delivered", trusted);
        const CancelResult a = cancelSale(*conn, 5000, CancelMode::Mark);
        const CancelResult b = cancelSale(*conn, 5010, CancelMode::Mark);
        Notice na = notice(false), nb = notice(false);
        // Each notice carries the header its cancelSale returned, so each message must name its
        // own sale and not the other.
        na.sale = a.sale;
        nb.sale = b.sale;
        NoticeMailer mailer;
        QStringList log;
        sendAndWait(mailer, {na, nb}, server.settings(trusted), &log);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(log.contains("Venda 5000: Email enviado com sucesso - Cancelamento de Notas"),
                 qPrintable(log.join('\n')));
        QVERIFY(log.contains("Venda 5010: Email enviado com sucesso - Cancelamento de Notas"));
        QVERIFY(log.contains("Venda 5000: Iniciando envio do email...Cancelamento de Notas"));
        QVERIFY(log.contains("Venda 5000: Configurando envio de email"));
        // A delivered notice sets cancelado to S on its sale.
        QCOMPARE(sale(5000), QString("CANCELADO/S"));
        QCOMPARE(sale(5010), QString("CANCELADO/S"));

        const QList<QJsonObject> msgs = server.messages();
        QCOMPARE(msgs.size(), 2);
        // Per message: note, client, total and a name from the other sale that must not appear,
        // which catches notices that mix data.
        const struct {
            const char *nota, *client, *total, *other;
        } expected[] = {{"5000", "JOSÉ DA CONCEIÇÃO", "150,00", "ANA LIMA"},
                        {"5010", "ANA LIMA", "30,00", "JOSÉ"}};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject m = msgs[i];
            // Envelope addresses come from the server's settings, while the To display name comes
            // from the notice's recipientName.
            QCOMPARE(m["rcpt_tos"].toArray(), QJsonArray{"gerencia@loja.local"});
            QCOMPARE(m["mail_from"].toString(), QString("avisos@loja.local"));
            QCOMPARE(m["to"].toString(), QString("Gerência da Loja <gerencia@loja.local>"));
            QCOMPARE(m["from"].toString(), QString("Loja São José <avisos@loja.local>"));
            QCOMPARE(m["subject"].toString(), QString("Cancelamento de Notas"));
            const QJsonArray parts = m["parts"].toArray();
            // Each message has two parts, the plain text first and the HTML second.
            QCOMPARE(parts.size(), 2);
            const QJsonObject text = parts[0].toObject(), html = parts[1].toObject();
            QCOMPARE(text["type"].toString(), QString("text/plain"));
            QCOMPARE(html["type"].toString(), QString("text/html"));
            const QString t = text["text"].toString(), h = html["text"].toString();
            const QString nota = QString::fromUtf8(expected[i].nota);
            const QString client = QString::fromUtf8(expected[i].client);
            QVERIFY2(t.contains("NºDocumento ...........................: " + nota), qPrintable(t));
            QVERIFY(t.contains("Nome do Cliente .......................: " + client));
            QVERIFY(t.contains("Valor Total Nota R$ .............,.....: " +
                               QString::fromUtf8(expected[i].total)));
            QVERIFY(t.contains("Informações Cancelamento de Venda "));
            QVERIFY(t.contains("Data de Emissão"));
            QVERIFY2(h.contains("Informações de Cancelamento da Venda : "), qPrintable(h));
            QVERIFY(h.contains(client));
            QVERIFY(h.contains(nota));
            QVERIFY(!t.contains(QString::fromUtf8(expected[i].other)));
            QVERIFY(!h.contains(QString::fromUtf8(expected[i].other)));
        }
    }

    // Each failure: three attempts, the error line, 'N' on the sale, and
    // the program's own event loop never stalls meanwhile.
    void noticeNotSent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server down") << "down"
                                     << "o servidor de e-mail não atende";
        QTest::newRow("login refused") << "login"
                                       << "usuário ou senha recusados";
        QTest::newRow("untrusted certificate") << "untrusted"
                                               << "certificado do servidor de e-mail não é "
                                                  "confiável";
        QTest::newRow("server hangs") << "hang"
                                      << "não respondeu a tempo";
        QTest::newRow("no server set") << "unset"
                                       << "e-mail não enviado: e-mail não configurado (Admin.ini, "
                                          "seção [EMAIL], chave SERVIDOR)";
    }
    void noticeNotSent() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString dir = tmp.path() + "/" + kind;
        std::unique_ptr<crtest::SmtpServer> server;
        cr::Settings::Email e;
        if (kind == "down") {
            // A port that was free a moment ago: nothing listens there.
            crtest::SmtpServer gone(dir, trusted);
            e = gone.settings(trusted);
        } else if (kind != "unset") {
            // The third argument makes the server hang; 'untrusted' points the client at the other
            // certificate, 'login' sends a wrong password, and 'hang' cuts the time limit to 2 s
            // so the attempts fit inside the 30 s wait.
            server = std::make_unique<crtest::SmtpServer>(dir, trusted, kind == "hang");
            e = server->settings(kind == "untrusted" ? stranger : trusted);
            if (kind == "login") e.senha = "errada";
            if (kind == "hang") e.tempoLimite = 2;
        }
        NoticeMailer mailer;
        // A short pause between retries keeps the failing cases quick.
        mailer.setRetryPauseMs(100);
        qint64 worstGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        // A 20 ms timer on this thread records the largest gap between ticks; a gap near the
        // attempt length would mean sending blocked this thread's event loop.
        QTimer tick;
        connect(&tick, &QTimer::timeout, &tick,
                [&] { worstGap = std::max(worstGap, sinceTick.restart()); });
        tick.start(20);
        QStringList log;
        sendAndWait(mailer, {notice(false)}, e, &log);
        tick.stop();
        if (QTest::currentTestFailed()) return;
        const QString all = log.join('\n');
        QVERIFY2(all.contains(reason), qPrintable(all));
        // A failed notice sets cancelado to N and leaves the payment type untouched.
        QCOMPARE(sale(5000), QString("CREDIARIO/N"));
        // A send on this thread would stall it for a whole attempt (2 s).
        QVERIFY2(worstGap < 1000, qPrintable(QString::number(worstGap)));
        // With no server set there are no attempts, only the single 'not configured' line.
        if (kind == "unset") {
            QCOMPARE(log.size(), 1);
            return;
        }
        QVERIFY(log.contains("Venda 5000: Erro ao enviar email - Cancelamento de Notas"));
        // Two 'Tentativa' lines come before the final error line, and a server that refused or
        // hung must have stored nothing.
        QCOMPARE(log.filter("Venda 5000: Tentativa ").size(), 2);
        if (server) QCOMPARE(server->messages().size(), 0);
    }

    // The program ending while a notice hangs: it is abandoned at once and
    // recorded as not sent.
    void shutdownRecordsUnsent() {
        // A hanging server keeps the notice in flight; after 300 ms shutdown gets 200 ms and must
        // return well under 3 s, leaving nothing pending and cancelado set to N.
        crtest::SmtpServer server(tmp.path() + "/shutdown", trusted, true);
        NoticeMailer mailer;
        mailer.send(notice(false), server.settings(trusted), conn.get());
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        mailer.shutdown(200);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(mailer.pending(), 0);
        QCOMPARE(sale(5000), QString("CREDIARIO/N"));
    }
};

// The moc include compiles the Q_OBJECT code of TstSales, which is declared in this .cpp.
QTEST_MAIN(TstSales)
#include "tst_sales.moc"
