// Batch settlements against a real server: the card batch by type and
// period, the crediário batch with its marks, amounts and cash rows, rows
// taken elsewhere meanwhile, and the connection cut at every statement.
#include <QtTest>

#include "data/connectionfactory.h"
#include "data/rowwriter.h"
#include "printing/matrixprinter.h"
#include "settlement/batch.h"
#include "settlement/batchreceipt.h"
#include "tests/support/cutloop.h"
#include "tests/support/money.h"
#include "tests/support/rowtext.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace settlement;
using crtest::money;

// The suite talks to the database two ways. It opens one program connection, through which the
// settlement functions run. It also uses the TestDb administrator session, through which fixtures
// are written and every result is read back. Because init reloads the fixture, each test function
// and each data row starts from the same rows.
class TstBatch : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Every settlement call and listed() use this connection. Opening it once in initTestCase
    // means all slots share one session of the program's account.
    std::unique_ptr<cr::Connection> conn;

    // Card type 1 (VISA): 10, 11, 12 due 10/12/2026; 14 due the day after;
    // 15 refinanced ('F'); 16 settled. 13 is MASTER. Crediário of JOAO
    // PEREIRA: 20 (100.00 due 30/11, ten days late, seller 1), 21 (40.50),
    // 22 (59.50); 23 of JOANA claimed by another workstation (TotalPg set).
    void fixture() {
        // Clearing caixa along with the other tables matters because the settle rows and the cut
        // tests add cash rows, and later counts of caixa expect only their own. The table names
        // are fixed literals, so arg only fills in the statement.
        for (const char *t : {"receber", "caixa", "funcionario", "tipocartao"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Seller 1 is referenced only by row 20's CodigoFuncionario. That is why, in settle, the
        // seller name appears in 20's cash row and the other rows show "-".
        db->exec(
            "INSERT INTO funcionario (CodigoFuncionario, NomeFuncionario) VALUES "
            "(1,'CARLOS VENDEDOR')");
        db->exec(
            "INSERT INTO tipocartao (CodigoCartao, NomeCartao) VALUES (1,'VISA'),(2,'MASTER')");
        // Rows 10, 11 and 12 carry Pago NULL, 'N' and '' respectively, and all three are expected
        // to be listed and settled as open. Row 15's 'F' and row 16's 'S' keep them out. Row 23
        // already has TotalPg set, which markRows treats as a claim.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, CodigoCliente, Nome, DataEmissao, "
            "DataVenc, "
            "Valor, CodigoTipoCartao, Pago, DataQuitacao, TotalPg, NFCancelada, CodigoFuncionario) "
            "VALUES "
            "(10,'700',571,'CARTAO "
            "VISA','2026-11-10','2026-12-10',50.10,1,NULL,NULL,NULL,NULL,NULL),"
            "(11,'701',571,'CARTAO VISA','2026-11-10','2026-12-10',20.00,1,'N',NULL,NULL,'N',NULL),"
            "(12,'702',571,'CARTAO VISA','2026-11-10','2026-12-10',30.05,1,'',NULL,NULL,NULL,NULL),"
            "(13,'703',572,'CARTAO "
            "MASTER','2026-11-10','2026-12-10',70.00,2,NULL,NULL,NULL,NULL,NULL),"
            "(14,'704',571,'CARTAO "
            "VISA','2026-11-10','2026-12-11',10.00,1,NULL,NULL,NULL,NULL,NULL),"
            "(15,'705',571,'CARTAO "
            "VISA','2026-11-10','2026-12-10',15.00,1,'F',NULL,NULL,NULL,NULL),"
            "(16,'706',571,'CARTAO "
            "VISA','2026-11-10','2026-12-10',25.00,1,'S','2026-12-01',25,NULL,NULL),"
            "(20,'800',30,'JOAO "
            "PEREIRA','2026-10-30','2026-11-30',100.00,NULL,NULL,NULL,NULL,NULL,1),"
            "(21,'800',30,'JOAO "
            "PEREIRA','2026-10-30','2026-12-30',40.50,NULL,NULL,NULL,NULL,NULL,NULL),"
            "(22,'801',30,'JOAO "
            "PEREIRA','2026-11-15','2026-12-15',59.50,NULL,'N',NULL,NULL,NULL,NULL),"
            "(23,'802',31,'JOANA "
            "LIMA','2026-11-15','2026-12-15',80.00,NULL,NULL,NULL,80,NULL,NULL)");
    }

    // The context is fixed so computed amounts are reproducible. Today is the due date of 10 to
    // 12, and row 20 is due ten days earlier. At jurosDia 0.5 its interest is 100.00 × 0.5 % × 10
    // = 5.00, giving the 105.00 that marking expects. User, shift, branch code and branch name
    // reappear in cash rows as Usuario, Turno, codigofilial and filial.
    static Context context() {
        Context c;
        c.user = QStringLiteral("MARIA");
        c.branchCode = 2;
        c.branchName = QStringLiteral("LOJA CENTRO");
        c.shift = 3;
        c.jurosDia = 0.5;
        c.today = QDate(2026, 12, 10);
        c.now = QDateTime(QDate(2026, 12, 10), QTime(15, 0, 0));
        c.timeText = QStringLiteral("15:00:00");
        return c;
    }

    // Rows of a query as "a|b|c" lines, money as fixed text, NULL as "-".
    QString rows(const QString &sql) {
        // One joined string lets a whole table state be compared in a single QCOMPARE, and a
        // mismatch shows every row.
        return crtest::rowsText(db->query(sql), false).join(QLatin1Char('\n'));
    }
    // A NULL result converts to 0 through QVariant::toInt.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    // This runs through the program connection rather than the administrator, so the list is what
    // the program itself would get. Keys come back in the order the query returns them, which the
    // tests compare exactly.
    QList<qint64> listed(const QString &sql, const cr::Params &p) {
        const cr::ResultSet rs = conn->select(sql, p);
        QList<qint64> out;
        for (int i = 0; i < rs.rows.size(); ++i)
            out << cr::Record(rs, i).integer(QStringLiteral("Controle"));
        return out;
    }

private slots:
    // Runs once per suite. The database lives as long as db does, and the connection opened here
    // is reused by every slot.
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("batch");
        conn = db->connect();
    }
    // QtTest calls init before each data row as well, so amounts and settle rows do not see each
    // other's marks or cash rows.
    void init() { fixture(); }

    // A one-day period of type 1 lists only 10, 11 and 12. Row 13 is the other type, 14 falls due
    // a day later, 15 is 'F' and 16 is already settled. The total is 50.10 + 20.00 + 30.05 =
    // 100.15. Card settlement writes no caixa row, and 16 keeps its earlier date and amount.
    void cardsOfTypeAndPeriod() {
        const QList<qint64> keys =
            listed(kCardListSql, cardListParams(1, QDate(2026, 12, 10), QDate(2026, 12, 10)));
        QCOMPARE(keys, (QList<qint64>{10, 11, 12}));
        const BatchResult r = settleCards(*conn, keys, context());
        QCOMPARE(r.settled, 3);
        QCOMPARE(r.leftOut, 0);
        QCOMPARE(money(r.total), QString("100.15"));
        QCOMPARE(rows("SELECT Controle, TotalPg, DataQuitacao, Pago FROM receber WHERE Controle "
                      "BETWEEN 10 AND 16 ORDER BY Controle"),
                 QString("10|50.10|10/12/2026|S\n11|20.00|10/12/2026|S\n12|30.05|10/12/2026|S\n"
                         "13|-|-|-\n14|-|-|-\n15|-|-|F\n16|25.00|01/12/2026|S"));
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
    }

    // The single Pago='S' row counted here is the fixture's row 16, so an empty key list changed
    // nothing.
    void cardsNothingListedWritesNothing() {
        const BatchResult r = settleCards(*conn, {}, context());
        QCOMPARE(r.settled, 0);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago = 'S'"), 1);
    }

    // The administrator settles 11 before the call, as another workstation would. settleCards
    // counts it as left out instead of overwriting its earlier date, and that count feeds the
    // message text.
    void cardSettledElsewhereIsLeftOut() {
        db->exec(
            "UPDATE receber SET Pago='S', DataQuitacao='2026-12-09', TotalPg=20 WHERE Controle=11");
        const BatchResult r = settleCards(*conn, {10, 11, 12}, context());
        QCOMPARE(r.settled, 2);
        QCOMPARE(r.leftOut, 1);
        QCOMPARE(leftOutMessage(r.leftOut),
                 QString("1 parcela(s) já quitada(s) em outra estação ficaram fora da baixa."));
        QCOMPARE(rows("SELECT DataQuitacao FROM receber WHERE Controle=11"), QString("09/12/2026"));
    }

    // The pattern matches both JOAO and JOANA. Row 23 is listed even though another workstation
    // holds it. The expected list has JOANA first, then JOAO's rows in due-date order.
    void searchListsOpenRowsOfTheName() {
        cr::Params p;
        p.set(QStringLiteral("nome"), QStringLiteral("JOA%"));
        QCOMPARE(listed(kBatchSearchSql, p), (QList<qint64>{23, 20, 22, 21}));
    }

    // markRows returns only the marks it took, so 23 drops out and three remain. Marking sets
    // TotalPg to Valor and valorbaixar to the amount with interest. Only 20 is late, so 21 and 22
    // keep valorbaixar equal to Valor. unmarkRows reports three rows freed and leaves 23's foreign
    // claim untouched.
    void marking() {
        // 23 is claimed by another workstation: never marked.
        const QList<Mark> m = markRows(*conn, {20, 21, 22, 23}, context());
        QCOMPARE(m.size(), 3);
        QCOMPARE(money(m[0].valor), QString("100.00"));
        QCOMPARE(money(m[0].valorbaixar), QString("105.00"));  // 10 days at 0,5 %
        QCOMPARE(money(m[1].valorbaixar), QString("40.50"));
        QCOMPARE(rows("SELECT Controle, TotalPg, valorbaixar FROM receber WHERE Controle BETWEEN "
                      "20 AND 23 ORDER BY Controle"),
                 QString("20|100.00|105.00\n21|40.50|40.50\n22|59.50|59.50\n23|80.00|-"));
        QCOMPARE(unmarkRows(*conn, {20, 21, 22}), 3);
        QCOMPARE(rows("SELECT Controle, TotalPg FROM receber WHERE Controle BETWEEN 20 AND 23 "
                      "ORDER BY Controle"),
                 QString("20|-\n21|-\n22|-\n23|80.00"));
    }

    // Zero is accepted here, and the settle rows show that a zero amount later settles nothing.
    // More than two decimals or a negative value must throw Refused.
    void amounts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("interest typed: 105") << 105.0 << true;
        QTest::newRow("zero") << 0.0 << true;
        QTest::newRow("three decimals") << 105.123 << false;
        QTest::newRow("negative") << -1.0 << false;
    }
    // If setAmount throws, the QVERIFY inside the try never completes and threw is set. A false
    // return without a throw fails the test on its own.
    void amounts() {
        QFETCH(double, amount);
        QFETCH(bool, accepted);
        markRows(*conn, {20}, context());
        bool threw = false;
        try {
            QVERIFY(setAmount(*conn, 20, amount, true));
        } catch (const Refused &) {
            threw = true;
        }
        QCOMPARE(threw, !accepted);
    }

    // cash holds the expected caixa rows in Controle order, one per line, and is empty when none
    // are written. With amount20 below zero the mark stays as taken, so in the card row 20 is
    // credited 100.00 rather than its 105.00 with interest. That gives 100.00 + 40.50 + 59.50 =
    // 200.00, and the Tipo column keeps only the first ten characters of the typed type.
    void settle_data() {
        QTest::addColumn<QList<qint64>>("marked");
        QTest::addColumn<double>("amount20");  // typed for 20; < 0 keeps the mark
        QTest::addColumn<bool>("settleElsewhere22");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("settled");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("cash");

        QTest::newRow("ten days late, 105.00 typed, DINHEIRO")
            << QList<qint64>{20} << 105.0 << false << "DINHEIRO" << 1 << 0 << "105.00"
            << "DINHEIRO|Recebimento Crediario Dinheiro|DINHEIRO|800|30|105.00|105.00|"
               "CARLOS VENDEDOR|CARLOS VENDEDOR|MARIA|3|E|2|LOJA CENTRO|10/12/2026";
        QTest::newRow("three rows by card: the type cut to 10")
            << QList<qint64>{20, 21, 22} << -1.0 << false << "CARTÃO CREDITO" << 3 << 0 << "200.00"
            << "CARTÃO CRE|Recebimento Crediario Cartão Credito|CARTÃO CREDITO|800|30|100.00|"
               "100.00|CARLOS VENDEDOR|CARLOS VENDEDOR|MARIA|3|E|2|LOJA CENTRO|10/12/2026\n"
               "CARTÃO CRE|Recebimento Crediario Cartão Credito|CARTÃO CREDITO|800|30|40.50|"
               "40.50|-|-|MARIA|3|E|2|LOJA CENTRO|10/12/2026\n"
               "CARTÃO CRE|Recebimento Crediario Cartão Credito|CARTÃO CREDITO|801|30|59.50|"
               "59.50|-|-|MARIA|3|E|2|LOJA CENTRO|10/12/2026";
        // A type the code does not recognise gets no especie. Tipo and Condicao still carry the
        // typed text.
        QTest::newRow("a type typed by hand: no especie")
            << QList<qint64>{21} << -1.0 << false << "BOLETO" << 1 << 0 << "40.50"
            << "BOLETO|-|BOLETO|800|30|40.50|40.50|-|-|MARIA|3|E|2|LOJA CENTRO|10/12/2026";
        // Row 22 is settled by the administrator after marking. Only 21 is credited (40.50), and
        // 22 is counted as left out.
        QTest::newRow("one settled elsewhere meanwhile")
            << QList<qint64>{21, 22} << -1.0 << true << "PIX" << 1 << 1 << "40.50"
            << "PIX|Recebimento Crediario Pix|PIX|800|30|40.50|40.50|-|-|MARIA|3|E|2|"
               "LOJA CENTRO|10/12/2026";
        // A typed zero on the only marked row settles nothing and writes no cash row. The total is
        // 0.00.
        QTest::newRow("zero amount: not settled, no cash row")
            << QList<qint64>{20} << 0.0 << false << "DINHEIRO" << 0 << 0 << "0.00"
            << "";
    }
    // The steps run in a fixed order: mark, then type an amount for 20, then simulate the other
    // workstation, then settle. The settle date is the day before the context's today. receber
    // gets that date, while the cash row's Data is the context's day.
    void settle() {
        QFETCH(QList<qint64>, marked);
        QFETCH(double, amount20);
        QFETCH(bool, settleElsewhere22);
        QFETCH(QString, tipo);
        QFETCH(int, settled);
        QFETCH(int, leftOut);
        QFETCH(QString, total);
        QFETCH(QString, cash);
        // If markRows took fewer rows than listed, the settled and leftOut counts would describe a
        // different set, so the size is checked first.
        QCOMPARE(markRows(*conn, marked, context()).size(), marked.size());
        if (amount20 >= 0) QVERIFY(setAmount(*conn, 20, amount20, true));
        if (settleElsewhere22)
            db->exec("UPDATE receber SET Pago='S', DataQuitacao='2026-12-10' WHERE Controle=22");
        const BatchResult r = settleMarked(*conn, {marked, QDate(2026, 12, 9), tipo}, context());
        QCOMPARE(r.settled, settled);
        QCOMPARE(r.leftOut, leftOut);
        QCOMPARE(money(r.total), total);
        QCOMPARE(rows("SELECT Tipo, especie, Condicao, CodigoNota, CAST(CodigoCliente AS SIGNED), "
                      "Credito, valor, "
                      "NomeFuncionario, NomeFunciionario, Usuario, Turno, es, CAST(codigofilial AS "
                      "SIGNED), filial, "
                      "Data FROM caixa ORDER BY Controle"),
                 cash);
        // This runs only in the row where 20 was settled with its typed 105.00. It checks that
        // receber records the typed amount, the settle date in both date columns, the shift, the
        // type and the seller.
        if (settled > 0 && marked.first() == 20 && amount20 > 0)
            QCOMPARE(rows("SELECT TotalPg, DataQuitacao, DataPago, Turno, TipoRecebimento, Pago, "
                          "Funcionario, NomeFuncionario FROM receber WHERE Controle = 20"),
                     QString("105.00|09/12/2026|09/12/2026|3|DINHEIRO|S|CARLOS VENDEDOR|"
                             "CARLOS VENDEDOR"));
    }

    // A date after the context's today is refused, and so is a type made only of spaces, which
    // counts as blank.
    void refusalsWriteNothing_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("message");
        QTest::newRow("tomorrow") << QDate(2026, 12, 11) << "DINHEIRO"
                                  << "Ops,Data da Baixa Maior que a Data do Dia Corrente  !!!!";
        QTest::newRow("empty type") << QDate(2026, 12, 10) << "  "
                                    << "Tipo de Pagamento Está em Branco !!!";
    }
    // After the refusal only fixture row 16 is settled and caixa is empty. Marking happened first,
    // so the refusal must come before any write. The message is matched with contains, so extra
    // text around it still passes.
    void refusalsWriteNothing() {
        QFETCH(QDate, date);
        QFETCH(QString, tipo);
        QFETCH(QString, message);
        markRows(*conn, {20, 21}, context());
        try {
            settleMarked(*conn, {{20, 21}, date, tipo}, context());
            QFAIL("not refused");
        } catch (const Refused &e) {
            QCOMPARE(QString::fromUtf8(e.what()).contains(message), true);
        }
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='S'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
    }

    // An invalid QDate means no date was given, and the settlement falls back to the context's
    // today.
    void emptyDateIsToday() {
        markRows(*conn, {21}, context());
        settleMarked(*conn, {{21}, QDate(), QStringLiteral("DINHEIRO")}, context());
        QCOMPARE(rows("SELECT DataQuitacao FROM receber WHERE Controle=21"), QString("10/12/2026"));
    }

    // Cut anywhere, the batch lands whole exactly once.
    void cutAtEveryStatementSettlesOnce() {
        // prepare rebuilds the fixture and sets TotalPg to Valor on 20 to 22. That is the state
        // marking leaves behind, reached without calling markRows before each cut. The check
        // expects the credit sum of exactly those three values, 200.00.
        auto prepare = [&] {
            fixture();
            db->exec("UPDATE receber SET TotalPg = Valor WHERE Controle IN (20,21,22)");
        };
        crtest::cutAtEveryStatement(
            *db, prepare,
            [&](cr::Connection &c) {
                settleMarked(c, {{20, 21, 22}, QDate(2026, 12, 10), QStringLiteral("DINHEIRO")},
                             context());
            },
            [&](const QString &at) {
                QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Pago='S' AND Controle IN "
                               "(20,21,22)") == 3,
                         qPrintable(at));
                QVERIFY2(rows("SELECT COUNT(*), SUM(Credito) FROM caixa") == "3|200.00",
                         qPrintable(at));
            });
    }

    // Card settlement writes no cash rows, so only receber is checked here.
    void cutAtEveryStatementSettlesCardsOnce() {
        crtest::cutAtEveryStatement(
            *db, [&] { fixture(); },
            [&](cr::Connection &c) {
                settleCards(c, {10, 11, 12}, context());
            },
            [&](const QString &at) {
                QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Pago='S' AND Controle IN "
                               "(10,11,12)") == 3,
                         qPrintable(at));
            },
            4);
    }
    // The connection killed in the middle of a batch and not coming back (or
    // the loss policy giving up): the error, and nothing of the batch written.
    void killedInTheMiddleWritesNothing_data() {
        // In the first row the proxy refuses new connections, so reconnecting cannot succeed. In
        // the second the server stays reachable, and the global loss counter starts at 5 so the
        // next loss makes the policy raise.
        QTest::addColumn<bool>("serverGone");
        QTest::newRow("server unreachable afterwards") << true;
        QTest::newRow("sixth loss raised") << false;
    }
    void killedInTheMiddleWritesNothing() {
        QFETCH(bool, serverGone);
        // Rows 20 to 22 are marked directly, as in the cut test, so the batch has something to
        // settle.
        db->exec("UPDATE receber SET TotalPg = Valor WHERE Controle IN (20,21,22)");
        // The proxy sits between the program connection and the server, which lets the test cut
        // and refuse the link on demand.
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        // The counter is global, so it is set before the connection opens and the policy is
        // attached.
        cr::ConnectionLostCount() = serverGone ? 0 : 5;
        auto c = cr::makeConnection(o, QStringLiteral("gone"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        proxy.cutAtStatement(5, true);
        proxy.setRefusing(serverGone);
        try {
            settleMarked(*c, {{20, 21, 22}, QDate(2026, 12, 10), QStringLiteral("DINHEIRO")},
                         context());
            QFAIL("settled without a server");
        } catch (const cr::DbError &) {
        }
        // QTRY_COMPARE polls until caixa is empty or the timeout passes, instead of checking only
        // once.
        QTRY_COMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='S' AND Controle >= 20"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE TotalPg IS NOT NULL AND Controle IN "
                       "(20,21,22)"),
                 3);  // still marked: the operator can try again
    }

    // The total 105.0 is printed as "105,00" with a decimal comma, and cliente 30.0 as "30", as
    // the expected receipt text shows.
    static BatchReceipt receipt() {
        BatchReceipt r;
        r.company = QStringLiteral("LOJA TELVO MODAS");
        r.nota = QStringLiteral("801");
        r.emissao = QDate(2026, 11, 15);
        r.hora = QStringLiteral("15:00:00");
        r.cliente = 30.0;
        r.nome = QStringLiteral("JOAO PEREIRA");
        r.total = 105.0;
        r.tipo = QStringLiteral("DINHEIRO");
        return r;
    }

    // The separator is 48 dashes. The page ends with eight empty lines after the last separator,
    // and those belong to the compared text too.
    void receiptText() {
        const QString d(48, QLatin1Char('-'));
        const QStringList expected{"        LOJA TELVO MODAS",
                                   "CONTROLE DE PAGAMENTO",
                                   d,
                                   "Nº..: 801    Data: 15/11/2026   Hora: 15:00:00",
                                   d,
                                   "Cliente : 30           - : JOAO PEREIRA",
                                   d,
                                   "Valor Pago                         105,00",
                                   d,
                                   "Forma de Pagamento.:DINHEIRO",
                                   d,
                                   "            Obrigado pela preferência",
                                   "                  VOLTE SEMPRE",
                                   d,
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   ""};
        QCOMPARE(batchReceiptPage(receipt()).text(), expected);
    }

    // The bytes reach a file-backed printer as laid out: reset, 22-line
    // form, each run at its position in its size, CP850 text, form feed.
    void receiptBytesToAFilePrinter() {
        // The expected sequences are built with explicit lengths because they contain zero bytes,
        // which would end a plain C string early.
        const QByteArray bytes = batchReceiptPage(receipt()).escp();
        QVERIFY(
            bytes.startsWith(QByteArray("\x1b@\x1b"
                                        "C\x16",
                                        5)));
        QVERIFY(
            bytes.contains(QByteArray("\x1b$\x00\x00\x1bP\x12"
                                      "CONTROLE DE PAGAMENTO\r\n",
                                      30)));
        QVERIFY(bytes.contains(QByteArray("\x1b$\x00\x00\x1bM\x0fN\xa7..: 801", 16)));
        QVERIFY(bytes.contains(QByteArray("\x1b$\x00\x00\x1bM\x0fValor Pago", 17) +
                               QByteArray(25, ' ') + QByteArray("\x1b$\x69\x00\x1bP\x12", 7) +
                               "105,00\r\n"));
        QVERIFY(bytes.contains("prefer\x88ncia"));
        QVERIFY(bytes.endsWith(QByteArray("\r\n\r\n\f")));
        // The printer is a plain file path inside the temporary folder. sendRaw returns an empty
        // string on success, and the file must then hold exactly the bytes. A path in a folder
        // that does not exist returns a message starting with "Impressora".
        QTemporaryDir dir;
        const QString printer = dir.filePath(QStringLiteral("lp0"));
        QCOMPARE(matrix::sendRaw(printer, bytes), QString());
        QFile f(printer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QVERIFY(matrix::sendRaw(dir.filePath(QStringLiteral("no/such/lp0")), bytes)
                    .startsWith(QStringLiteral("Impressora")));
    }
};

// The settlement and receipt functions need no widgets, so the suite runs without a GUI
// application.
QTEST_GUILESS_MAIN(TstBatch)
#include "tst_batch.moc"
