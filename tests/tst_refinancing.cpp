// Refinancing against a real server: the new plan in cents row by row, the
// refusals that write nothing, marks as claims that two workstations never
// share and that go back exactly as the rows were, and the connection cut
// between any two statements of a mark or of a confirmation.
#include <QtTest>
#include <thread>

#include "data/connectionfactory.h"
#include "refinancing/claims.h"
#include "refinancing/confirmation.h"
#include "tests/support/money.h"
#include "tests/support/rowtext.h"
#include "tests/support/cutloop.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace refinancing;
using crtest::money;

// Tests run against a database created once in initTestCase, and init() rebuilds the same rows
// before each test. Calls under test go through conn, while checks read back through db. Rows are
// compared as text, so money, dates and NULL must match exactly.
class TstRefinancing : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Opened once and shared by the tests on the main thread. Tests that need a second
    // workstation, another thread or a cut link open their own connections.
    std::unique_ptr<cr::Connection> conn;
    // Workstation name that a mark writes into NomeComputador. Several checks spell it out as
    // 'CAIXA01' in SQL and in expected rows, so changing it means changing those as well.
    const QString here = QStringLiteral("CAIXA01");

    // Client 30 has three open installments of 100,00 on note 700, each
    // open in its own way ('N', null, ''); an installment on note 123456;
    // one settled; one marked by a batch. Client 31 has one of 80,00.
    void fixture() {
        // Empties every table the tests read or write before refilling them.
        // connectionCutAtEveryStatement also calls this before each attempt, so it must leave the
        // same rows every time.
        for (const char *t : {"receber", "caixa", "funcionario", "filial", "cliente", "parcela"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Seller 1, branch 2 and client 30 exist so the look-ups find names. New rows take
        // NomeFuncionario CARLOS VENDEDOR, NomeFilial LOJA CENTRO and ficha F123 from these
        // tables, not from receber.
        db->exec(
            "INSERT INTO funcionario (CodigoFuncionario, NomeFuncionario) VALUES "
            "(1,'CARLOS VENDEDOR')");
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (2,'LOJA CENTRO')");
        db->exec(
            "INSERT INTO cliente (Codigocliente, Controle, Nome) VALUES (30,'F123','ANA REFIN')");
        // Controle runs from 1 to 7, and the checks treat Controle > 7 as the rows a confirmation
        // inserts. Any added fixture row must stay below 8. Row 2's interest of 2.5 and row 3's
        // earlier reffinan '650' let a mark be seen to clear them and a give-back to restore them.
        // Row 7 has TotalPg set with Pago null, and claim reports it as held elsewhere.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, Fechada, "
            "DataEmissao, DataVenc, Valor, Total, CodigoFuncionario, NomeFuncionario, ficha, cpf, "
            "senha, CodigoFilial, Pago, DataQuitacao, TotalPg, valorcomjuros, reffinan, "
            "datareffinan, NFCancelada) VALUES "
            "(1,'700','700/1',30,'ANA REFIN','1','2026-09-01','2026-10-01',100,300,1,NULL,NULL,"
            "'123.456.789-00','ab12',2,'N',NULL,NULL,NULL,NULL,NULL,'N'),"
            "(2,'700','700/2',30,'ANA REFIN','1','2026-09-01','2026-11-01',100,300,1,NULL,NULL,"
            "'123.456.789-00','ab12',2,NULL,NULL,NULL,2.5,NULL,NULL,'N'),"
            "(3,'700','700/3',30,'ANA REFIN','1','2026-09-01','2026-12-01',100,300,1,NULL,NULL,"
            "'123.456.789-00','ab12',2,'',NULL,NULL,NULL,'650','2026-09-01','N'),"
            "(4,'701','701/1',31,'BRUNO LIMA','0','2026-11-01','2026-12-01',80,80,NULL,'JOAO',"
            "'B9',NULL,NULL,NULL,'N',NULL,NULL,NULL,NULL,NULL,'N'),"
            "(5,'702','702/1',30,'ANA REFIN','1','2026-08-01','2026-09-01',90,90,1,NULL,NULL,NULL,"
            "NULL,2,'S','2026-09-01',90,NULL,NULL,NULL,'N'),"
            "(6,'123456','123456/1',30,'ANA REFIN','1','2026-10-01','2026-11-01',50,50,1,NULL,"
            "NULL,NULL,NULL,2,'N',NULL,NULL,NULL,NULL,NULL,'N'),"
            "(7,'703','703/1',30,'ANA REFIN','1','2026-10-01','2026-11-01',40,40,1,NULL,NULL,NULL,"
            "NULL,2,NULL,NULL,40,NULL,NULL,NULL,'N')");
        // One plan per path. Plan 1 has three installments without a down payment. Plan 2 has a
        // down payment plus two installments, with percentual 1.5. Plan 3 has twelve installments
        // and a null percentual. Plan 4 is a down payment only. Plan 5 is the card plan, whose
        // rows keep card details. Plan 6 has neither installments nor a down payment.
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Quantidade, Entrada, Aplicacao, "
            "especie, tipo, percentual) VALUES "
            "(1,'3X SEM ENTRADA',3,'N','CREDIARIO','CREDIARIO','PRAZO',0),"
            "(2,'ENTRADA + 2X',2,'S','CREDIARIO','CREDIARIO','PRAZO',1.5),"
            "(3,'12X',12,'N','CREDIARIO','CREDIARIO','PRAZO',NULL),"
            "(4,'A VISTA',0,'S','CREDIARIO','CREDIARIO','VISTA',0),"
            "(5,'CARTAO 3X',3,'N','CARTÃO CREDITO','CARTAO','CARTAO',3),"
            "(6,'SEM PARCELAS',0,'N','CREDIARIO','CREDIARIO','PRAZO',0)");
    }

    // today differs from the request date so the two can be told apart. A caixa row takes Data
    // 09/12/2026 from the request and datamovimento 10/12/2026 from here. shift and the branch
    // land in Turno, filial and codigofilial.
    settlement::Context context() const {
        settlement::Context c;
        c.user = QStringLiteral("MARIA");
        c.computer = here;
        c.branchCode = 2;
        c.branchName = QStringLiteral("LOJA CENTRO");
        c.shift = 3;
        c.today = QDate(2026, 12, 10);
        c.timeText = QStringLiteral("14:30:05");
        return c;
    }

    // The plan is read through conn from the fixture's parcela rows, so planCode must be 1 to 6.
    // From the request date of 9 December 2026 the expected due dates step by 30 days: 08/01/2027,
    // 07/02/2027, 09/03/2027.
    Request request(const QList<qint64> &marks, int planCode, double amount, double down,
                    const QString &method) {
        Request r;
        r.marks = marks;
        r.date = QDate(2026, 12, 9);
        r.amount = amount;
        r.downPayment = down;
        r.plan = *readPlan(*conn, planCode);
        r.method = method;
        return r;
    }

    // Rows as "col=value|..." with money as fixed text and NULL as "-".
    QStringList rows(const QString &sql) { return crtest::rowsText(db->query(sql), true); }
    // Used with COUNT(*) queries; takes the single value as an int.
    int count(const QString &sql) { return db->scalar(sql).toInt(); }
    // Snapshot of both tables a confirmation writes. receber is ordered by Controle so two
    // snapshots compare row by row.
    QStringList everything() {
        return rows("SELECT * FROM receber ORDER BY Controle") + rows("SELECT * FROM caixa");
    }

    // Selects only the rows a confirmation inserts, since the fixture stops at Controle 7. The
    // order puts a down payment row, note/0, first.
    static QString newRowsSql() {
        return "SELECT Controles, Condicao, DataVenc, DataQuitacao, Pago, TotalPg, Valor FROM "
               "receber WHERE Controle > 7 ORDER BY Controle";
    }

