// The computing reports against a real server: each computation's figures
// worked out by hand, two workstations at once, the shared scratch tables
// never touched, and the link cut at every statement of a run.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "data/connectionfactory.h"
#include "data/rowwriter.h"
#include "reports/computations.h"
#include "reports/headless.h"
#include "tests/support/cutloop.h"
#include "tests/support/money.h"
#include "tests/support/rowtext.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace reports;
using crtest::money;

namespace {
// Parses an ISO date such as 2024-03-01; a malformed string gives an invalid QDate.
QDate d(const char *iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }
}  // namespace

// The tests share one database and one connection. Each test first empties its tables through
// clear() and inserts its own rows, so no test leans on another's data.
class TstSummaries : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Session used by the in-process computations. The grouping mode set in initTestCase applies
    // only to this session, not to the worker or headless sessions.
    std::unique_ptr<cr::Connection> conn;
    // Holds the Admin.ini and the CSV output of the command-line runs for the life of the test
    // object.
    QTemporaryDir dir;

    // Rewrites Admin.ini on each call with this server's port and database, fiscal filter A and a
    // daily interest of 0,5 written with a comma decimal. The headless runs read it through --ini.
    QString ini() {
        const QString path = dir.filePath("Admin.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\n"
                               "FILTRORELATORIOFISCAL=A\nJUROSDIA=0,5\n")
                    .arg(db->port())
                    .arg(db->name())
                    .toUtf8());
        return path;
    }

    // Empties the data tables and the shared scratch tables resumo, resumoanual, pagarmes and
    // recebertemp, then puts back the single filial row, code 2.
    void clear() {
        for (const char *t : {"receber", "caixa", "pagar", "filial", "resumo", "resumoanual",
                              "pagarmes", "recebertemp"})
            db->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (2,'LOJA CENTRO')");
    }
    // Installments: (Controle, CodigoNota, CodigoCliente, Nome, DataEmissao,
    // DataVenc, DataQuitacao, Valor, TotalPg, Aplicacao, CodigoParcela, Pago,
    // NFCancelada, nfce, TipoRecebimento).
    void receber(const QString &rows) {
        // rows is raw SQL tuples in the column order listed above, appended straight after VALUES.
        db->exec(QStringLiteral(
                     "INSERT INTO receber (Controle, CodigoNota, CodigoCliente, Nome, DataEmissao, "
                     "DataVenc, DataQuitacao, Valor, TotalPg, Aplicacao, CodigoParcela, Pago, "
                     "NFCancelada, nfce, TipoRecebimento) VALUES ") +
                 rows);
    }

    // An interest row as Mdias|valorcomjuros|Diferenca|DifJurosorig|juros|
    // valorjuros, Mdias "-" when null.
    static QString interestText(const cr::Record &r) {
        // Mdias is read as a raw value so that a null can be told apart from 0.
        const QVariant mdias = r.value(QStringLiteral("Mdias"));
        return QStringList{mdias.isNull() ? QStringLiteral("-") : QString::number(mdias.toInt()),
                           money(r.number(QStringLiteral("valorcomjuros"))),
                           money(r.number(QStringLiteral("Diferenca"))),
                           money(r.number(QStringLiteral("DifJurosorig"))),
                           money(r.number(QStringLiteral("juros"))),
                           money(r.number(QStringLiteral("valorjuros")))}
            .join(QLatin1Char('|'));
    }

    // Fixture shared by the summary, two-workstation, headless and link-cut tests.
    void summaryFixture() {
        clear();
        receber(
            "(1,'100',10,'ANA','2024-02-01','2024-03-10',NULL,100,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            // refinanced, cancelled, due after the period: none is due here
            "(2,'101',10,'ANA','2024-02-01','2024-03-20',NULL,50,NULL,'CREDIARIO',1,'F','N',NULL,NULL),"
            "(4,'103',11,'BIA','2024-02-01','2024-03-25',NULL,30,NULL,'CREDIARIO',1,'N','S',NULL,NULL),"
            "(6,'105',12,'CAIO','2024-01-01','2024-04-01',NULL,70,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            // paid in the period: what was paid counts, wherever it fell due
            "(3,'102',11,'BIA','2024-02-01','2024-04-15','2024-03-05',80,82.5,'CARTAO',1,'S','N',NULL,NULL),"
            "(5,'104',12,'CAIO','2024-01-01','2024-02-01','2024-03-31',10,10.1,'CREDIARIO',1,'S','N',55,NULL)");
        // P1 is open and falls due in March, P2 was paid in March, and P3 falls due in May,
        // outside both months.
        db->exec(
            "INSERT INTO pagar (NOTA, Nome, Datavenc, DataQuitacao, VALOR) VALUES "
            "('P1','FORNEC A','2024-03-12',NULL,40),('P2','FORNEC B','2024-02-20','2024-03-02',25.25),"
            "('P3','FORNEC C','2024-05-01',NULL,999)");
        // March credits are 200 + 15,50 + 33,33 = 248,83; the lower-case credito row's 99 is not
        // among them. Debits are 15,50 + 60 = 75,50. Row 7 is April's 1000.
        db->exec(
            "INSERT INTO caixa (CodigoNota, Descricao, Data, Credito, Debito, Tipo, es) VALUES "
            "('1','REC ANA','2024-03-05',200,NULL,'CREDITO','E'),"
            "('2','PIX ANA','2024-03-06',15.5,NULL,'PIX','E'),"
            "('3','OUTRO','2024-03-07',99,0,'credito','E'),"
            "('4','ESTORNO PIX','2024-03-08',NULL,15.5,'PIX','S'),"
            "('5','LUZ','2024-03-09',NULL,60,'DESPESA','S'),"
            "('6','CARTAO','2024-03-10',33.33,NULL,'CARTÃO CRE','E'),"
            "('7','ABRIL','2024-04-01',1000,NULL,'CREDITO','E')");
        // Rows another program left in the shared table: never read.
        db->exec(
            "INSERT INTO resumo (historico, datai, dataf, valor, tabela) VALUES "
            "('LEGADO','2024-03-10','2024-03-10',5,'CONTAS A RECEBER A VENCER NO PERIODO')");
    }
    // Each line reads category|debit|credit, with "-" for an empty side. Receivables due come to
    // 100,00, from row 1 alone. Paid in March is 82,50 + 10,10 = 92,60. Payables due is P1's
    // 40,00, and paid is P2's 25,25.
    const QStringList marchSummary{
        "CAIXA CREDITO DO DIA|-|248.83",
        "CAIXA DEBITO DO DIA|75.50|-",
        "CONTAS A PAGAR A VENCER NO PERIODO|40.00|-",
        "CONTAS A PAGAR FOI QUITADO NO PERIODO|25.25|-",
        "CONTAS A RECEBER A VENCER NO PERIODO|-|100.00",
        "CONTAS A RECEBER FOI QUITADO NO PERIODO|-|92.60"};
    // April holds the 1000 cash credit and installment 6, 70,00, due on 01/04.
    const QStringList aprilSummary{"CAIXA CREDITO DO DIA|-|1000.00",
                                   "CONTAS A RECEBER A VENCER NO PERIODO|-|70.00"};

