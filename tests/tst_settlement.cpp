// The settlement postings against a real server: every row each kind
// writes, the refusals that write nothing, two workstations on one
// installment, and the connection cut between any two statements of a
// posting (all of it once, or nothing).
#include <QtTest>
#include <functional>
#include <thread>

#include "core/routines.h"
#include "data/connectionfactory.h"
#include "data/unitofwork.h"
#include "reports/frame.h"
#include "settlement/posting.h"
#include "settlement/reversal.h"
#include "tests/support/cutloop.h"
#include "tests/support/money.h"
#include "tests/support/rowtext.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace settlement;
using crtest::money;

// Each private slot is run by QtTest, with init() before it, so every test starts from the four
// fixture installments and an empty payment list on the shared session. Most tests post through
// conn. The concurrency and cut tests open their own sessions so that each side keeps its own
// per-session tables.
class TstSettlement : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // The session opened once in initTestCase and reused by every test; rows in caixatemp and
    // recebertemp read through it belong to it alone, which is why several checks select through
    // conn rather than through db.
    std::unique_ptr<cr::Connection> conn;

    // Installment 1: Valor 100,00 due 05/12/2026, five days late on
    // 10/12/2026 at 1% a day: 105,00 due. Installment 2: client 571, not
    // late. Installment 3: a note number that is not a number. 4: no seller.
    void fixture() {
        // Empties every table a test counts or reads, so that checks such as "caixa has exactly
        // one row" start from zero on each run.
        for (const char *t : {"receber", "caixa", "cheque", "contacorrente", "funcionario",
                              "filial", "turno", "log"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Seller 1 is looked up by code: installment 1 stores NomeFuncionario as NULL, yet the
        // expected settled and cash rows in kinds show CARLOS VENDEDOR.
        db->exec("INSERT INTO funcionario (CodigoFuncionario, NomeFuncionario) VALUES "
                 "(1,'CARLOS VENDEDOR')");
        // Branch 2 and shift 3 match context().branchCode and context().shift, so the expected
        // filial and Turno columns agree with both the fixture and the context.
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (2,'LOJA CENTRO')");
        db->exec("INSERT INTO turno (controle, descricao) VALUES (3,'MANHA')");
        // Installment 1 carries sentinel values (Total 300, Comissao 2.5, nfce 77, valorcomjuros
        // 1.23, juros 4.56). Kinds that keep stored columns must show them unchanged, and the
        // remainder row must copy them.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, DataVenc, Valor, Total, Desconto, CodigoFuncionario, NomeFuncionario, "
            "Condicao, Aplicacao, CodigoParcela, DescParcela, Comissao, TipoRecebimento, "
            "CodigoFilial, filial, Obs, nfce, valorcomjuros, juros, Opcaovenda, tipovenda) VALUES "
            "(1,'500','500/1',12,'ANA SOUZA','2026-11-05','2026-12-05',100,300,0,1,NULL,'1/3',"
            "'CREDIARIO',4,'CREDIARIO 3X',2.5,'CREDIARIO',2,'LOJA CENTRO','CLIENTE BOA',77,1.23,"
            "4.56,'PRAZO','NORMAL'),"
            "(2,'501','501/1',571,'CARTAO VISA','2026-12-01','2026-12-31',50,50,0,NULL,NULL,"
            "'1/1','CARTAO',5,'CARTAO 1X',0,'CARTAO',2,'LOJA CENTRO',NULL,NULL,NULL,NULL,NULL,NULL),"
            "(3,'A12','A12/1',13,'BRUNO LIMA','2026-11-01','2026-12-10',80,80,0,NULL,NULL,'1/1',"
            "'CREDIARIO',4,'CREDIARIO 3X',0,NULL,2,'LOJA CENTRO',NULL,NULL,NULL,NULL,NULL,NULL),"
            "(4,'502','502/2',14,'CARLA DIAS','2026-11-01','2026-12-20',30,60,5,NULL,NULL,'2/2',"
            "'CREDIARIO',4,'CREDIARIO 3X',0,NULL,2,'LOJA CENTRO',NULL,NULL,NULL,NULL,NULL,NULL)");
    }

    // Fixes the clock at 10/12/2026. For installment 1, due 05/12, that is 5 days late, and at
    // jurosDia 1.0 it gives 100 + 5 × 1% × 100 = 105,00 due. timeText 14:30:05 is what the
    // expectations read back as horafim and Hora.
    static Context context() {
        Context c;
        c.user = QStringLiteral("MARIA");
        c.computer = QStringLiteral("CAIXA01");
        c.branchCode = 2;
        c.branchName = QStringLiteral("LOJA CENTRO");
        c.shift = 3;
        c.jurosDia = 1.0;
        c.today = QDate(2026, 12, 10);
        c.now = QDateTime(QDate(2026, 12, 10), QTime(14, 30, 5));
        c.timeText = QStringLiteral("14:30:05");
        return c;
    }

    // settlementDate is 09/12 while context().today is 10/12, so the expectations can tell
    // DataQuitacao (from the payment) apart from Data and DataPago (from the context).
    static Payment payment(qint64 controle, double amount, Kind kind) {
        Payment p;
        p.controle = controle;
        p.settlementDate = QDate(2026, 12, 9);
        p.amount = amount;
        p.kind = kind;
        // Only the Cheque kind carries cheque data; every other kind leaves p.cheque unset, which
        // is what the cheque-table checks expect as "(none)".
        if (kind == Kind::Cheque) {
            ChequeData ch;
            ch.banco = QStringLiteral("BANCO DO BRASIL");
            ch.agencia = QStringLiteral("1234");
            ch.conta = QStringLiteral("998877");
            ch.cheque = QStringLiteral("000123");
            ch.emitente = QStringLiteral("ANA SOUZA");
            ch.cpf = QStringLiteral("123.456.789-00");
            ch.local = QStringLiteral("LOJA");
            ch.dataEmissao = QDate(2026, 12, 10);
            ch.dataVencimento = QDate(2027, 1, 10);
            p.cheque = ch;
        }
        // Account 7 reappears as codigoconta=7.00 and conta=55555-1 in the first contacorrente row
        // expected for Banco.
        if (kind == Kind::Banco) {
            p.account = BankAccount{7, QStringLiteral("ITAU"), QStringLiteral("0001"),
                                    QStringLiteral("55555-1")};
            p.bankDate = QDate(2026, 12, 10);
        }
        return p;
    }

    // One row as "col=value|..." with money as fixed text and NULL as "-".
    QString rowText(const QString &sql) {
        // Only the first row is kept, so callers that need several rows either fold them with
        // GROUP_CONCAT or read them twice in opposite orders. "(none)" is the sentinel the
        // expectations use for an empty table.
        const QStringList rows = crtest::rowsText(db->query(sql), true);
        return rows.isEmpty() ? QStringLiteral("(none)") : rows.first();
    }
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    // Reads caixatemp through the given session and not through db: paymentListRowOfCash shows
    // another session counting 0 while the posting session sees its row.
    int paymentListRows(cr::Connection &c) {
        const cr::ResultSet rs = c.select(QStringLiteral("SELECT COUNT(*) FROM caixatemp"));
        return rs.rows[0].value(0, rs.columns[0]).toInt();
    }


    // Forwards to the shared cut loop on this test database. prepare resets the state before each
    // cut, action runs the unit on a connection, and check receives a text naming where the cut
    // fell, which the tests put into their failure messages.
    void cutAtEveryStatement(const std::function<void()> &prepare,
                             const std::function<void(cr::Connection &)> &action,
                             const std::function<void(const QString &)> &check) {
        crtest::cutAtEveryStatement(*db, prepare, action, check);
    }

    // The installment 1 columns a settlement writes. kinds compares them per kind, and
    // partialPaymentAndItsRemainder snapshots them to prove that settling the remainder later
    // leaves the first row alone.
    static const char *settledColumns() {
        return "SELECT Pago, Tipo, TotalPg, Mdias, DataQuitacao, valororiginal, valorcomjuros, "
               "juros, Fechada, horafim, tipopagamento, NomeFuncionario, numeroautenticacao, "
               "Data, DataPago, Condicaovenda, Turno, usuario, TipoRecebimento, NomeComputador "
               "FROM receber WHERE Controle = 1";
    }

private slots:
    // Runs once for the whole class: creates the test database named "settlement" and opens the
    // shared session.
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("settlement");
        conn = db->connect();
    }
    // Runs before every test slot. The fixture comes first so that startPaymentList works against
    // freshly emptied tables on the shared session.
    void init() {
        fixture();
        startPaymentList(*conn);
    }

    // With a 2% fee: 100,00 due 10 days before 10/12/2026 at 0,33% a day owes
    // 100 + 3,30 + 2,00 = 105,30, with or without 5 days of grace. Paying
    // exactly that leaves the interest columns alone; 110,00 writes
    // D = 10,00 and P = 10/110 = 9,09 %. Mdias keeps the calendar days.
    void lateFeeSettlement_data() {
        // paid is the amount posted, carencia the grace days put in the context, and settled the
        // expected text of installment 5 after posting.
        QTest::addColumn<double>("paid");
        QTest::addColumn<int>("carencia");
        QTest::addColumn<QString>("settled");

        // Installment 5 is inserted without interest columns, so paying exactly the amount due
        // leaves them NULL ("-").
        QTest::newRow("exactly the amount due")
            << 105.30 << 0 << "valorcomjuros=-|juros=-|Mdias=10.00|TotalPg=105.30";
        // Ten days late is past five days of grace, so the full ten days are still charged and the
        // amount due stays 105,30.
        QTest::newRow("exactly the amount due, past 5 days of grace")
            << 105.30 << 5 << "valorcomjuros=-|juros=-|Mdias=10.00|TotalPg=105.30";
        // 110,00 − 100,00 = 10,00 stored as valorcomjuros, and 10/110 = 9,09 % stored as juros.
        QTest::newRow("more than due")
            << 110.00 << 0 << "valorcomjuros=10.00|juros=9.09|Mdias=10.00|TotalPg=110.00";
    }
    // Checks the interest figure twice: once in the scratch row written by writeReceberTemp, and
    // once in what post writes with the same context.
    void lateFeeSettlement() {
        QFETCH(double, paid);
        QFETCH(int, carencia);
        QFETCH(QString, settled);
        // Due 30/11/2026 is 10 calendar days before context().today of 10/12/2026, which is the
        // Mdias=10.00 every row expects.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, DataVenc, Valor, Total, Desconto, Condicao, Aplicacao, "
            "CodigoParcela, CodigoFilial) VALUES (5,'510','510/1',15,'DIEGO REIS',"
            "'2026-10-30','2026-11-30',100,100,0,'1/1','CREDIARIO',4,2)");
        // Starts from the common context and changes only the rate, the fee and the grace, so the
        // date and the session fields match the other tests.
        Context ctx = context();
        ctx.jurosDia = 0.33;
        ctx.multa = 2;
        ctx.carencia = carencia;
        // Fills the per-session scratch row of the interest report; it is read back through conn
        // because another session would not see it.
        writeReceberTemp(*conn, 5, paid, QStringLiteral("Dinheiro"), ctx);
        // valorjuros = 100 + 10 days × 0,33 % × 100 + 2 % × 100 = 100 + 3,30 + 2,00 = 105,30.
        QCOMPARE(
            crtest::rowsText(
                conn->select(QStringLiteral("SELECT valorjuros, Mdias FROM recebertemp")), true),
            QStringList{"valorjuros=105.30|Mdias=10.00"});
        // Posts with the same ctx as the scratch row, so the amount due the posting works from is
        // the 105,30 just checked.
        post(*conn, payment(5, paid, Kind::Dinheiro), ctx);
        QCOMPARE(rowText("SELECT valorcomjuros, juros, Mdias, TotalPg FROM receber WHERE "
                         "Controle = 5"),
                 settled);
    }

    // 110,00 paid for 105,00 due on an installment of 100,00: D = 10,00 and
    // P = 10/110 = 9,09 %. Every column of every row, kind by kind.
    void kinds_data() {
        // kind travels as an int because QTest data columns hold the Kind value cast. paymentList
        // is the expected row count in caixatemp. cheque and bank are the expected rows of those
        // tables, or "(none)".
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("settled");
        QTest::addColumn<QString>("cash");
        QTest::addColumn<int>("paymentList");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("bank");

        // %1 fills tipopagamento and %2 fills TipoRecebimento. They differ only for Valor do Dpc,
        // where TipoRecebimento becomes "Dpc".
        const QString common =
            "Fechada=0|horafim=14:30:05|tipopagamento=%1|NomeFuncionario=CARLOS VENDEDOR|"
            "numeroautenticacao=150012|Data=10/12/2026|DataPago=10/12/2026|"
            "Condicaovenda=CREDIARIO|Turno=3|usuario=MARIA|TipoRecebimento=%2|"
            "NomeComputador=CAIXA01";
        // Every kind marks installment 1 paid with TotalPg equal to the 110,00 posted.
        const QString head = "Pago=S|Tipo=2|TotalPg=110.00|";
        // %1 is the cash Tipo, %2 the especie text and %3 the Condicao. Credito and valor both
        // carry the 110,00 while Debito stays NULL on a receipt.
        const QString cashCols =
            "Tipo=%1|Descricao=ANA SOUZA|Opcao=2|Tp=1|es=E|CodigoFuncionario=1.00|"
            "NomeFuncionario=CARLOS VENDEDOR|NomeFunciionario=CARLOS VENDEDOR|CodigoNota=500|"
            "CodigoCliente=12.00|Data=10/12/2026|Hora=14:30:05|Usuario=MARIA|Credito=110.00|"
            "valor=110.00|especie=%2|Condicao=%3|filial=LOJA CENTRO|codigofilial=2.00|Turno=3|"
            "numeroautenticacao=150012|Debito=-";
        // The same sentinel rowText returns for an empty table.
        const QString none = "(none)";

        // Mdias=5.00 is the days late from 05/12 to 10/12, and valororiginal keeps the
        // installment's 100,00.
        QTest::newRow("Dinheiro")
            << int(Kind::Dinheiro)
            << head + "Mdias=5.00|DataQuitacao=09/12/2026|valororiginal=100.00|"
                      "valorcomjuros=10.00|juros=9.09|" +
                   common.arg("Dinheiro", "Dinheiro")
            << cashCols.arg("CREDITO", "Recebimento Crediario Dinheiro", "DINHEIRO") << 1 << none
            << none;
        // Pix differs from Dinheiro only in the cash Tipo, especie and Condicao texts.
        QTest::newRow("Pix") << int(Kind::Pix)
                             << head + "Mdias=5.00|DataQuitacao=09/12/2026|valororiginal=100.00|"
                                       "valorcomjuros=10.00|juros=9.09|" +
                                    common.arg("Pix", "Pix")
                             << cashCols.arg("PIX", "Recebimento Crediario Pix", "PIX") << 1
                             << none << none;
        // Vale writes no cash row and no payment-list row, yet still fills the settled columns
        // like Dinheiro.
        QTest::newRow("Vale") << int(Kind::Vale)
                              << head + "Mdias=5.00|DataQuitacao=09/12/2026|valororiginal=100.00|"
                                        "valorcomjuros=10.00|juros=9.09|" +
                                     common.arg("Vale", "Vale")
                              << none << 0 << none << none;
        // Cards keep the days and the interest columns as they were.
        QTest::newRow("Cartão de Credito")
            << int(Kind::CartaoCredito)
            << head + "Mdias=-|DataQuitacao=09/12/2026|valororiginal=100.00|"
                      "valorcomjuros=1.23|juros=4.56|" +
                   common.arg("Cartão de Credito", "Cartão de Credito")
            << cashCols.arg("CREDITO", "Recebimento Crediario Cartao Credito", "CARTÃO DE CREDITO")
            << 1 << none << none;
        // Like the credit card: Mdias stays NULL and the stored 1.23 and 4.56 are kept, although
        // 110,00 exceeds the 105,00 due.
        QTest::newRow("Cartão de Debito")
            << int(Kind::CartaoDebito)
            << head + "Mdias=-|DataQuitacao=09/12/2026|valororiginal=100.00|"
                      "valorcomjuros=1.23|juros=4.56|" +
                   common.arg("Cartão de Debito", "Cartão de Debito")
            << cashCols.arg("CREDITO", "Recebimento Crediario Cartao Debito", "CARTÃO DE DEBITO")
            << 1 << none << none;
        // Codigonota=500.00 is the note number as a number. Installment 3, whose note is "A12", is
        // refused for a cheque in refusals.
        QTest::newRow("Cheque")
            << int(Kind::Cheque)
            << head + "Mdias=-|DataQuitacao=09/12/2026|valororiginal=100.00|"
                      "valorcomjuros=1.23|juros=4.56|" +
                   common.arg("Cheque", "Cheque")
            << cashCols.arg("CREDITO", "Recebimento Crediario Cheque", "CHEQUE") << 1
            << "Valor=110.00|Banco=BANCO DO BRASIL|Agencia=1234|Conta=998877|Cheque=000123|"
               "Emitente=ANA SOUZA|Cpf=123.456.789-00|Cnpj=-|Local=LOJA|DataEmissao=10/12/2026|"
               "Datavencimento=10/01/2027|Codigonota=500.00|Controles=500|DataDevolucao=-"
            << none;
        // "Valor do Dpc" paying more than the value leaves no remainder.
        QTest::newRow("Valor do Dpc")
            << int(Kind::ValorDpc)
            << head + "Mdias=5.00|DataQuitacao=09/12/2026|valororiginal=100.00|"
                      "valorcomjuros=1.23|juros=4.56|" +
                   common.arg("Valor do Dpc", "Dpc")
            << cashCols.arg("CREDITO", "Recebimento Crediario Dinheiro", "DINHEIRO") << 1 << none
            << none;
        // The bank keeps what the settlement window's row did not carry.
        QTest::newRow("Banco")
            << int(Kind::Banco)
            << head + "Mdias=5.00|DataQuitacao=09/12/2026|valororiginal=-|"
                      "valorcomjuros=10.00|juros=9.09|Fechada=0|horafim=14:30:05|"
                      "tipopagamento=Banco|NomeFuncionario=-|numeroautenticacao=150012|Data=-|"
                      "DataPago=-|Condicaovenda=-|Turno=3|usuario=-|TipoRecebimento=CREDIARIO|"
                      "NomeComputador=-"
            << none << 0 << none
            << "tipos=DEBITO|codigoconta=7.00|conta=55555-1|banco=ITAU|agencia=0001|"
               "datalancamento=10/12/2026|dataquitacao=10/12/2026|datavencimento=10/12/2026|"
               "debito=110.00|codigofilial=2.00|filial=LOJA CENTRO|codigofornecedor=12.00|"
               "fornecedor=ANA SOUZA|obs=CLIENTE BOA|es=S|tiposaida=Banco|especie=Banco#"
               "tipos=DEBITO|codigoconta=99999.00|conta=JUROS|banco=JUROS|agencia=9999|"
               "datalancamento=10/12/2026|dataquitacao=10/12/2026|datavencimento=10/12/2026|"
               "debito=10.00|codigofilial=2.00|filial=LOJA CENTRO|codigofornecedor=12.00|"
               "fornecedor=ANA SOUZA|obs=CLIENTE BOA|es=S|tiposaida=Banco|especie=Banco";
    }
    // One posting of 110,00 on installment 1, then every table it may touch is compared to the
    // row's expectations, including tables that must stay empty for this kind.
    void kinds() {
        QFETCH(int, kind);
        QFETCH(QString, settled);
        QFETCH(QString, cash);
        QFETCH(int, paymentList);
        QFETCH(QString, cheque);
        QFETCH(QString, bank);
        // The receipt key returned is the installment's own Controle, 1.
        const Result r = post(*conn, payment(1, 110.00, Kind(kind)), context());
        QCOMPARE(r.receiptKey, qint64(1));
        QCOMPARE(r.authentication, QString("150012"));
        QCOMPARE(rowText(settledColumns()), settled);
        QCOMPARE(rowText("SELECT Tipo, Descricao, Opcao, Tp, es, CodigoFuncionario, "
                         "NomeFuncionario, NomeFunciionario, CodigoNota, CodigoCliente, Data, Hora, "
                         "Usuario, Credito, valor, especie, Condicao, filial, codigofilial, Turno, "
                         "numeroautenticacao, Debito FROM caixa"),
                 cash);
        // rowText shows only the first row, so the count confirms that there is no second cash row
        // hiding behind it.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), cash == "(none)" ? 0 : 1);
        QCOMPARE(paymentListRows(*conn), paymentList);
        QCOMPARE(rowText("SELECT Valor, Banco, Agencia, Conta, Cheque, Emitente, Cpf, Cnpj, "
                         "Local, DataEmissao, Datavencimento, Codigonota, Controles, "
                         "DataDevolucao FROM cheque"),
                 cheque);
        const QString bankCols =
            "SELECT tipos, codigoconta, conta, banco, agencia, datalancamento, dataquitacao, "
            "datavencimento, debito, codigofilial, filial, codigofornecedor, fornecedor, obs, es, "
            "tiposaida, especie FROM contacorrente ORDER BY controle";
        // With two bank rows, the ascending read gives the account row and the DESC read gives the
        // JUROS row, joined with "#" as in the expectation.
        QString bankText = rowText(bankCols);
        if (count("SELECT COUNT(*) FROM contacorrente") == 2)
            bankText += "#" + rowText(bankCols + " DESC");
        QCOMPARE(bankText, bank);
        // All four fixture rows and no more: 110,00 covers the 105,00 due, so no remainder
        // installment is created.
        QCOMPARE(count("SELECT COUNT(*) FROM receber"), 4);  // no remainder row
    }

    // Reads the payment-list row raw instead of through rowsText, so the values appear as the
    // server returns them (110, 12, and the ISO date 2026-12-10).
    void paymentListRowOfCash() {
        post(*conn, payment(1, 110.00, Kind::CartaoDebito), context());
        // Selected through conn, the session that posted, because the row is private to it.
        const cr::ResultSet rs = conn->select(
            "SELECT Tipo, Descricao, Opcao, Tp, CodigoNota, CodigoCliente, Data, Credito, Especie, "
            "Condicao FROM caixatemp");
        QCOMPARE(rs.rows.size(), 1);
        QStringList got;
        for (int i = 0; i < rs.columns.size(); ++i) got << rs.rows[0].value(i, rs.columns[i]).toString();
        QCOMPARE(got.join('|'), QString("CREDITO|ANA SOUZA|2|1|500|12|2026-12-10|110|"
                                        "CARTÃO DE DEBITO|CARTÃO DE DEBITO"));
        // The shared table is never touched: another session sees nothing.
        QCOMPARE(count("SELECT COUNT(*) FROM caixatemp"), 0);
    }

    // Paying exactly the amount due keeps the interest columns as stored.
    void exactAmountDueKeepsInterestColumns() {
        // 105,00 is exactly 100 + 5 days × 1 %, so valorcomjuros and juros keep the fixture's 1.23
        // and 4.56.
        post(*conn, payment(1, 105.00, Kind::Dinheiro), context());
        QCOMPARE(rowText("SELECT TotalPg, valorcomjuros, juros FROM receber WHERE Controle=1"),
                 QString("TotalPg=105.00|valorcomjuros=1.23|juros=4.56"));
    }

    // 60,00 of 100,00: the rest is a new open installment with the same
    // control text and due date; settling it later leaves the first alone.
    void partialPaymentAndItsRemainder() {
        // 60,00 with Valor do Dpc is below the 105,00 due, which is what triggers the remainder
        // row.
        const Result r = post(*conn, payment(1, 60.00, Kind::ValorDpc), context());
        QVERIFY(r.remainderControle > 0);
        // 100,00 − 60,00 = 40,00: the remainder is taken from the installment value, not from the
        // 105,00 due.
        QCOMPARE(money(r.remainder), QString("40.00"));
        // The paid row's TipoRecebimento becomes "Dpc" while valororiginal keeps 100,00.
        QCOMPARE(rowText("SELECT Pago, TotalPg, valororiginal, TipoRecebimento FROM receber "
                         "WHERE Controle=1"),
                 QString("Pago=S|TotalPg=60.00|valororiginal=100.00|TipoRecebimento=Dpc"));
        const QString rest = QStringLiteral(
                                 "SELECT Tipo, Condicao, Condicaovenda, CodigoCliente, DataEmissao, "
                                 "DataVenc, CodigoNota, Nome, Valor, valororiginal, Controles, "
                                 "CodigoFuncionario, Total, Comissao, TipoRecebimento, Fechada, "
                                 "CodigoFilial, filial, CodigoParcela, DescParcela, Opcaovenda, Pago, "
                                 "Aplicacao, hora, tipovenda, Turno, nfce, NFCancelada, DataQuitacao, "
                                 "tipobaixacartacreditonocrediario FROM receber WHERE Controle=%1")
                                 .arg(r.remainderControle);
        // The remainder copies the sale columns of installment 1 (Total, Comissao, nfce,
        // Opcaovenda and tipovenda), takes Condicao "DPC / 1" and the context time as hora, and
        // starts open with Pago=N and no DataQuitacao.
        QCOMPARE(rowText(rest),
                 QString("Tipo=2|Condicao=DPC / 1|Condicaovenda=-|CodigoCliente=12.00|"
                         "DataEmissao=05/11/2026|DataVenc=05/12/2026|CodigoNota=500|Nome=ANA SOUZA|"
                         "Valor=40.00|valororiginal=100.00|Controles=500/1|CodigoFuncionario=1.00|"
                         "Total=300.00|Comissao=2.50|TipoRecebimento=CREDIARIO|Fechada=0|"
                         "CodigoFilial=2.00|filial=LOJA CENTRO|CodigoParcela=4.00|"
                         "DescParcela=CREDIARIO 3X|Opcaovenda=PRAZO|Pago=N|Aplicacao=CREDIARIO|"
                         "hora=14:30:05|tipovenda=NORMAL|Turno=3|nfce=77|NFCancelada=N|"
                         "DataQuitacao=-|tipobaixacartacreditonocrediario=-"));
        // The cash row records only the 60,00 actually received, under DINHEIRO.
        QCOMPARE(rowText("SELECT Credito, Condicao FROM caixa"),
                 QString("Credito=60.00|Condicao=DINHEIRO"));

        // A snapshot taken before the second posting, compared after it.
        const QString first = rowText(settledColumns());
        Context later = context();
        // A different time, so that any rewrite of installment 1's horafim by the second posting
        // would show up in the comparison.
        later.timeText = QStringLiteral("15:00:00");
        post(*conn, payment(r.remainderControle, 40.00, Kind::Dinheiro), later);
        QCOMPARE(rowText(settledColumns()), first);
        QCOMPARE(rowText(QStringLiteral("SELECT Pago, TotalPg FROM receber WHERE Controle=%1")
                             .arg(r.remainderControle)),
                 QString("Pago=S|TotalPg=40.00"));
        // One cash row per posting: 60,00 now and 40,00 later.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 2);
    }

    // Client 571 marks its row with C. Due 31/12 is after 10/12, so it is not late and Mdias is
    // 0.00. Its NULL seller stays NULL.
    void client571IsMarkedOnCardBatches() {
        post(*conn, payment(2, 50.00, Kind::Dinheiro), context());
        QCOMPARE(rowText("SELECT tipobaixacartacreditonocrediario, numeroautenticacao, Mdias, "
                         "NomeFuncionario FROM receber WHERE Controle=2"),
                 QString("tipobaixacartacreditonocrediario=C|numeroautenticacao=2501571|"
                         "Mdias=0.00|NomeFuncionario=-"));
        // No seller: the cash row's three seller columns stay empty.
        QCOMPARE(rowText("SELECT CodigoFuncionario, NomeFuncionario, NomeFunciionario FROM caixa"),
                 QString("CodigoFuncionario=-|NomeFuncionario=-|NomeFunciionario=-"));
    }

    // Every refusal leaves every table as it was.
    void refusals_data() {
        // noAccount strips the account, or empties the cheque data, to reach the refusals for a
        // missing bank account or an empty cheque page.
        QTest::addColumn<qint64>("controle");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("noAccount");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << qint64(1) << 0.0 << int(Kind::Dinheiro) << false
                              << "Ops, Valor de pagamento vazio !!!!";
        // 0,004 is below half a cent, so it counts as an empty amount, like zero.
        QTest::newRow("below half a cent") << qint64(1) << 0.004 << int(Kind::Dinheiro) << false
                                           << "Ops, Valor de pagamento vazio !!!!";
        QTest::newRow("negative") << qint64(1) << -10.0 << int(Kind::Pix) << false
                                  << "O valor de pagamento não pode ser negativo.";
        // The three-decimal check fires on a Cheque payment whose cheque data is filled, so it is
        // reached before any cheque validation could refuse.
        QTest::newRow("three decimals") << qint64(1) << 52.346 << int(Kind::Cheque) << false
                                        << "O valor de pagamento aceita no máximo duas casas "
                                           "decimais.";
        // Installment 3 carries the note "A12".
        QTest::newRow("cheque on a note that is not a number")
            << qint64(3) << 80.0 << int(Kind::Cheque) << false
            << "Nº da Nota não numérico: o cheque não pode ser gravado.";
        QTest::newRow("cheque page left empty") << qint64(1) << 110.0 << int(Kind::Cheque) << true
                                                << "Informe o banco e o número do cheque.";
        QTest::newRow("bank without account") << qint64(1) << 110.0 << int(Kind::Banco) << true
                                              << "Escolha a conta bancária que recebe o pagamento.";
        // Controle 99 does not exist and gets the same message as an installment settled or
        // changed elsewhere.
        QTest::newRow("installment that does not exist")
            << qint64(99) << 10.0 << int(Kind::Dinheiro) << false
            << "Esta parcela já foi quitada ou alterada em outra estação. Nada foi gravado.";
    }
    // Each refusal must throw Refused with its exact message and leave receber, caixa, cheque,
    // contacorrente and the payment list as they were.
    void refusals() {
        QFETCH(qint64, controle);
        QFETCH(double, amount);
        QFETCH(int, kind);
        QFETCH(bool, noAccount);
        QFETCH(QString, message);
        // All of receber folded into one string, because rowText keeps only one row.
        const QString before = rowText("SELECT GROUP_CONCAT(CONCAT_WS(',', Controle, Pago, "
                                       "TotalPg, DataQuitacao) ORDER BY Controle) FROM receber");
        Payment p = payment(controle, amount, Kind(kind));
        if (noAccount) p.account.reset();
        // Only Cheque payments have p.cheque set; it is replaced by an empty ChequeData, not
        // removed, so the posting sees a cheque page with nothing typed.
        if (noAccount && p.cheque) p.cheque = ChequeData();
        try {
            post(*conn, p, context());
            // Reached only if post returned without throwing.
            QFAIL("posted");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(rowText("SELECT GROUP_CONCAT(CONCAT_WS(',', Controle, Pago, TotalPg, "
                         "DataQuitacao) ORDER BY Controle) FROM receber"),
                 before);
        // The sum is zero only if all three tables are empty.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa") + count("SELECT COUNT(*) FROM cheque") +
                     count("SELECT COUNT(*) FROM contacorrente"),
                 0);
        QCOMPARE(paymentListRows(*conn), 0);
    }

    void amountsTypedInBrazilianForm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        // A whole number gets its two decimals: "110" gives 110.00.
        QTest::newRow("whole") << "110" << "110.00";
        QTest::newRow("comma") << "52,3" << "52.30";
        // The dot separates thousands and the comma marks decimals: "1.234,56" gives 1234.56.
        QTest::newRow("thousands") << "1.234,56" << "1234.56";
        // Three decimals are refused, not rounded.
        QTest::newRow("three decimals") << "52,346" << "none";
        QTest::newRow("negative") << "-5" << "none";
        QTest::newRow("letters") << "abc" << "none";
        QTest::newRow("empty") << "" << "none";
        // 999.999.999,99 is the highest amount accepted.
        QTest::newRow("the largest") << "999.999.999,99"
                                     << "999999999.99";
        // One cent above the largest accepted amount.
        QTest::newRow("a cent more") << "1.000.000.000,00"
                                     << "none";
        // A value with more digits than a double holds exactly in whole cents is refused rather
        // than stored rounded.
        QTest::newRow("past the cents a DOUBLE keeps") << "99999999999999,99"
                                                       << "none";
    }
    // parseAmount returns an optional-like value; an empty one is compared as "none".
    void amountsTypedInBrazilianForm() {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        const auto v = parseAmount(typed);
        QCOMPARE(v ? money(*v) : QString("none"), value);
    }

    // An amount past the limit is refused by the posting itself too, and
    // nothing is written.
    void postingRefusesTooLargeAnAmount() {
        // The same 99999999999999,99 that parseAmount refuses is passed straight to post, which
        // must refuse it on its own with the limit in Brazilian form.
        try {
            post(*conn, payment(1, 99999999999999.99, Kind::Dinheiro), context());
            QFAIL("posted");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), QString("O valor de \"Vl.Pago R$\" passa do limite de "
                                          "999.999.999,99. Nada foi gravado."));
        }
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago = 'S'"), 0);
    }

    // The scratch row of the interest report is this session's own: a link
    // cut anywhere in its step, COMMIT included, runs the step again on the
    // new session, silently within the loss policy.
    void receberTempAfterACut() {
        // Set by the action to the connection it ran on, so the check reads the scratch table on
        // that same session.
        cr::Connection *session = nullptr;
        cutAtEveryStatement(
            [] {},
            [&](cr::Connection &c) {
                writeReceberTemp(c, 1, 110.00, QStringLiteral("Dinheiro"), context());
                session = &c;
            },
            [&](const QString &at) {
                // Read on the session that wrote it: the copy is private.
                const QStringList rows = crtest::rowsText(
                    session->select(QStringLiteral("SELECT TotalPg, especie FROM recebertemp")),
                    true);
                // The private copy must hold one row, whatever statement the cut fell on.
                QVERIFY2(rows == QStringList{"TotalPg=110.00|especie=Dinheiro"},
                         qPrintable(at + ": " + rows.join('#')));
            });
    }

    // A row settled by another workstation since it was listed.
    void settledElsewhereWritesNothing() {
        // The first workstation settles installment 1 on the shared session.
        post(*conn, payment(1, 110.00, Kind::Dinheiro), context());
        // A second session stands in as the other workstation, with no payment list started on it.
        auto other = db->connect();
        try {
            // Pix differs from the first kind, so if the second posting had written anything,
            // tipopagamento would show it.
            post(*other, payment(1, 110.00, Kind::Pix), context());
            QFAIL("settled twice");
        } catch (const NotOpen &) {
        }
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 1);
        QCOMPARE(rowText("SELECT tipopagamento FROM receber WHERE Controle=1"),
                 QString("tipopagamento=Dinheiro"));
    }

    // Two workstations press "&Ok" on the same installment at once: exactly
    // one settles it.
    void twoWorkstationsAtOnce() {
        // Atomic counters, because both threads increment them.
        std::atomic<int> done{0}, refused{0}, failed{0};
        // Each thread opens its own named session and its own payment list, as a separate
        // workstation would. Thread 0 pays with Pix and thread 1 with Dinheiro.
        auto run = [&](int n) {
            try {
                cr::ConnectionOptions o = db->options(db->name());
                auto c = cr::makeConnection(o, QStringLiteral("ws%1").arg(n));
                c->open();
                startPaymentList(*c);
                post(*c, payment(1, 110.00, n ? Kind::Dinheiro : Kind::Pix), context());
                ++done;
            } catch (const NotOpen &) {
                ++refused;
            } catch (...) {
                ++failed;
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        // No errors, one success, one refusal, and a single cash row between them.
        QCOMPARE(failed.load(), 0);
        QCOMPARE(done.load(), 1);
        QCOMPARE(refused.load(), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 1);
    }

    // The link cut before, or after, each statement of a posting reaches
    // the server, COMMIT included: the unit runs again whole and every row
    // is there exactly once.
    void connectionCutAtEveryStatement() {
        // Four kinds that between them write every table: cash, a remainder, a cheque row, and two
        // bank rows.
        for (const Kind kind : {Kind::Dinheiro, Kind::ValorDpc, Kind::Cheque, Kind::Banco}) {
            // 60,00 makes Valor do Dpc leave a remainder, so a fifth receber row is expected;
            // 110,00 leaves none for the other kinds.
            const double amount = kind == Kind::ValorDpc ? 60.0 : 110.0;
            // prepare reruns the fixture, so each cut point starts from the same four open
            // installments.
            cutAtEveryStatement([&] { fixture(); },
                                [&](cr::Connection &c) { post(c, payment(1, amount, kind), context()); },
                                [&](const QString &at) {
                                    // The kind name and the cut point go into every failure
                                    // message, to show which combination broke.
                                    const QString what = kindText(kind) + ", " + at;
                                    QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Controle=1 "
                                                   "AND Pago='S'") == 1,
                                             qPrintable(what));
                                    QVERIFY2(count("SELECT COUNT(*) FROM caixa") ==
                                                 (kind == Kind::Banco ? 0 : 1),
                                             qPrintable(what));
                                    QVERIFY2(count("SELECT COUNT(*) FROM cheque") ==
                                                 (kind == Kind::Cheque ? 1 : 0),
                                             qPrintable(what));
                                    // Banco writes two rows, the account debit and the JUROS row,
                                    // and no cash row.
                                    QVERIFY2(count("SELECT COUNT(*) FROM contacorrente") ==
                                                 (kind == Kind::Banco ? 2 : 0),
                                             qPrintable(what));
                                    QVERIFY2(count("SELECT COUNT(*) FROM receber") ==
                                                 (kind == Kind::ValorDpc ? 5 : 4),
                                             qPrintable(what));
                                });
            // Stops at the first kind that fails, so the later kinds add no further failure
            // output.
            if (QTest::currentTestFailed()) return;
        }
    }

    // The COMMIT went through but its answer was lost: read back, reported
    // as done, not run again.
    void lostCommitIsReadBack() {
        // The proxy sits between the client and the test server so the test can drop the link at a
        // chosen point.
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        // Resets the shared loss counter so that this cut is counted as the first loss and the
        // policy retries instead of raising.
        cr::ConnectionLostCount() = 0;
        auto c = cr::makeConnection(o, QStringLiteral("commit"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        // The COMMIT reaches the server, and the link drops before the answer returns.
        proxy.cutAfterText("COMMIT");
        // post returns normally: the outcome is read back rather than the unit being run a second
        // time.
        const Result r = post(*c, payment(1, 110.00, Kind::Dinheiro), context());
        QVERIFY(proxy.hasCut());
        QVERIFY(r.resolvedAfterLoss);
        // One cash row proves the posting was not applied twice.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa"), 1);
        QCOMPARE(rowText("SELECT Pago, TotalPg FROM receber WHERE Controle=1"),
                 QString("Pago=S|TotalPg=110.00"));
    }

    // The server gone in the middle, or the policy raising: the standard
    // error, nothing half-written.
    void serverGoneWritesNothing_data() {
        QTest::addColumn<bool>("serverGone");
        // After the cut, the proxy also refuses new connections, so no reconnect can succeed.
        QTest::newRow("server unreachable afterwards") << true;
        // The server stays reachable, but the loss counter is primed so that this cut is the one
        // the policy raises on.
        QTest::newRow("sixth loss raised") << false;
    }
    void serverGoneWritesNothing() {
        QFETCH(bool, serverGone);
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        // Starting the counter at 5 makes this loss the sixth, which the policy raises, as the row
        // name states.
        cr::ConnectionLostCount() = serverGone ? 0 : 5;
        auto c = cr::makeConnection(o, QStringLiteral("gone"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        // Drops the link at the posting's fourth statement.
        proxy.cutAtStatement(4, true);
        proxy.setRefusing(serverGone);
        try {
            post(*c, payment(1, 110.00, Kind::Dinheiro), context());
            QFAIL("posted without a server");
        } catch (const cr::DbError &e) {
            // Either message is accepted: "lost" when the policy raises, "could not connect" when
            // the proxy refuses the reconnect.
            QVERIFY2(e.message().startsWith("Conexão com o servidor perdida.") ||
                         e.message().startsWith("Não foi possível conectar"),
                     qPrintable(e.message()));
        }
        // QTRY_COMPARE polls until the count is 0 or its timeout ends, instead of reading only
        // once right after the cut.
        QTRY_COMPARE(count("SELECT COUNT(*) FROM caixa"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Pago='S'"), 0);
    }

    // ---- reversal

    static Reversal rev(const QString &reason) {
        // With maxDays 30 and today 10/12/2026, a DataPago of 09/11/2026 (31 days earlier) is past
        // the limit.
        Reversal r;
        r.controle = 1;
        r.reason = reason;
        r.maxDays = 30;
        return r;
    }

    // The installment 1 columns a reversal must put back as they were before the payment.
    QString reversalState() {
        return rowText("SELECT Pago, DataQuitacao, DataPago, TotalPg, Mdias, horafim, "
                       "tipopagamento, numeroautenticacao, NomeComputador, valorcomjuros, juros "
                       "FROM receber WHERE Controle = 1");
    }

    // Settled in each kind, then reversed: the installment is as it was
    // before the payment, the money gets its counter-entries.
    void reverseEachKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<int>("bankMirrors");
        // The counter-entry is an outgoing row (es=S) debiting the same 110,00, with the reason
        // after "Estorno: ".
        QTest::newRow("Dinheiro") << int(Kind::Dinheiro) << 110.0
                                  << "Tipo=ESTORNO|es=S|Debito=110.00|valor=110.00|Condicao=DINHEIRO|"
                                     "especie=Estorno: CLIENTE ERRADO|Data=10/12/2026|Usuario=MARIA"
                                  << 0;
        QTest::newRow("Pix") << int(Kind::Pix) << 110.0
                             << "Tipo=ESTORNO|es=S|Debito=110.00|valor=110.00|Condicao=PIX|"
                                "especie=Estorno: CLIENTE ERRADO|Data=10/12/2026|Usuario=MARIA"
                             << 0;
        // Vale wrote no cash row, so there is nothing to counter.
        QTest::newRow("Vale: no cash row, none back") << int(Kind::Vale) << 110.0 << "(none)" << 0;
        QTest::newRow("Cheque") << int(Kind::Cheque) << 110.0
                                << "Tipo=ESTORNO|es=S|Debito=110.00|valor=110.00|Condicao=CHEQUE|"
                                   "especie=Estorno: CLIENTE ERRADO|Data=10/12/2026|Usuario=MARIA"
                                << 0;
        // Banco wrote two rows, the account and JUROS, and gets two mirror entries.
        QTest::newRow("Banco") << int(Kind::Banco) << 110.0 << "(none)" << 2;
        // The counter-entry is for the 60,00 received, and the reversal removes the open remainder
        // row.
        QTest::newRow("Valor do Dpc, remainder still open")
            << int(Kind::ValorDpc) << 60.0
            << "Tipo=ESTORNO|es=S|Debito=60.00|valor=60.00|Condicao=DINHEIRO|"
               "especie=Estorno: CLIENTE ERRADO|Data=10/12/2026|Usuario=MARIA"
            << 0;
    }
    void reverseEachKind() {
        QFETCH(int, kind);
        QFETCH(double, paid);
        QFETCH(QString, counter);
        QFETCH(int, bankMirrors);
        // Clears the fixture's 1.23 and 4.56 so that the snapshot has them NULL for every kind,
        // whether the kind overwrites them or keeps them.
        db->exec("UPDATE receber SET valorcomjuros = NULL, juros = NULL");
        const QString before = reversalState();
        post(*conn, payment(1, paid, Kind(kind)), context());
        Context later = context();
        // 16:00:00 must appear as Horaalteracao in the log, which tells the reversal's time apart
        // from the posting's 14:30:05.
        later.timeText = QStringLiteral("16:00:00");
        const ReversalResult r = reverse(*conn, rev(QStringLiteral("CLIENTE ERRADO")), later);
        QCOMPARE(reversalState(), before);
        QCOMPARE(rowText("SELECT Tipo, es, Debito, valor, Condicao, especie, Data, Usuario FROM "
                         "caixa WHERE Tipo = 'ESTORNO'"),
                 counter);
        // The original cash row is not deleted; it sits beside its counter-entry.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa WHERE Tipo <> 'ESTORNO'"),
                 counter == "(none)" ? 0 : 1);  // the original stays
        // Back to the four fixture rows, which for Valor do Dpc means the remainder was deleted.
        QCOMPARE(count("SELECT COUNT(*) FROM receber"), 4);  // a remainder went back
        // One log row per reversal; Totalnota is the amount that was paid, in money form.
        QCOMPARE(rowText("SELECT Operacao, Tabela, Controle, Codigonota, NomeCliente, Usuario, "
                         "Turno, DataOperacao, Horaalteracao, Totalnota FROM log"),
                 QString("Operacao=ESTORNO BAIXA|Tabela=receber|Controle=1|Codigonota=500|"
                         "NomeCliente=ANA SOUZA|Usuario=MARIA|Turno=3|DataOperacao=10/12/2026|"
                         "Horaalteracao=16:00:00|Totalnota=%1")
                     .arg(money(paid)));
        QCOMPARE(r.bankEntries, bankMirrors);
        // The credit mirrors come back in posting order: 110 into account 55555-1 and 10 into
        // JUROS, both incoming (es=E). The expected text repeats the expression because rowText
        // labels the value with its column header.
        if (bankMirrors)
            QCOMPARE(rowText("SELECT GROUP_CONCAT(CONCAT_WS(',', tipos, es, conta, valor) ORDER BY "
                             "controle) FROM contacorrente WHERE tipos = 'CREDITO'"),
                     QString("GROUP_CONCAT(CONCAT_WS(',', tipos, es, conta, valor) ORDER BY "
                             "controle)=CREDITO,E,55555-1,110,CREDITO,E,JUROS,10"));
        // A reversed cheque gets a return date of the reversal day, not the cheque's own dates.
        if (Kind(kind) == Kind::Cheque)
            QCOMPARE(rowText("SELECT DataDevolucao FROM cheque"), QString("DataDevolucao=10/12/2026"));
        // A reversal of a reversal is refused: the installment is open.
        try {
            reverse(*conn, rev(QStringLiteral("DE NOVO")), later);
            QFAIL("reversed twice");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), notSettledMessage());
        }
        // And it can be settled again.
        post(*conn, payment(1, 105.00, Kind::Dinheiro), later);
        // After the reversal the installment owes 105,00 again, as on the first posting.
        QCOMPARE(rowText("SELECT Pago, TotalPg FROM receber WHERE Controle=1"),
                 QString("Pago=S|TotalPg=105.00"));
    }

    void reversalRefusals_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // A reason of spaces only counts as empty.
        QTest::newRow("empty reason") << "" << "   "
                                      << "Informe o motivo do estorno.";
        // Clears Pago and DataQuitacao after a posting, so the installment reads as never settled.
        QTest::newRow("not settled") << "UPDATE receber SET Pago = NULL, DataQuitacao = NULL "
                                        "WHERE Controle = 1"
                                     << "X" << "A parcela não está quitada: não há baixa para estornar.";
        // Pago 'F' marks the refinanced state that reversal refuses.
        QTest::newRow("refinanced") << "UPDATE receber SET Pago = 'F' WHERE Controle = 1" << "X"
                                    << "Parcela refinanciada: a baixa não pode ser estornada aqui.";
        // 09/11/2026 is 31 days before 10/12/2026, one day past maxDays.
        QTest::newRow("older than the limit")
            << "UPDATE receber SET DataPago = '2026-11-09' WHERE Controle = 1" << "X"
            << "A baixa foi lançada há mais de 30 dias e não pode mais ser estornada.";
        // horafim no longer matches the 14:30:05 the operator saw.
        QTest::newRow("changed elsewhere")
            << "UPDATE receber SET horafim = '17:00:00' WHERE Controle = 1" << "X"
            << "A parcela foi alterada em outra estação. Nada foi gravado.";
        // %1 is filled at run time with the remainder's key, read from the server.
        QTest::newRow("remainder already paid")
            << "UPDATE receber SET Pago = 'S', DataQuitacao = '2026-12-10' WHERE Condicao = 'DPC / "
               "1'"
            << "X"
            << "O restante desta baixa (parcela %1) já foi pago ou alterado. Estorne-o primeiro.";
    }
    // Posts first, then applies setup, so each refusal acts on a real settlement that was changed
    // afterwards.
    void reversalRefusals() {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        // Only the remainder case posts Valor do Dpc, so that a remainder row exists for setup to
        // mark as paid.
        const bool dpc = setup.contains("DPC");
        post(*conn, payment(1, dpc ? 60.0 : 110.0, dpc ? Kind::ValorDpc : Kind::Dinheiro),
             context());
        // The remainder's key as the server gave it (a cluster steps keys
        // by its node count).
        if (dpc)
            message = message.arg(
                db->scalar("SELECT Controle FROM receber WHERE Condicao = 'DPC / 1'").toString());
        if (!setup.isEmpty()) db->exec(setup);
        // horafim is in the snapshot too, so a refusal that still touched horafim would show up.
        const QString before = rowText("SELECT GROUP_CONCAT(CONCAT_WS(',', Controle, Pago, "
                                       "TotalPg, horafim) ORDER BY Controle) FROM receber");
        try {
            Reversal rv = rev(reason);
            // These values are what the posting wrote, so a mismatch can only come from what setup
            // changed.
            rv.seenAuthentication = QStringLiteral("150012");
            rv.seenHorafim = QStringLiteral("14:30:05");  // as the operator saw it
            reverse(*conn, rv, context());
            QFAIL("reversed");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(rowText("SELECT GROUP_CONCAT(CONCAT_WS(',', Controle, Pago, TotalPg, horafim) "
                         "ORDER BY Controle) FROM receber"),
                 before);
        // A refused reversal writes neither a counter-entry nor a log row.
        QCOMPARE(count("SELECT COUNT(*) FROM caixa WHERE Tipo = 'ESTORNO'") +
                     count("SELECT COUNT(*) FROM log"),
                 0);
    }

    // The "Comprovante de Estorno" prints the reversal from its log row.
    void reversalReceipt() {
        post(*conn, payment(1, 110.00, Kind::Dinheiro), context());
        // Its logContador keys the receipt below.
        const ReversalResult r = reverse(*conn, rev(QStringLiteral("CLIENTE ERRADO")), context());
        // The export goes into a temporary directory that is removed when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath("estorno.txt");
        reports::ReportRequest req;
        req.name = QStringLiteral("TRptComprovanteEstorno");
        req.nota = QString::number(r.logContador);
        // Exports the report as plain text, so the checks below can search it for strings.
        QVERIFY(reports::exportReport(*conn, req, rpt::Format::Text, path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The amount is checked in Brazilian form, 110,00, as printed on the receipt.
        for (const char *expected : {"Comprovante de Estorno", "ANA SOUZA", "110,00",
                                     "Estorno: CLIENTE ERRADO", "10/12/2026", "MARIA"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    // A reason with quotes and backslashes is stored as typed, cut to the
    // column; two workstations reversing at once: exactly one does.
    void reversalReasonAndTwoWorkstations() {
        post(*conn, payment(1, 110.00, Kind::Dinheiro), context());
        // Quotes and backslashes must survive unchanged. The 60 X's make "Estorno: " plus the
        // reason longer than the 45 characters that are kept.
        const QString reason = QStringLiteral("O'BRIEN \\ PAGOU \"ERRADO\" ") + QString(60, 'X');
        std::atomic<int> done{0}, refused{0}, failed{0};
        auto run = [&](int n) {
            try {
                // Each thread opens its own named session; no payment list is needed for a
                // reversal.
                auto c = cr::makeConnection(db->options(db->name()), QStringLiteral("rv%1").arg(n));
                c->open();
                reverse(*c, rev(reason), context());
                ++done;
            } catch (const Refused &) {
                ++refused;
            } catch (...) {
                ++failed;
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(done.load(), 1);
        QCOMPARE(refused.load(), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM caixa WHERE Tipo = 'ESTORNO'"), 1);
        // especie holds "Estorno: " plus the reason as typed, cut to 45 characters.
        QCOMPARE(db->scalar("SELECT especie FROM caixa WHERE Tipo = 'ESTORNO'").toString(),
                 (QStringLiteral("Estorno: ") + reason).left(45));
    }

    // The link cut at any statement of a reversal: all of it, once.
    void reversalConnectionCut() {
        // Uses the Valor do Dpc case, so that each cut point also has to undo the remainder row.
        cutAtEveryStatement(
            [&] {
                fixture();
                // The posting runs on the shared session before each cut; only the reversal runs
                // under the cut loop.
                post(*conn, payment(1, 60.00, Kind::ValorDpc), context());
            },
            [&](cr::Connection &c) { reverse(c, rev(QStringLiteral("ERRO")), context()); },
            [&](const QString &what) {
                // One counter-entry, one log row, the remainder gone, and nothing left paid,
                // wherever the link was cut.
                QVERIFY2(count("SELECT COUNT(*) FROM caixa WHERE Tipo = 'ESTORNO'") == 1,
                         qPrintable(what));
                QVERIFY2(count("SELECT COUNT(*) FROM log") == 1, qPrintable(what));
                QVERIFY2(count("SELECT COUNT(*) FROM receber") == 4, qPrintable(what));
                QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Pago = 'S'") == 0,
                         qPrintable(what));
            });
    }
};

// Runs the tests with a console application object only, without a GUI.
QTEST_GUILESS_MAIN(TstSettlement)
#include "tst_settlement.moc"