private slots:
    // One database and one connection serve the whole run.
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("refinancing");
        conn = db->connect();
    }
    // QtTest calls this before every test function and each of its data rows, so no row sees
    // another's writes.
    void init() { fixture(); }

    // The examples of a refinancing, in cents.
    void plans_data() {
        // Amounts are split to the cent and the last installment takes what is left. The down
        // payment becomes note/0, already paid on the request date. Only a down payment produces a
        // caixa row, with the method as especie.
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("plan");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("down");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("newRows");
        QTest::addColumn<QStringList>("cash");

        QTest::newRow("3 installments, no down payment: 33,33 33,33 33,34")
            << QList<int>{1, 2, 3} << 1 << 100.0 << 0.0 << "DINHEIRO"
            << QStringList{
                   "Controles=700/1|Condicao=1º PARCELA REFINAN.|DataVenc=08/01/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=33.33",
                   "Controles=700/2|Condicao=2º PARCELA REFINAN.|DataVenc=07/02/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=33.33",
                   "Controles=700/3|Condicao=3º PARCELA REFINAN.|DataVenc=09/03/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=33.34"}
            << QStringList{};
        // 300,00 less the 100,00 down payment leaves 200,00, so each of the two installments is
        // 100,00. Row 700/0 is due and settled on 09/12/2026 with Pago S.
        QTest::newRow("2 installments and a down payment of 100,00 by PIX")
            << QList<int>{1, 2, 3} << 2 << 300.0 << 100.0 << "PIX"
            << QStringList{
                   "Controles=700/0|Condicao=ENTRADA REFINAN.|DataVenc=09/12/2026|"
                   "DataQuitacao=09/12/2026|Pago=S|TotalPg=100.00|Valor=100.00",
                   "Controles=700/1|Condicao=1º PARCELA REFINAN.|DataVenc=08/01/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=100.00",
                   "Controles=700/2|Condicao=2º PARCELA REFINAN.|DataVenc=07/02/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=100.00"}
            << QStringList{
                   "Tipo=CREDITO|Descricao=ANA REFIN|Opcao=2|Tp=1|es=E|CodigoNota=700|"
                   "CodigoCliente=30.00|Data=09/12/2026|Hora=14:30:05|Usuario=MARIA|"
                   "Credito=100.00|valor=100.00|especie=PIX|Condicao=BAIXA CONTA A RECEBER|"
                   "filial=LOJA CENTRO|codigofilial=2.00|Turno=3|datamovimento=10/12/2026|"
                   "CodigoFuncionario=-|NomeFuncionario=-|numeroautenticacao=-|Debito=-"};
        // 1.000,00 in 12: eleven of 83,33 and the last takes 83,37.
        QTest::newRow("12 installments on note 123456")
            << QList<int>{6} << 3 << 1000.0 << 0.0 << "DINHEIRO"
            << QStringList{
                   "Controles=123456/1|Condicao=1º PARCELA REFINAN.|DataVenc=08/01/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/2|Condicao=2º PARCELA REFINAN.|DataVenc=07/02/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/3|Condicao=3º PARCELA REFINAN.|DataVenc=09/03/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/4|Condicao=4º PARCELA REFINAN.|DataVenc=08/04/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/5|Condicao=5º PARCELA REFINAN.|DataVenc=08/05/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/6|Condicao=6º PARCELA REFINAN.|DataVenc=07/06/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/7|Condicao=7º PARCELA REFINAN.|DataVenc=07/07/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/8|Condicao=8º PARCELA REFINAN.|DataVenc=06/08/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/9|Condicao=9º PARCELA REFINAN.|DataVenc=05/09/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/10|Condicao=10º PARCELA REFINAN.|DataVenc=05/10/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/11|Condicao=11º PARCELA REFINAN.|DataVenc=04/11/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.33",
                   "Controles=123456/12|Condicao=12º PARCELA REFINAN.|DataVenc=04/12/2027|"
                   "DataQuitacao=-|Pago=-|TotalPg=-|Valor=83.37"}
            << QStringList{};
        // Plan 4 has no installments, so the whole 80,00 becomes the down payment even though down
        // is 0. The cheque is booked in caixa for client 31.
        QTest::newRow("down payment only: the whole amount, paid by cheque")
            << QList<int>{4} << 4 << 80.0 << 0.0 << "CHEQUE"
            << QStringList{
                   "Controles=701/0|Condicao=ENTRADA REFINAN.|DataVenc=09/12/2026|"
                   "DataQuitacao=09/12/2026|Pago=S|TotalPg=80.00|Valor=80.00"}
            << QStringList{
                   "Tipo=CREDITO|Descricao=BRUNO LIMA|Opcao=2|Tp=1|es=E|CodigoNota=701|"
                   "CodigoCliente=31.00|Data=09/12/2026|Hora=14:30:05|Usuario=MARIA|"
                   "Credito=80.00|valor=80.00|especie=CHEQUE|Condicao=BAIXA CONTA A RECEBER|"
                   "filial=LOJA CENTRO|codigofilial=2.00|Turno=3|datamovimento=10/12/2026|"
                   "CodigoFuncionario=-|NomeFuncionario=-|numeroautenticacao=-|Debito=-"};
    }
    // Marks are claimed first, as the window does, and every one must succeed before confirm runs.
    // The result's newRows count must match the rows actually inserted.
    void plans() {
        QFETCH(QList<int>, marks);
        QFETCH(int, plan);
        QFETCH(double, amount);
        QFETCH(double, down);
        QFETCH(QString, method);
        QFETCH(QStringList, newRows);
        QFETCH(QStringList, cash);
        QList<qint64> ids(marks.begin(), marks.end());
        QCOMPARE(claim(*conn, ids, here).claimed.size(), marks.size());
        const Result r = confirm(*conn, request(ids, plan, amount, down, method), context());
        QCOMPARE(rows(newRowsSql()), newRows);
        QCOMPARE(r.newRows.size(), newRows.size());
        QCOMPARE(rows("SELECT Tipo, Descricao, Opcao, Tp, es, CodigoNota, CodigoCliente, Data, "
                      "Hora, Usuario, Credito, valor, especie, Condicao, filial, codigofilial, "
                      "Turno, datamovimento, CodigoFuncionario, NomeFuncionario, "
                      "numeroautenticacao, Debito FROM caixa"),
                 cash);
        // In these examples, cashControle is non-zero exactly when a caixa row is expected.
        QCOMPARE(r.cashControle != 0, !cash.isEmpty());
        // The replaced rows stay marked, now with the new note and the date.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM receber WHERE Pago='F' AND "
                                      "reffinan=CodigoNota AND datareffinan='2026-12-09' AND "
                                      "TotalPg=Valor AND valorcomjuros=0")),
                 marks.size());
    }

    // Everything a new row carries besides its amounts and dates.
    void newRowColumns_data() {
        // Every inserted row, down payment included, must carry the same text. Note and client
        // come from the source installment. Seller, ficha and branch names come from their tables,
        // and plan fields from parcela. reffinan is set to the note and datareffinan to the
        // request date.
        QTest::addColumn<int>("plan");
        QTest::addColumn<QString>("columns");
        QTest::newRow("installment plan")
            << 2
            << "CodigoNota=700|Tipo=2|DataEmissao=09/12/2026|Total=300.00|valororiginal=100.00|"
               "CodigoCliente=30.00|Nome=ANA REFIN|Fechada=1|CodigoFuncionario=1.00|"
               "NomeFuncionario=CARLOS VENDEDOR|ficha=F123|cpf=123.456.789-00|senha=ab12|"
               "CodigoFilial=2.00|NomeFilial=LOJA CENTRO|DescParcela=ENTRADA + 2X|"
               "CodigoParcela=2.00|Aplicacao=CREDIARIO|Opcaovenda=PRAZO|Condicaovenda=PRAZO|"
               "Percentual=1.50|codigotipocartao=-|descricaotipocartao=-|Ncartao=-|Comissao=2.00|"
               "NFCancelada=N|reffinan=700|datareffinan=09/12/2026|Desconto=-|NomeComputador=-";
        QTest::newRow("card plan")
            << 5
            << "CodigoNota=700|Tipo=2|DataEmissao=09/12/2026|Total=300.00|valororiginal=100.00|"
               "CodigoCliente=30.00|Nome=ANA REFIN|Fechada=1|CodigoFuncionario=1.00|"
               "NomeFuncionario=CARLOS VENDEDOR|ficha=F123|cpf=123.456.789-00|senha=ab12|"
               "CodigoFilial=2.00|NomeFilial=LOJA CENTRO|DescParcela=CARTAO 3X|"
               "CodigoParcela=5.00|Aplicacao=CARTÃO CREDITO|Opcaovenda=CARTAO|"
               "Condicaovenda=CARTAO|Percentual=3.00|codigotipocartao=4.00|"
               "descricaotipocartao=VISA|Ncartao=4111222233334444|Comissao=2.00|NFCancelada=N|"
               "reffinan=700|datareffinan=09/12/2026|Desconto=-|NomeComputador=-";
    }
    // Both requests carry a card number and type. Only card plan 5 stores them; plan 2 stores
    // NULL. Each plan must yield exactly three rows.
    void newRowColumns() {
        QFETCH(int, plan);
        QFETCH(QString, columns);
        claim(*conn, {1, 2, 3}, here);
        Request r = request({1, 2, 3}, plan, 300.0, 100.0, "DINHEIRO");
        r.cardNumber = "4111222233334444";
        r.cardTypeCode = 4;
        r.cardTypeName = "VISA";
        confirm(*conn, r, context());
        const QString sql =
            "SELECT CodigoNota, Tipo, DataEmissao, Total, valororiginal, CodigoCliente, Nome, "
            "Fechada, CodigoFuncionario, NomeFuncionario, ficha, cpf, senha, CodigoFilial, "
            "NomeFilial, DescParcela, CodigoParcela, Aplicacao, Opcaovenda, Condicaovenda, "
            "Percentual, codigotipocartao, descricaotipocartao, Ncartao, Comissao, NFCancelada, "
            "reffinan, datareffinan, Desconto, NomeComputador FROM receber WHERE Controle > 7";
        const QStringList all = rows(sql);
        QCOMPARE(all.size(), 3);
        for (const QString &row : all) QCOMPARE(row, columns);
    }

    // An installment without seller, client or branch code: the look-ups
    // find nothing and say so, the statements stay whole.
    void sourceWithoutCodes() {
        db->exec("UPDATE receber SET CodigoFuncionario=NULL, NomeFuncionario=NULL, ficha=NULL, "
                 "CodigoCliente=NULL, CodigoFilial=NULL WHERE Controle=4");
        // readSource reports failed look-ups through flags and a null name instead of throwing,
        // and still reads the note from the row. Row 1 keeps seller code 1, which exists, as the
        // contrast.
        const Source s = readSource(*conn, 4);
        QVERIFY(s.sellerNotFound);
        QVERIFY(s.clientNotFound);
        QVERIFY(s.nomeFilial.isNull());
        QCOMPARE(s.codigoNota, QString("701"));
        QVERIFY(!readSource(*conn, 1).sellerNotFound);
    }

    // Each refusal leaves every row as it was, the marks included.
    void refusals_data() {
        // Each row expects a Refused with this exact message. Plan 2 refuses a down payment of 0,
        // while plan 4 accepts down 0 in plans. So the check is not made for every plan that has a
        // down payment.
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<int>("plan");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("down");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");
        QTest::newRow("no mark") << QList<int>{} << 1 << 100.0 << 0.0 << "DINHEIRO"
                                 << "Nenhuma parcela marcada !!!";
        // Row 1 belongs to client 30 and row 4 to client 31.
        QTest::newRow("two clients") << QList<int>{1, 4} << 1 << 180.0 << 0.0 << "DINHEIRO"
                                     << "Parcelas de clientes diferentes !!!";
        QTest::newRow("amount zero") << QList<int>{1} << 1 << 0.0 << 0.0 << "DINHEIRO"
                                     << "Valor a Receber Com Juros deve ser maior que zero !!!";
        QTest::newRow("amount negative") << QList<int>{1} << 1 << -50.0 << 0.0 << "DINHEIRO"
                                         << "Valor a Receber Com Juros deve ser maior que zero !!!";
        QTest::newRow("plan without installments nor down payment")
            << QList<int>{1} << 6 << 100.0 << 0.0 << "DINHEIRO"
            << "Modalidade sem parcelas e sem entrada !!!";
        QTest::newRow("down payment zero") << QList<int>{1} << 2 << 100.0 << 0.0 << "DINHEIRO"
                                           << "Valor da Entrada deve ser maior que zero !!!";
        QTest::newRow("down payment negative") << QList<int>{1} << 2 << 100.0 << -10.0 << "DINHEIRO"
                                               << "Valor da Entrada deve ser maior que zero !!!";
        QTest::newRow("down payment as large as the amount")
            << QList<int>{1} << 2 << 100.0 << 100.0 << "PIX"
            << "Valor da Entrada deve ser menor que o Valor a Receber Com Juros !!!";
        // Past what a DOUBLE keeps to the cent, a plan would lose cents.
        QTest::newRow("amount past the limit")
            << QList<int>{1} << 1 << 1000000000000000.0 << 0.0 << "DINHEIRO"
            << "O valor de \"Valor a Receber Com Juros\" passa do limite de 999.999.999,99. "
               "Nada foi gravado.";
        // The amount sits exactly at the limit, so the message names only the down payment.
        QTest::newRow("down payment past the limit")
            << QList<int>{1} << 2 << 999999999.99 << 1000000000.0 << "DINHEIRO"
            << "O valor de \"Valor da Entrada\" passa do limite de 999.999.999,99. Nada foi "
               "gravado.";
        // The method is required even with plan 1, which has no down payment and writes no caixa
        // row.
        QTest::newRow("no payment method") << QList<int>{1} << 1 << 100.0 << 0.0 << ""
                                           << "Tipo de Financiamento está Vazia!!!";
        // refusals recognises this row by its message and reopens row 2 after the claim, so
        // confirm finds one of its marks gone.
        QTest::newRow("mark taken back by hand meanwhile")
            << QList<int>{1, 2} << 1 << 200.0 << 0.0 << "DINHEIRO" << marksLostMessage();
    }
    void refusals() {
        QFETCH(QList<int>, marks);
        QFETCH(int, plan);
        QFETCH(double, amount);
        QFETCH(double, down);
        QFETCH(QString, method);
        QFETCH(QString, message);
        QList<qint64> ids(marks.begin(), marks.end());
        // The claim comes before the snapshot, so a refusal must leave the marks in place as well
        // as write no new rows.
        claim(*conn, ids, here);
        // Undoes the mark on row 2 as if by hand, between claim and confirm.
        if (message == marksLostMessage())
            db->exec("UPDATE receber SET Pago='N', TotalPg=NULL WHERE Controle=2");
        const QStringList before = everything();
        // Any exception other than Refused escapes the try and fails the test.
        try {
            confirm(*conn, request(ids, plan, amount, down, method), context());
            QFAIL("confirmed");
        } catch (const Refused &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(everything(), before);
    }

    // A mark is written only on a row still open and held by nobody, and
    // goes back exactly as the row was, whatever it held before.
    void markAndGiveBack_data() {
        // Rows open as 'N', NULL and '' all reach the same marked form. Pago becomes F, TotalPg
        // equals Valor, valorcomjuros is 0, NomeComputador is this workstation and reffinan is
        // cleared. giveBack must then restore row 2's 2.5 and row 3's '650'.
        QTest::addColumn<int>("controle");
        QTest::addColumn<QString>("marked");
        QTest::newRow("open as 'N'") << 1
                                     << "Pago=F|TotalPg=100.00|valorcomjuros=0.00|"
                                        "NomeComputador=CAIXA01|reffinan=-|datareffinan=-";
        QTest::newRow("open as null, interest kept") << 2
                                                     << "Pago=F|TotalPg=100.00|valorcomjuros=0.00|"
                                                        "NomeComputador=CAIXA01|reffinan=-|"
                                                        "datareffinan=-";
        QTest::newRow("open as '', row of an earlier refinancing")
            << 3
            << "Pago=F|TotalPg=100.00|valorcomjuros=0.00|NomeComputador=CAIXA01|reffinan=-|"
               "datareffinan=-";
    }
    void markAndGiveBack() {
        QFETCH(int, controle);
        QFETCH(QString, marked);
        const QString sql = QStringLiteral(
                                "SELECT Pago, TotalPg, valorcomjuros, NomeComputador, "
                                "reffinan, datareffinan FROM receber WHERE Controle=%1")
                                .arg(controle);
        const QStringList before = rows(sql);
        const ClaimResult r = claim(*conn, {controle}, here);
        QCOMPARE(r.claimed.size(), 1);
        QCOMPARE(rows(sql), QStringList{marked});
        // giveBack returns the Controle of each row it restored. The row must then match its
        // snapshot column for column.
        QCOMPARE(giveBack(*conn, r.claimed, here), QList<qint64>{controle});
        QCOMPARE(rows(sql), before);
    }

    // Row 2 is first claimed by another connection as CAIXA02. claim then sorts every refused id:
    // rows held by someone else go to heldElsewhere. Settled row 5 and row 99, which does not
    // exist, go to notOpen. With no free row, nothing is written.
    void rowsNotFreeAreNotMarked() {
        auto other = db->connect();
        QCOMPARE(claim(*other, {2}, "CAIXA02").claimed.size(), 1);
        const QStringList before = everything();
        const ClaimResult r = claim(*conn, {2, 5, 7, 99}, here);
        QVERIFY(r.claimed.isEmpty());
        QCOMPARE(r.heldElsewhere, (QList<qint64>{2, 7}));  // another workstation, a batch
        QCOMPARE(r.notOpen, (QList<qint64>{5, 99}));       // settled, gone
        QCOMPARE(everything(), before);
        QCOMPARE(heldElsewhereMessage(), QString("Parcela em uso em outra estação."));
    }

    // Giving back never touches a row that is no longer this workstation's
    // unconfirmed mark: settled by hand, or refinanced.
    void giveBackLeavesOthersAlone() {
        // After the claim, row 1 is settled and row 2 gets another reffinan. giveBack must return
        // only row 3, with its Pago '' and reffinan '650' back.
        const ClaimResult r = claim(*conn, {1, 2, 3}, here);
        db->exec("UPDATE receber SET Pago='S', DataQuitacao='2026-12-09' WHERE Controle=1");
        db->exec("UPDATE receber SET reffinan='999', datareffinan='2026-12-09' WHERE Controle=2");
        const QStringList before = rows("SELECT * FROM receber WHERE Controle IN (1,2)");
        QCOMPARE(giveBack(*conn, r.claimed, here), QList<qint64>{3});
        QCOMPARE(rows("SELECT * FROM receber WHERE Controle IN (1,2)"), before);
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE Controle=3 AND Pago='' AND "
                       "TotalPg IS NULL AND reffinan='650'"),
                 1);
    }

    // After a crash: only this workstation's unconfirmed marks go back.
    void leftoversOfThisWorkstation() {
        // Unlike giveBack, leftovers come back with Pago and TotalPg null, even row 1, whose Pago
        // was 'N'. Row 4 stays with CAIXA02, and row 6, already confirmed, stays F. A second call
        // finds nothing left.
        claim(*conn, {1, 2}, here);
        claim(*conn, {4}, "CAIXA02");
        claim(*conn, {6}, here);
        confirm(*conn, request({6}, 1, 50.0, 0, "DINHEIRO"), context());
        QCOMPARE(giveBackLeftovers(*conn, here), 2);
        QCOMPARE(rows("SELECT Controle, Pago, TotalPg, NomeComputador FROM receber WHERE "
                      "Controle IN (1,2,4,6) ORDER BY Controle"),
                 (QStringList{"Controle=1|Pago=-|TotalPg=-|NomeComputador=-",
                              "Controle=2|Pago=-|TotalPg=-|NomeComputador=-",
                              "Controle=4|Pago=F|TotalPg=80.00|NomeComputador=CAIXA02",
                              "Controle=6|Pago=F|TotalPg=50.00|NomeComputador=CAIXA01"}));
        QCOMPARE(giveBackLeftovers(*conn, here), 0);
    }

    // Two workstations press Ins on the same installment at once.
    void twoWorkstationsAtOnce() {
        // Each thread opens its own connection and claims row 1, as CAIXA01 or CAIXA02. Any
        // exception is counted as a failure. Exactly one claim must win, and the other must see
        // the row held elsewhere.
        std::atomic<int> won{0}, held{0}, failed{0};
        auto run = [&](int n) {
            try {
                auto c = cr::makeConnection(db->options(db->name()), QStringLiteral("ws%1").arg(n));
                c->open();
                const ClaimResult r = claim(*c, {1}, QStringLiteral("CAIXA0%1").arg(n + 1));
                won += int(r.claimed.size());
                held += int(r.heldElsewhere.size());
            } catch (...) {
                ++failed;
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(won.load(), 1);
        QCOMPARE(held.load(), 1);
    }

    // The link cut before, or after, each statement of a mark, of giving it
    // back and of a confirmation reaches the server, COMMIT included: each
    // is done exactly once.
    void connectionCutAtEveryStatement_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("marking") << "claim";
        QTest::newRow("giving back") << "giveBack";
        QTest::newRow("confirmation") << "confirm";
    }
    void connectionCutAtEveryStatement() {
        QFETCH(QString, step);
        const QList<qint64> ids{1, 2, 3};
        // What the window remembers of its marks, for giving them back.
        QList<Claim> claims;
        // Runs before each attempt: a fresh fixture, and for giveBack and confirm the marks are
        // claimed through conn. Only the step under test runs on the connection that gets cut.
        auto prepare = [&] {
            fixture();
            claims.clear();
            if (step != "claim") claims = claim(*conn, ids, here).claimed;
        };
        // Runs the step on the connection handed over by cutAtEveryStatement.
        auto act = [&](cr::Connection &c) {
            if (step == "claim")
                claim(c, ids, here);
            else if (step == "giveBack")
                giveBack(c, claims, here);
            else
                confirm(c, request(ids, 2, 300.0, 100.0, "PIX"), context());
        };
        // After each attempt the step must show exactly once. The fixture has no Pago 'F' row, so
        // zero after a give-back means every mark went back. A confirmation must leave 10 receber
        // rows: the 7 of the fixture plus plan 2's down payment and two installments. It must also
        // leave one PIX caixa row and the three marks with reffinan 700.
        auto check = [&](const QString &what) {
            if (step == "claim")
                QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Pago='F' AND "
                               "NomeComputador='CAIXA01' AND reffinan IS NULL") == 3,
                         qPrintable(what));
            else if (step == "giveBack")
                QVERIFY2(count("SELECT COUNT(*) FROM receber WHERE Pago='F'") == 0,
                         qPrintable(what));
            else {
                QVERIFY2(count("SELECT COUNT(*) FROM receber") == 10, qPrintable(what));
                QVERIFY2(count("SELECT COUNT(*) FROM caixa") == 1, qPrintable(what));
                QVERIFY2(
                    count("SELECT COUNT(*) FROM receber WHERE reffinan='700' AND Pago='F'") == 3,
                    qPrintable(what));
            }
        };
        // The step is put before the label, so a failure names both the step and the cut point.
        crtest::cutAtEveryStatement(*db, prepare, act,
                                    [&](const QString &what) { check(step + ", " + what); }, 4);
    }

    // The COMMIT of a confirmation went through but its answer was lost:
    // read back, reported as done, not run again.
    void lostCommitIsReadBack() {
        // Claimed over conn, outside the proxy, so only the confirmation crosses the link that
        // gets cut.
        claim(*conn, {1, 2, 3}, here);
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        cr::ConnectionLostCount() = 0;
        auto c = cr::makeConnection(o, QStringLiteral("commit"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        // The proxy drops the link once COMMIT has passed, so the answer to it never reaches the
        // client.
        proxy.cutAfterText("COMMIT");
        const Result r = confirm(*c, request({1, 2, 3}, 1, 100.0, 0, "DINHEIRO"), context());
        QVERIFY(proxy.hasCut());
        QVERIFY(r.resolvedAfterLoss);
        // Six rows with reffinan 700: the three replaced marks plus the three new installments of
        // plan 1.
        QCOMPARE(count("SELECT COUNT(*) FROM receber WHERE reffinan='700'"), 6);
    }

    // The server gone in the middle of a confirmation: the standard error,
    // nothing written, the marks as they were.
    void serverGoneWritesNothing() {
        claim(*conn, {1, 2, 3}, here);
        const QStringList before = everything();
        crtest::TcpProxy proxy(db->port());
        cr::ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        cr::ConnectionLostCount() = 0;
        auto c = cr::makeConnection(o, QStringLiteral("gone"));
        c->onConnectionLost = cr::connectionLostPolicy;
        c->open();
        // After the cut the proxy also refuses new connections, so reconnecting fails and confirm
        // must end in a DbError.
        proxy.cutAtStatement(6, true);
        proxy.setRefusing(true);
        try {
            confirm(*c, request({1, 2, 3}, 2, 300.0, 100.0, "PIX"), context());
            QFAIL("confirmed without a server");
        } catch (const cr::DbError &e) {
            // A Refused would mean a business refusal; the message is shown if one arrives.
            QVERIFY2(!dynamic_cast<const Refused *>(&e), qPrintable(e.message()));
        }
        // QTRY_COMPARE retries for a while, so the check passes once the server has dropped the
        // cut session's work, even if that is not yet true at the first read.
        QTRY_COMPARE(everything(), before);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstRefinancing)
#include "tst_refinancing.moc"