private slots:
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("summaries");
        conn = db->connect();
        // Grouped queries must run on a server that checks full grouping.
        conn->execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ONLY_FULL_GROUP_BY')"));
    }

    // The six categories; PIX and the batch's kinds are money received, a
    // lower-case "credito" and a reversal are debits, a refinanced
    // installment is not due; the shared table is left as it was.
    void summary() {
        summaryFixture();
        QCOMPARE(crtest::rowsText(computeSummary(*conn, d("2024-03-01"), d("2024-03-31")), false),
                 marchSummary);
        QCOMPARE(crtest::rowsText(computeSummary(*conn, d("2024-04-01"), d("2024-04-30")), false),
                 aprilSummary);
        // A period with no rows of any kind gives no lines at all.
        QVERIFY(computeSummary(*conn, d("2030-01-01"), d("2030-01-31")).rows.isEmpty());
        // The LEGADO row is still the only one in resumo, so the summary did not write the shared
        // table.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM resumo").toInt(), 1);
    }

    // Two workstations run the summary for different months at once, many
    // times over: each always gets its own figures.
    void summaryTwoWorkstationsAtOnce() {
        summaryFixture();
        // The counters are atomic so both threads can bump them; the QTest checks run on the main
        // thread after both threads join.
        std::atomic<int> wrong{0}, failed{0};
        auto run = [&](int n) {
            try {
                // Each thread opens its own session, named ws0 or ws1.
                auto c = cr::makeConnection(db->options(db->name()), QStringLiteral("ws%1").arg(n));
                c->open();
                for (int i = 0; i < 15; ++i) {
                    const QStringList got =
                        n == 0 ? crtest::rowsText(computeSummary(*c, d("2024-03-01"), d("2024-03-31")), false)
                               : crtest::rowsText(computeSummary(*c, d("2024-04-01"), d("2024-04-30")), false);
                    // A mismatch is counted here rather than checked inside the thread.
                    if (got != (n == 0 ? marchSummary : aprilSummary)) ++wrong;
                }
            } catch (...) {
                // Any exception, a failed connect included, counts as one failure.
                ++failed;
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(wrong.load(), 0);
    }

    // Crediário payments of the period per client name; namesakes share a
    // line under the lower code; nothing paid, other applications and entry
    // rows never count; the fiscal setting picks rows by their receipt.
    void synthetic_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("expected");
        // Under N, JOAO's codes 21 and 20 make one line under 20: 100,00 + 55,55 = 155,55. MARIA's
        // only countable payment has a receipt, so she is left out.
        QTest::newRow("N") << "N" << QStringList{"20.00|JOAO|155.55"};
        // A takes rows with or without a receipt, which adds MARIA's 30,30.
        QTest::newRow("A") << "A" << QStringList{"20.00|JOAO|155.55", "22.00|MARIA|30.30"};
        // F takes only rows with a receipt.
        QTest::newRow("F") << "F" << QStringList{"22.00|MARIA|30.30"};
        // An unknown setting selects nothing.
        QTest::newRow("other") << "X" << QStringList{};
    }
    void synthetic() {
        QFETCH(QString, setting);
        QFETCH(QStringList, expected);
        clear();
        // MARIA's other rows drop out: a payment of 0, a CARTAO row, the -1 entry row, and a
        // payoff in April.
        receber(
            "(1,'200',21,'JOAO','2024-01-01','2024-03-01','2024-03-02',100,100,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(2,'201',20,'JOAO','2024-01-01','2024-03-01','2024-03-03',50,55.55,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(3,'202',22,'MARIA','2024-01-01','2024-03-01','2024-03-04',10,0,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(4,'203',22,'MARIA','2024-01-01','2024-03-01','2024-03-05',40,40,'CARTAO',1,'S','N',NULL,NULL),"
            "(5,'204',22,'MARIA','2024-01-01','2024-03-01','2024-03-06',30,30.3,'CREDIARIO',1,'S','N',777,NULL),"
            "(6,'205',22,'MARIA','2024-01-01','2024-03-01','2024-03-07',5,5,'CREDIARIO',-1,'S','N',NULL,NULL),"
            "(7,'206',22,'MARIA','2024-01-01','2024-03-01','2024-04-01',9,9,'CREDIARIO',1,'S','N',NULL,NULL)");
        QCOMPARE(crtest::rowsText(computeSynthetic(*conn, d("2024-03-01"), d("2024-03-31"), setting), false),
                 expected);
    }

    // Per client and year/month, and one column per month with empty months
    // blank and counted as zero in the line's total; two payments in one
    // month are one figure.
    void annual_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("byMonth");
        QTest::addColumn<QStringList>("columns");
        // Under N, ANA code 30 sums 100,00 and the CARTAO 50,25 to 150,25 in March, so this report
        // does not filter by application. Code 31 keeps its own month line.
        QTest::newRow("N") << "N"
                           << QStringList{"30.00|ANA|03|2024|150.25", "30.00|ANA|05|2024|30.00",
                                          "31.00|ANA|03|2024|10.00", "32.00|BETO|12|2023|20.00"}
                           << QStringList{"30.00|ANA|-|-|160.25|-|30.00|-|-|-|-|-|-|-|190.25",
                                          "32.00|BETO|-|-|-|-|-|-|-|-|-|-|-|20.00|20.00"};
        // In columns the two ANA codes merge under 30: March 150,25 + 10,00 = 160,25, May 30,00,
        // total 190,25. There are twelve month columns, January to December, whatever the year, so
        // BETO's December 2023 lands in the last one. A adds his January 7,00 with receipt 0,
        // giving 27,00; receipt 15 and the zero payment stay out.
        QTest::newRow("A") << "A"
                           << QStringList{"30.00|ANA|03|2024|150.25", "30.00|ANA|05|2024|30.00",
                                          "31.00|ANA|03|2024|10.00", "32.00|BETO|12|2023|20.00",
                                          "32.00|BETO|01|2024|7.00"}
                           << QStringList{"30.00|ANA|-|-|160.25|-|30.00|-|-|-|-|-|-|-|190.25",
                                          "32.00|BETO|7.00|-|-|-|-|-|-|-|-|-|-|20.00|27.00"};
        // An unknown setting fills neither list.
        QTest::newRow("other") << "X" << QStringList{} << QStringList{};
    }
    void annual() {
        QFETCH(QString, setting);
        QFETCH(QStringList, byMonth);
        QFETCH(QStringList, columns);
        clear();
        receber(
            "(1,'300',30,'ANA','2024-01-01','2024-03-01','2024-03-05',100,100,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(2,'300',30,'ANA','2024-01-01','2024-03-01','2024-03-20',50,50.25,'CARTAO',1,'S','N',NULL,NULL),"
            "(3,'300',30,'ANA','2024-01-01','2024-05-01','2024-05-10',30,30,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(4,'301',31,'ANA','2024-01-01','2024-03-01','2024-03-15',10,10,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(5,'302',32,'BETO','2023-11-01','2023-12-01','2023-12-20',20,20,'CREDIARIO',1,'S','N',NULL,NULL),"
            // a receipt numbered 0 passes only as "no receipt" under A
            "(6,'303',32,'BETO','2023-11-01','2024-01-01','2024-01-10',7,7,'CREDIARIO',1,'S','N',0,NULL),"
            "(7,'304',32,'BETO','2023-11-01','2024-01-01','2024-01-11',8,8,'CREDIARIO',1,'S','N',15,NULL),"
            "(8,'305',32,'BETO','2023-11-01','2024-01-01','2024-01-12',9,0,'CREDIARIO',1,'S','N',NULL,NULL)");
        // The range runs from December 2023 to May 2024, six months across a change of year.
        const AnnualMovement m = computeAnnual(*conn, d("2023-12-01"), d("2024-05-31"), setting);
        QCOMPARE(crtest::rowsText(m.byMonth, false), byMonth);
        QCOMPARE(crtest::rowsText(m.columns, false), columns);
        // resumoanual stays empty, so the report does its work off the shared table.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM resumoanual").toInt(), 0);
    }

    void twelveMonths_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("refused");
        // Twelve whole months within one year pass.
        QTest::newRow("one year") << d("2024-01-01") << d("2024-12-31") << false;
        // Twelve months across a change of year also pass.
        QTest::newRow("December to November") << d("2023-12-01") << d("2024-11-30") << false;
        // Refusal counts the calendar months touched, not days: 15/03/2023 to 14/03/2024 touches
        // thirteen months.
        QTest::newRow("two Marches") << d("2023-03-15") << d("2024-03-14") << true;
        // Ending on 01/01/2025 adds a thirteenth month on its own.
        QTest::newRow("two Januaries") << d("2024-01-01") << d("2025-01-01") << true;
    }
    void twelveMonths() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, refused);
        QCOMPARE(spansMoreThanTwelveMonths(from, to), refused);
    }

    // Months by year and month in date order, labelled with their own year;
    // a month that sums to zero has no bar; receipts and entries are out.
    void paidByMonth() {
        clear();
        receber(
            "(1,'400',40,'ANA','2023-11-01','2023-12-01','2023-12-20',20,20,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(2,'400',40,'ANA','2023-11-01','2023-12-01','2023-12-28',5,5.5,'CARTAO',1,'S','N',NULL,NULL),"
            "(3,'401',41,'BIA','2023-11-01','2024-01-01','2024-01-05',100,100,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(4,'402',41,'BIA','2023-11-01','2024-01-01','2024-01-10',60,60,'CREDIARIO',1,'S','N',9,NULL),"
            "(5,'403',41,'BIA','2023-11-01','2024-02-01','2024-02-02',10,10,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(6,'403',41,'BIA','2023-11-01','2024-02-01','2024-02-03',-10,-10,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(7,'404',41,'BIA','2023-11-01','2024-02-01','2024-02-04',3,3,'CREDIARIO',-1,'S','N',NULL,NULL),"
            "(8,'405',41,'BIA','2023-11-01','2024-02-01','2024-02-05',4,4,'CREDIARIO',1,'S','S',NULL,NULL),"
            "(9,'406',41,'BIA','2023-11-01','2025-01-01','2025-01-05',1,1,'CREDIARIO',1,'S','N',NULL,NULL)");
        // From 15/12/2023, December is 20,00 + 5,50 = 25,50 with the CARTAO row counted. January
        // is 100,00, without the row carrying receipt 9. February's 10 and -10 sum to zero and get
        // no bar, and the entry row and the cancelled row are out. Bars are numbered from 1.
        QCOMPARE(crtest::rowsText(computePaidByMonth(*conn, d("2023-12-15"), d("2024-02-29")), false),
                 (QStringList{"1|25.50|DEZEMBRO/2023", "2|100.00|JANEIRO/2024"}));
        // January 2024 and January 2025 stay apart, each labelled with its own year.
        QCOMPARE(crtest::rowsText(computePaidByMonth(*conn, d("2024-01-01"), d("2025-01-31")), false),
                 (QStringList{"1|100.00|JANEIRO/2024", "2|1.00|JANEIRO/2025"}));
        // pagarmes is left empty.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM pagarmes").toInt(), 0);
    }

    // The interest report's figures with a daily rate of 0,5 %: late, on
    // time, early, a half cent that the program's rounding takes down, and
    // nothing paid or no value (left out).
    void interest_data() {
        QTest::addColumn<QString>("venc");
        QTest::addColumn<QString>("quit");
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("paid");
        // Mdias|valorcomjuros|Diferenca|DifJurosorig|juros|valorjuros, or
        // empty when the row is left out
        QTest::addColumn<QString>("expected");
        // 100,00 ten days late at 0,5% a day gives valorcomjuros 105,00 and Diferenca 105 − 100 =
        // 5,00. DifJurosorig is 105,00 − 105,00 = 0,00. juros is Diferenca over paid, 5/105 =
        // 4,76%.
        QTest::newRow("10 days late") << "2024-03-01" << "2024-03-11" << 100.0 << 105.0
                                      << "10|105.00|5.00|0.00|4.76|5.00";
        // Paid on the due date: no days are counted, so Mdias is null and every other figure is 0.
        QTest::newRow("on time") << "2024-03-01" << "2024-03-01" << 100.0 << 100.0
                                 << "-|0.00|0.00|0.00|0.00|0.00";
        // Paid early: Mdias stays null, yet DifJurosorig shows -1,00.
        QTest::newRow("two days early") << "2024-03-03" << "2024-03-01" << 100.0 << 100.0
                                        << "-|0.00|0.00|-1.00|0.00|0.00";
        // 3,00 one day late is 3,015 with interest, which the rounding takes down to 3,01, leaving
        // DifJurosorig 0,01. Diferenca is 0 because exactly 3,00 was paid.
        QTest::newRow("half cent") << "2024-03-01" << "2024-03-02" << 3.0 << 3.0
                                   << "1|3.01|0.00|0.01|0.00|0.00";
        // From 20/02 across the 29 days of February 2024 is 10 days late, so 80,00 becomes 84,00.
        // Paying 72,00 gives Diferenca -8,00, DifJurosorig 84 − 72 = 12,00 and juros -8/72 =
        // -11,11%.
        QTest::newRow("paid less") << "2024-02-20" << "2024-03-01" << 80.0 << 72.0
                                   << "10|84.00|-8.00|12.00|-11.11|-8.00";
        // Rows with nothing paid, or with no value, are dropped.
        QTest::newRow("nothing paid") << "2024-03-01" << "2024-03-05" << 100.0 << 0.0 << "";
        QTest::newRow("no value") << "2024-03-01" << "2024-03-05" << 0.0 << 10.0 << "";
    }
    void interest() {
        QFETCH(QString, venc);
        QFETCH(QString, quit);
        QFETCH(double, valor);
        QFETCH(double, paid);
        QFETCH(QString, expected);
        clear();
        // Three copies of the row: one whose name has an apostrophe and an accent, doubled '' in
        // SQL; one named VENDA A VISTA; and one CARTAO row. Only the first is expected back.
        receber(QStringLiteral("(1,'500',50,'ANA D''ÁVILA','2024-01-01','%1','%2',%3,%4,'CREDIARIO',1,'S','N',NULL,NULL),"
                               "(2,'501',51,'VENDA A VISTA','2024-01-01','%1','%2',%3,%4,'CREDIARIO',1,'S','N',NULL,NULL),"
                               "(3,'502',52,'BIA','2024-01-01','%1','%2',%3,%4,'CARTAO',1,'S','N',NULL,NULL)")
                    .arg(venc, quit)
                    .arg(valor)
                    .arg(paid));
        const cr::ResultSet rs =
            computeInterest(*conn, d("2024-03-01"), d("2024-03-31"), QStringLiteral("N"), 0.5);
        if (expected.isEmpty()) {
            QVERIFY(rs.rows.isEmpty());
            return;
        }
        QCOMPARE(rs.rows.size(), 1);
        const cr::Record r(rs, 0);
        QCOMPARE(interestText(r), expected);
        QCOMPARE(r.value(QStringLiteral("Nome")).toString(), QStringLiteral("ANA D'ÁVILA"));
        // recebertemp stays empty after the run.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM recebertemp").toInt(), 0);
    }

    // At 0,5% a day with a 2% fee and 5 days of grace, on 100,00: 10 days
    // late owe 5,00 + 2,00; 4 days nothing; 6 days 3,00 + 2,00; two days
    // early still compare with -1,00.
    void interestWithLateFee_data() {
        QTest::addColumn<QString>("venc");
        QTest::addColumn<QString>("quit");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("expected");
        // Interest of 10 × 0,5% = 5,00 plus the 2,00 fee makes 107,00 owed and paid; juros is
        // 7/107 = 6,54%.
        QTest::newRow("10 days late, fee paid")
            << "2024-03-01"
            << "2024-03-11" << 107.0 << "10|107.00|7.00|0.00|6.54|7.00";
        // Within the five days of grace nothing is added, so valorcomjuros is the value itself.
        QTest::newRow("4 days, within the grace")
            << "2024-03-01"
            << "2024-03-05" << 100.0 << "4|100.00|0.00|0.00|0.00|0.00";
        // Past the grace, interest counts from the due date: 6 × 0,5% = 3,00 plus the 2,00 fee.
        // That is 105,00 owed against 100,00 paid, shown as DifJurosorig 5,00.
        QTest::newRow("6 days, nothing charged at the counter")
            << "2024-03-01"
            << "2024-03-07" << 100.0 << "6|105.00|0.00|5.00|0.00|0.00";
        // The fee and the grace leave an early payment as it was without them.
        QTest::newRow("two days early") << "2024-03-03"
                                        << "2024-03-01" << 100.0 << "-|0.00|0.00|-1.00|0.00|0.00";
    }
    void interestWithLateFee() {
        QFETCH(QString, venc);
        QFETCH(QString, quit);
        QFETCH(double, paid);
        QFETCH(QString, expected);
        clear();
        receber(QStringLiteral("(1,'500',50,'ANA','2024-01-01','%1','%2',100,%3,'CREDIARIO',1,"
                               "'S','N',NULL,NULL)")
                    .arg(venc, quit)
                    .arg(paid));
        // LateCharges holds the daily rate 0,5, the 2% fee and 5 days of grace, matching the
        // figures above.
        const cr::ResultSet rs = computeInterest(*conn, d("2024-03-01"), d("2024-03-31"),
                                                 QStringLiteral("N"), cr::LateCharges{0.5, 2, 5});
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(interestText(cr::Record(rs, 0)), expected);
    }

    // More rows than one read takes, all on one payoff date: each exactly
    // once.
    void interestManyRows() {
        clear();
        // seq_1_to_4500 is MariaDB's sequence table. It gives 4500 rows with CodigoNota 1 to 4500,
        // all on one payoff date.
        db->exec(
            "INSERT INTO receber (CodigoNota, CodigoCliente, Nome, DataVenc, DataQuitacao, Valor, "
            "TotalPg, Aplicacao, CodigoParcela, NFCancelada) SELECT seq, 1, 'ANA', '2024-03-01', "
            "'2024-03-05', 10, 10.01, 'CREDIARIO', 1, 'N' FROM seq_1_to_4500");
        const cr::ResultSet rs =
            computeInterest(*conn, d("2024-03-01"), d("2024-03-31"), QStringLiteral("A"), 0.5);
        // Every row comes back exactly once: 4500 distinct notes, and 4500 × 10,01 = 45045,00.
        QCOMPARE(rs.rows.size(), 4500);
        double total = 0;
        QSet<QString> notes;
        for (int i = 0; i < rs.rows.size(); ++i) {
            total += cr::Record(rs, i).number(QStringLiteral("TotalPg"));
            notes.insert(cr::Record(rs, i).value(QStringLiteral("CodigoNota")).toString());
        }
        QCOMPARE(notes.size(), 4500);
        QCOMPARE(money(total), QStringLiteral("45045.00"));
    }

    void passwords_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("matches");
        // The match ignores case on both sides.
        QTest::newRow("default, lower case") << "klump" << "KLUMP" << true;
        QTest::newRow("setting in lower case") << "KLUMP" << "klump" << true;
        QTest::newRow("wrong") << "KLUMPX" << "KLUMP" << false;
        // Two empty strings do not count as a match.
        QTest::newRow("empty setting") << "" << "" << false;
    }
    void passwords() {
        QFETCH(QString, typed);
        QFETCH(QString, setting);
        QFETCH(bool, matches);
        QCOMPARE(releasePasswordMatches(typed, setting), matches);
    }

    void paymentKinds_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("group");
        QTest::newRow("Dinheiro") << "Dinheiro" << "DINHEIRO";
        // Dpc falls in the DINHEIRO group.
        QTest::newRow("Dpc") << "Dpc" << "DINHEIRO";
        // Case, accents, a DE between words and doubled spaces are all dropped, so these rows
        // group as CARTAO CREDITO.
        QTest::newRow("with DE") << "Cartao de Credito" << "CARTAO CREDITO";
        QTest::newRow("accents") << "CARTÃO  CRÉDITO" << "CARTAO CREDITO";
        // Blank text falls in Não informado.
        QTest::newRow("empty") << "  " << "Não informado";
    }
    void paymentKinds() {
        QFETCH(QString, tipo);
        QFETCH(QString, group);
        QCOMPARE(paymentKindGroup(tipo), group);
    }

    // Settled installments by kind, with a figure per installment; the
    // fiscal filter leaves out receipts (N) and refinanced rows.
    void byPaymentKind() {
        clear();
        receber(
            "(1,'600',60,'ANA','2024-01-01','2024-03-01','2024-03-02',10,10,'CREDIARIO',1,'S','N',NULL,'Dinheiro'),"
            "(2,'601',60,'ANA','2024-01-01','2024-03-01','2024-03-03',20,20,'CREDIARIO',1,'S','N',NULL,'DINHEIRO'),"
            "(3,'602',61,'BIA','2024-01-01','2024-03-01','2024-03-04',5,5,'CREDIARIO',1,'S','N',NULL,'Dpc'),"
            "(4,'603',61,'BIA','2024-01-01','2024-03-01','2024-03-05',30,30,'CREDIARIO',1,'S','N',NULL,'CARTAO DE CREDITO'),"
            "(5,'604',61,'BIA','2024-01-01','2024-03-01','2024-03-06',40,40,'CREDIARIO',1,'S','N',NULL,'CARTÃO CREDITO'),"
            "(6,'605',62,'CAIO','2024-01-01','2024-03-01','2024-03-07',1,1,'CREDIARIO',1,'S','N',NULL,''),"
            "(7,'606',62,'CAIO','2024-01-01','2024-03-01','2024-03-08',2,2,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(8,'607',62,'CAIO','2024-01-01','2024-03-01','2024-03-09',3,3,'CREDIARIO',1,'S','N',NULL,'Pix'),"
            "(9,'608',62,'CAIO','2024-01-01','2024-03-01','2024-03-10',4,4,'CREDIARIO',1,'F','N',NULL,'Pix'),"
            "(10,'609',62,'CAIO','2024-01-01','2024-03-01','2024-03-11',6,6,'CREDIARIO',1,'S','N',123,'Pix'),"
            "(11,'610',62,'CAIO','2024-01-01','2024-03-01','2024-04-01',7,7,'CREDIARIO',1,'S','N',NULL,'Pix')");
        const cr::ResultSet rs =
            computeByPaymentKind(*conn, d("2024-03-01"), d("2024-03-31"), QStringLiteral("N"));
        QStringList got;
        for (int i = 0; i < rs.rows.size(); ++i) {
            const cr::Record r(rs, i);
            got << r.value(QStringLiteral("Grupo")).toString() + QLatin1Char('|') +
                       money(r.number(QStringLiteral("TotalPg")));
        }
        // Each settled March row gives its own line, sorted by group. Empty text and NULL both
        // land in Não informado, and Pix lands in PIX. The refinanced row, the row with receipt
        // 123 and the April payoff are out.
        QCOMPARE(got, (QStringList{"CARTAO CREDITO|30.00", "CARTAO CREDITO|40.00", "DINHEIRO|10.00",
                                   "DINHEIRO|20.00", "DINHEIRO|5.00", "Não informado|1.00",
                                   "Não informado|2.00", "PIX|3.00"}));
        // A day whose only payment has no kind, and a day without payments.
        const cr::ResultSet none =
            computeByPaymentKind(*conn, d("2024-03-08"), d("2024-03-08"), QStringLiteral("N"));
        // 08/03 has only the payment with a NULL kind, so its first line starts with Não
        // informado.
        QCOMPARE(crtest::rowsText(none, false).value(0).section('|', 0, 0), QStringLiteral("Não informado"));
        // A period without payments gives no rows.
        QVERIFY(computeByPaymentKind(*conn, d("2030-01-01"), d("2030-01-31"), QStringLiteral("N")).rows.isEmpty());
    }

    // The aging as of 31/03/2024, bucket edges on both sides.
    void aging() {
        clear();
        receber(
            "(1,'700',40,'ANA','2024-01-01','2024-03-31',NULL,100,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(2,'700',40,'ANA','2024-01-01','2024-04-30',NULL,10,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(3,'700',40,'ANA','2024-01-01','2024-03-30',NULL,1,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(4,'700',40,'ANA','2024-01-01','2024-03-01',NULL,2,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(5,'701',41,'BIA','2023-10-01','2024-02-29',NULL,4,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(6,'701',41,'BIA','2023-10-01','2024-01-31',NULL,8,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(7,'701',41,'BIA','2023-10-01','2024-01-30',NULL,16,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(8,'701',41,'BIA','2023-10-01','2024-01-01',NULL,32,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(9,'701',41,'BIA','2023-10-01','2023-12-31',NULL,64,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            // settled after the date: still open on it
            "(10,'701',41,'BIA','2023-10-01','2024-03-01','2024-04-05',128,128,'CREDIARIO',1,'S','N',NULL,NULL),"
            // settled before, refinanced, cancelled, sold later, with a receipt
            "(11,'702',41,'BIA','2023-10-01','2024-03-01','2024-03-15',256,256,'CREDIARIO',1,'S','N',NULL,NULL),"
            "(12,'702',41,'BIA','2023-10-01','2024-03-01',NULL,512,NULL,'CREDIARIO',1,'F','N',NULL,NULL),"
            "(13,'702',41,'BIA','2023-10-01','2024-03-01',NULL,1024,NULL,'CREDIARIO',1,'N','S',NULL,NULL),"
            "(14,'703',41,'BIA','2024-04-01','2024-05-01',NULL,2048,NULL,'CREDIARIO',1,'N','N',NULL,NULL),"
            "(15,'704',41,'BIA','2023-10-01','2024-03-01',NULL,4096,NULL,'CREDIARIO',1,'N','N',77,NULL)");
        // As of 31/03/2024 the buckets are not yet due, 1–30, 31–60, 61–90 and over 90 days late,
        // then the total. ANA has 100 due on the day plus 10 in April, making 110, and 1 + 2 at 1
        // and 30 days late. BIA has 128, settled on 05/04 so still open, 30 days late; then 4 (31
        // days) + 8 (60) = 12; 16 (61) + 32 (90) = 48; and 64 at 91 days; 252 in all.
        QCOMPARE(crtest::rowsText(computeAging(*conn, d("2024-03-31"), QStringLiteral("N")), false),
                 (QStringList{"40.00|ANA|110.00|3.00|0.00|0.00|0.00|113.00",
                              "41.00|BIA|0.00|128.00|12.00|48.00|64.00|252.00"}));
    }

    // The computing reports from the command line: the client by code, the
    // interest report only with the password read from standard input, the
    // columns report refused over more than twelve months.
    void headless_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");  // in the CSV, or in the error
        const QStringList march{"--de", "01/03/2024", "--ate", "31/03/2024"};
        // JUROSDIA=0,5 from ini() applies, so ZECA's 100,00, ten days late, shows 105,00. The
        // password comes in on standard input in lower case and is accepted.
        QTest::newRow("interest") << (QStringList{"-r", "TRptReceberPgJuros", "--senha"} + march)
                                  << QByteArray("klump\n") << int(ExitOk)
                                  << "ZECA;800;01/01/2024;01/03/2024;100,00;105,00;10;105,00;5,00;0,00";
        // A wrong password ends with ExitPassword and the program's message on standard error.
        QTest::newRow("wrong password")
            << (QStringList{"-r", "TRptReceberPgJuros", "--senha"} + march) << QByteArray("KLUMB\n")
            << int(ExitPassword) << "Senha Incorreta !!!";
        // Without --senha the interest report is refused as a usage error.
        QTest::newRow("password not asked for")
            << (QStringList{"-r", "TRptReceberPgJuros"} + march) << QByteArray() << int(ExitUsage)
            << "use --senha";
        // Client 10 is ANA, whose March installment is 100,00.
        QTest::newRow("per client")
            << (QStringList{"-r", "TRptReceberIndvidualCliente1", "--cliente", "10"} + march)
            << QByteArray() << int(ExitOk) << "100,00";
        // The client code must be all digits.
        QTest::newRow("client not a number")
            << (QStringList{"-r", "TRptReceberIndvidualCliente1", "--cliente", "10a"} + march)
            << QByteArray() << int(ExitUsage) << "Código de cliente inválido: 10a";
        QTest::newRow("client given to the summary")
            << (QStringList{"-r", "TRptResumoNovo", "--cliente", "10"} + march) << QByteArray()
            << int(ExitUsage) << "--cliente não se aplica";
        // Saldo is credits 248,83 + 100,00 + 197,60 (92,60 plus ZECA's 105,00 added below) =
        // 546,43, less debits 75,50 + 40,00 + 25,25 = 140,75, which gives 405,68.
        QTest::newRow("summary") << (QStringList{"-r", "TRptResumoNovo"} + march) << QByteArray()
                                 << int(ExitOk) << "Saldo ..................R$;405,68;";
        // March 2023 to March 2024 touches thirteen calendar months.
        QTest::newRow("columns over 13 months")
            << QStringList{"-r", "TRptMovimentacaoAnualColunas", "--de", "01/03/2023", "--ate",
                           "31/03/2024"}
            << QByteArray() << int(ExitUsage) << "O período não pode passar de 12 meses.";
    }
    void headless() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        // ZECA's late payment is added on top of the summary fixture for every row, so the summary
        // counts it too.
        summaryFixture();
        receber(
            "(20,'800',80,'ZECA','2024-01-01','2024-03-01','2024-03-11',100,105,'CREDIARIO',1,'S','N',NULL,NULL)");
        const QString out = dir.filePath("out.csv");
        // Removed first so that a refused run can be shown to leave no file.
        QFile::remove(out);
        QProcess p;
        // --ini and -o are appended to each row's arguments.
        p.start(CR_HEADLESS_EXE, args + QStringList{"--ini", ini(), "-o", out});
        p.write(input);
        // Closing standard input ends the password text, so a run that reads it does not wait for
        // more.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The exit code must match; standard error is printed when it does not.
        QVERIFY2(p.exitCode() == exitCode, qPrintable(err));
        if (exitCode != ExitOk) {
            QVERIFY2(err.contains(expected), qPrintable(err));
            // A refused run writes no CSV.
            QVERIFY(!QFile::exists(out));
            return;
        }
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(f.readAll());
        QVERIFY2(csv.contains(expected), qPrintable(csv));
    }

    // The link cut before, or after, each statement of a run reaches the
    // server: the run starts again on a new session and gives the right
    // figures, and the shared tables are never written.
    void connectionCutAtEveryStatement_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("summary") << "summary";
        QTest::newRow("interest") << "interest";
    }
    void connectionCutAtEveryStatement() {
        QFETCH(QString, what);
        summaryFixture();
        // The interest run needs ZECA's paid row; the summary uses the fixture alone.
        if (what == u"interest")
            receber(
                "(20,'800',80,'ZECA','2024-01-01','2024-03-01','2024-03-11',100,105,'CREDIARIO',1,'S','N',NULL,NULL)");
        // A row left by another program in recebertemp, counted after each run to show it was not
        // touched.
        db->exec("INSERT INTO recebertemp (Nome, Valor) VALUES ('LEGADO', 1)");
        QStringList got;
        // The second argument is an empty set-up step, the third the run, and the fourth the
        // check, which is given the name of the step that was cut.
        crtest::cutAtEveryStatement(
            *db, [] {},
            [&](cr::Connection &c) {
                if (what == u"summary") {
                    got = crtest::rowsText(computeSummary(c, d("2024-03-01"), d("2024-03-31")), false);
                } else {
                    const cr::ResultSet rs =
                        computeInterest(c, d("2024-03-01"), d("2024-03-31"), QStringLiteral("A"), 0.5);
                    // got is cleared first, because a run restarted after a cut would otherwise
                    // add to the lines from the earlier try.
                    got.clear();
                    for (int i = 0; i < rs.rows.size(); ++i)
                        got << cr::Record(rs, i).value(QStringLiteral("Nome")).toString() + '|' +
                                   money(cr::Record(rs, i).number(QStringLiteral("valorcomjuros")));
                }
            },
            [&](const QString &step) {
                // Under A, CAIO's 10,00 paid 59 days late, from 01/02 to 31/03, becomes 10 × 1,295
                // = 12,95. ZECA's 10 days give 105,00.
                const QStringList expected =
                    what == u"summary" ? marchSummary
                                       : QStringList{"ZECA|105.00", "CAIO|12.95"};
                QVERIFY2(got == expected, qPrintable(step + ": " + got.join(", ")));
                // Both shared tables keep their single legacy row.
                QCOMPARE(db->scalar("SELECT COUNT(*) FROM resumo").toInt(), 1);
                QCOMPARE(db->scalar("SELECT COUNT(*) FROM recebertemp").toInt(), 1);
            },
            4);
    }
};

// GUI-less main, as none of these tests uses widgets.
QTEST_GUILESS_MAIN(TstSummaries)
#include "tst_summaries.moc"
