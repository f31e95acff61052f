// The report forms against a real server: queries, fiscal filter, groups,
// totals and captions, read back from the CSV and text exports.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings.h"
#include "reports/frame.h"
#include "reports/pageproducer.h"
#include "tests/support/testdb.h"

using namespace reports;

namespace {

// Default report period, both ends inclusive: sameDayBothBounds shows a one-day period still
// matches rows due on that day.
const QDate kMar1(2025, 3, 1);
const QDate kMar31(2025, 3, 31);
// Fixed "now" handed to every request, so the date printed in page headers is reproducible; it
// shows up as "01/04/2025" in the letters and as "Data: 01/04/2025" in the PDF.
const QDateTime kNow(QDate(2025, 4, 1), QTime(10, 0, 0));

// Receber rows of every kind the listings tell apart, in March 2025:
// ANA (12) and BRUNO (7) have a cliente row, CARLA (9) has none.
void fixture(crtest::TestDb &db) {
    // The single shop row supplies the name that heads each page ("LOJA TESTE" in lines[0] of
    // every listing). Its street, number, district and city come back as the sender lines "RUA A,
    // 10" and "CENTRO - ITAUNA" on the back of the letters.
    db.exec(
        "INSERT INTO configuracao (Nome, Endereco, Numero, Bairro, Cidade, Estado, Cep, Tel1, "
        "Tel2) "
        "VALUES ('LOJA TESTE','RUA A','10','CENTRO','ITAUNA','MG','35680000','(37) 1111-2222','')");
    // Only clients 12 and 7 get address rows, and BRUNO's Complemento is NULL. Client 9 (CARLA)
    // has receber rows but no cliente row, which is how lettersBack checks an address that finds
    // nothing.
    db.exec(
        "INSERT INTO cliente (Codigocliente, Nome, Endereco, Numero, Complemento, Bairro, Cidade, "
        "Cep) "
        "VALUES (12,'ANA SOUZA','RUA B','25','CASA 2','VILA NOVA','ITAUNA','35681000'),"
        "(7,'BRUNO LIMA','RUA C','7',NULL,'CENTRO','ITAUNA','35680001')");
    // Column order every VALUES tuple below must follow. Each Controle is distinct, because
    // receipts and the thread test look rows up by it.
    const QString cols =
        "(Controle, CodigoNota, Controles, CodigoCliente, Nome, NomeCliente, DataEmissao, "
        "DataVenc, "
        "DataQuitacao, Valor, TotalPg, nfce, Pago, NFCancelada, CodigoParcela, DescParcela, "
        "Condicao, "
        "Condicaovenda, Aplicacao, Percentual, Banco, NumeroCheque) VALUES ";
    // Worked use of these rows: under setting N the March open listing keeps 100/1, 100/2 and
    // 103/1 (100 + 50.5 + 1000 = 1150.50). It drops 101/1 for its nfce 555, 102/1 for Pago 'F',
    // 109 for NFCancelada 'S' and 106 for NFCancelada NULL, and it drops 104/1 because it falls
    // due in April.
    db.exec(
        "INSERT INTO receber " + cols +
        // open crediário installments due in March
        "(1,'100','100/1',12,'ANA "
        "SOUZA',NULL,'2025-01-01','2025-03-01',NULL,100,NULL,NULL,'N','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(2,'100','100/2',12,'ANA "
        "SOUZA',NULL,'2025-01-01','2025-03-10',NULL,50.5,NULL,NULL,NULL,'N',1,"
        "'CREDIARIO 3X','2/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(3,'101','101/1',7,'BRUNO LIMA',NULL,'2025-01-01','2025-03-10',NULL,20,NULL,555,'N','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(4,'102','102/1',7,'BRUNO "
        "LIMA',NULL,'2025-01-01','2025-03-31',NULL,30,NULL,NULL,'F','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(5,'103','103/1',9,'CARLA "
        "DIAS',NULL,'2025-01-01','2025-03-15',NULL,1000,NULL,NULL,'N','N',1,"
        "'CREDIARIO 5X','1/5','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        // outside the period, cancelled, cancel flag unknown
        "(6,'104','104/1',12,'ANA SOUZA',NULL,'2025-01-01','2025-04-01',NULL,7,NULL,NULL,'N','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(9,'105','105/1',9,'CARLA "
        "DIAS',NULL,'2025-01-01','2025-03-20',NULL,999,NULL,NULL,'N','S',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(10,'106','106/1',9,'CARLA "
        "DIAS',NULL,'2025-01-01','2025-03-20',NULL,888,NULL,NULL,'N',NULL,1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        // settled crediário, one of them the counter-sale client 6048
        "(7,'107','107/1',12,'ANA "
        "SOUZA',NULL,'2025-01-01','2025-03-05','2025-03-05',100,101,NULL,'S','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(8,'108','108/1',6048,'VENDA A "
        "VISTA',NULL,'2025-01-01','2025-03-05','2025-03-05',9,9,NULL,'S','N',1,"
        "'CREDIARIO 3X','1/1','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        // cards settled on one day, debit and credit, and one settled in April
        "(11,'110','110/1',12,'ANA SOUZA','ANA "
        "SOUZA','2025-02-01','2025-03-01','2025-03-12',100,100,NULL,'S',"
        "'N',4,'CARTAO DEBITO','1/1','CARTÃO DEBITO','CARTÃO DEBITO',3.5,'CIELO',NULL),"
        "(12,'111','111/1',7,'BRUNO LIMA','BRUNO "
        "LIMA','2025-02-01','2025-03-02','2025-03-12',50,50,NULL,'S',"
        "'N',4,'CARTAO 1X','1/1','CARTÃO CREDITO','CARTÃO CREDITO',NULL,'REDE',NULL),"
        "(13,'112','112/1',7,'BRUNO LIMA','BRUNO "
        "LIMA','2025-03-03','2025-03-04','2025-04-02',80,80,NULL,'S',"
        "'N',4,'CARTAO 1X','1/1','CARTÃO CREDITO','CARTÃO CREDITO',2,'REDE',NULL),"
        // two cheques paid the same day, due on different days
        "(14,'113','113/1',7,'BRUNO "
        "LIMA',NULL,'2025-02-01','2025-03-18','2025-03-20',40,40,NULL,'S','N',6,"
        "'CHEQUE 30/60','1/2','CHEQUE','CHEQUE',NULL,'ITAU','111'),"
        "(15,'113','113/2',7,'BRUNO "
        "LIMA',NULL,'2025-02-01','2025-03-25','2025-03-20',60,60,NULL,'S','N',6,"
        "'CHEQUE 30/60','2/2','CHEQUE','CHEQUE',NULL,'ITAU','222'),"
        // cash sales of one day whose plans alternate in name order
        "(16,'120','120/"
        "1',20,'ZECA',NULL,'2025-03-02','2025-03-02','2025-03-02',10,10,NULL,'S','N',8,"
        "'CARTAO 1X','CARTAO','CARTAO','CARTAO',NULL,NULL,NULL),"
        "(17,'121','121/"
        "1',21,'ALFREDO',NULL,'2025-03-02','2025-03-02','2025-03-02',20,20,NULL,'S','N',8,"
        "'CARTAO 1X','CARTAO','CARTAO','CARTAO',NULL,NULL,NULL),"
        "(18,'122','122/1',22,'BIA',NULL,'2025-03-02','2025-03-02','2025-03-02',5,5,NULL,'S','N',8,"
        "'A VISTA','DINHEIRO','DINHEIRO','DINHEIRO',NULL,NULL,NULL),"
        // credit sales issued in March, one to the counter-sale name
        "(19,'130','130/1',12,'ANA "
        "SOUZA',NULL,'2025-03-03','2025-05-03',NULL,33,NULL,NULL,'N','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL),"
        "(20,'131','131/1',6048,'VENDA A "
        "VISTA',NULL,'2025-03-03','2025-05-03',NULL,44,NULL,NULL,'N','N',1,"
        "'CREDIARIO 3X','1/3','CREDIARIO','CREDIARIO',NULL,NULL,NULL)");
}

// Rows as a computation hands them over, each column typed by its first
// non-null value.
std::shared_ptr<const cr::ResultSet> rowsOf(const QStringList &names, const QVariantList &rows) {
    // Builds a result set from plain variant lists. Column c takes its type from the first row
    // whose c-th cell is not null; for example "Debitos" in the summary data is null in row one
    // and 200.25 in row two, so it becomes Double.
    auto rs = std::make_shared<cr::ResultSet>();
    for (int c = 0; c < names.size(); ++c) {
        cr::ColumnMeta m;
        m.name = names[c];
        for (const QVariant &r : rows) {
            // value(c) returns a null QVariant when a row is shorter than the names, so missing
            // trailing cells count as nulls rather than failing.
            const QVariant v = r.toList().value(c);
            if (v.isNull()) continue;
            // Only Double, Int/LongLong and QDate map to their own column types. Every other type,
            // including month strings such as "12", becomes String, so "mes" and "ano" stay text.
            const int t = v.typeId();
            m.type = t == QMetaType::Double                            ? cr::ColType::Double
                     : t == QMetaType::Int || t == QMetaType::LongLong ? cr::ColType::Int
                     : t == QMetaType::QDate                           ? cr::ColType::Date
                                                                       : cr::ColType::String;
            // Stops at the first non-null value. A column that is null in every row keeps whatever
            // type a fresh ColumnMeta starts with.
            break;
        }
        // Columns are appended in the order of names, so each row's cells must be given in that
        // same order.
        rs->columns << m;
    }
    // Rows are converted only after every column has its type, so fromVariants sees the final
    // metadata for all columns.
    for (const QVariant &r : rows) rs->rows << cr::Row::fromVariants(rs->columns, r.toList());
    return rs;
}

// The widest rows each computing form can be handed.
std::shared_ptr<const cr::ResultSet> widestRows(const QString &report) {
    // A deliberately long client name; names are the one kind of text a form may shorten, so this
    // also exercises elision.
    const QString name = "MARIA APARECIDA DOS SANTOS OLIVEIRA FERREIRA NETO";
    // Nine integer digits plus cents, the widest money figure the forms are checked against.
    const double big = 999999999.99;
    const QDate day(2031, 12, 31);
    const QVariant none;
    if (report == "TRptResumoNovo")
        return rowsOf({"Tabela", "Creditos", "Debitos"},
                      {QVariantList{"CONTAS A RECEBER FOI QUITADO NO PERIODO", big, big}});
    if (report == "TRptReceberSintetico")
        return rowsOf({"Codigocliente", "descricao", "total"}, {QVariantList{999999, name, big}});
    if (report == "TRptMovimentacaoAnual")
        return rowsOf({"Codigocliente", "descricao", "mes", "ano", "total"},
                      {QVariantList{999999, name, "12", "2031", big}});
    // Twelve month cells of 9999999.99 plus the year total. The names are built with two-digit
    // zero padding, so m = 1 gives "total01" and m = 12 gives "total12".
    if (report == "TRptMovimentacaoAnualColunas") {
        QVariantList r{999999, name};
        for (int m = 0; m < 12; ++m) r << 9999999.99;
        r << big;
        QStringList cols{"Codigocliente", "descricao"};
        for (int m = 1; m <= 12; ++m) cols << QString("total%1").arg(m, 2, 10, QChar('0'));
        return rowsOf(cols << "totalgeral", {r});
    }
    // Twelve rows, one per id, each with the widest sum and the same long month caption.
    if (report == "TRptResumoQuitadoAnual") {
        QVariantList rows;
        for (int m = 1; m <= 12; ++m) rows << QVariant(QVariantList{m, big, "SETEMBRO/2031"});
        return rowsOf({"id", "mes01", "descricao"}, rows);
    }
    // Diferenca and DifJurosorig are negative so that the minus sign is counted in their width.
    if (report == "TRptReceberPgJuros")
        return rowsOf({"Nome", "CodigoNota", "DataEmissao", "DataVenc", "DataQuitacao", "Valor",
                       "valorcomjuros", "Mdias", "TotalPg", "Diferenca", "DifJurosorig"},
                      {QVariantList{name, "9999999999", day, day, day, big, big, 99999.0, big,
                                    -99999999.99, -99999999.99}});
    if (report == "TRptPorTipoPagamento")
        return rowsOf({"Grupo", "CodigoCliente", "Nome", "CodigoNota", "Controles", "DataQuitacao",
                       "TipoRecebimento", "TotalPg"},
                      {QVariantList{"CARTAO CREDITO", 999999, name, "9999999999", "9999999/99", day,
                                    "CARTÃO CREDITO", big}});
    if (report == "TRptResumoVencimento")
        return rowsOf(
            {"CodigoCliente", "Nome", "AVencer", "Dias30", "Dias60", "Dias90", "Mais90", "Total"},
            {QVariantList{999999, name, big, big, big, big, big, big}});
    return {};
}

// Fills in only the name, the period, the fiscal setting and the fixed now. nota, cliente and rows
// keep their defaults until a test sets them.
ReportRequest request(const QString &name, QDate from, QDate to, const QString &setting) {
    ReportRequest r;
    r.name = name;
    r.dataI = from;
    r.dataF = to;
    r.fiscalSetting = setting;
    r.now = kNow;
    return r;
}

}  // namespace

// Every slot shares one database, filled once in initTestCase. Qt Test runs private slots in
// declaration order, so the fixed listings read the fixture before receipts, saleReceipt,
// widestValuesFit and perClient_data add rows of their own.
class TstReportForms : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Connection opened once on the test database; every form and export in this class goes
    // through it.
    std::unique_ptr<cr::Connection> conn;
    // Export target; the directory and the files written into it are removed together with the
    // test object.
    QTemporaryDir dir;

    // Exports one report as CSV and reads it back as lines. It returns an empty list when the
    // export reports failure or the file cannot be opened. Lines[0] is the shop line, lines[1]
    // starts with the title, and the body starts at lines[2].
    QStringList csv(const QString &name, const QString &setting = "N", QDate from = kMar1,
                    QDate to = kMar31, const QString &nota = {}, const QString &cliente = {},
                    std::shared_ptr<const cr::ResultSet> rows = {}) {
        ReportRequest req = request(name, from, to, setting);
        req.nota = nota;
        req.cliente = cliente;
        req.rows = std::move(rows);
        const QString path = dir.filePath(name + ".csv");
        // Deletes any earlier export of the same name first, so a failed export cannot hand back
        // an old file. settingsOutsideFNA relies on this when it checks that no file exists.
        QFile::remove(path);
        if (!exportReport(*conn, req, rpt::Format::Csv, path)) return {};
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QString all = QString::fromUtf8(f.readAll());
        // Drops a leading U+FEFF byte-order mark so the first line compares equal to plain text
        // such as "LOJA TESTE;".
        if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
        // Records are split on CRLF; the file ends with one, which leaves a trailing empty piece.
        QStringList lines = all.split("\r\n");
        // Removes that trailing empty piece so the line count matches the printed lines.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    // The rows of a form printed once (letters, receipts) with the empty
    // cells left out, "," between the others, quoted when they hold a comma.
    QStringList doc(const QString &name, const QString &setting = "N", QDate from = kMar1,
                    QDate to = kMar31, const QString &nota = {}) {
        QStringList out;
        // Example: the CSV line ";;;150,50" yields the single cell "150,50". It holds a decimal
        // comma, so it comes out quoted as "\"150,50\"".
        for (const QString &line : csv(name, setting, from, to, nota)) {
            QStringList cells;
            for (const QString &c : line.split(';'))
                if (!c.isEmpty()) cells << (c.contains(',') ? '"' + c + '"' : c);
            out << cells.join(',');
        }
        return out;
    }

private slots:
    // Runs once before every other slot. The connection is opened before fixture() inserts, and
    // all later slots read from that data.
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("reportforms");
        conn = db->connect();
        fixture(*db);
    }

    // Table of the fiscal rule: setting, NFC-e number, Pago flag, and whether the row is printed.
    // Under N a row prints without a receipt unless Pago is 'F'. Under F it prints only with a
    // receipt, even number 0, and not when Pago is 'F' or 'f'. Under A both cases print.
    void fiscalRule_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QVariant>("nfce");
        QTest::addColumn<QVariant>("pago");
        QTest::addColumn<bool>("printed");
        const QVariant none;
        QTest::newRow("N: no receipt, open") << "N" << none << QVariant("N") << true;
        QTest::newRow("N: no receipt, Pago null passes 'or Pago is null'")
            << "N" << none << none << true;
        QTest::newRow("N: no receipt, Pago empty") << "N" << none << QVariant("") << true;
        QTest::newRow("N: refinanced left out") << "N" << none << QVariant("F") << false;
        QTest::newRow("N: fiscal receipt left out")
            << "N" << QVariant(555) << QVariant("N") << false;
        QTest::newRow("F: fiscal receipt printed") << "F" << QVariant(555) << none << true;
        QTest::newRow("F: receipt number 0 is still a receipt")
            << "F" << QVariant(0) << QVariant("S") << true;
        QTest::newRow("F: refinanced left out") << "F" << QVariant(555) << QVariant("F") << false;
        QTest::newRow("F: lower-case f compares as the server does")
            << "F" << QVariant(1) << QVariant("f") << false;
        QTest::newRow("F: no receipt left out") << "F" << none << QVariant("N") << false;
        QTest::newRow("A: refinanced printed") << "A" << none << QVariant("F") << true;
        QTest::newRow("A: fiscal printed") << "A" << QVariant(9) << QVariant("F") << true;
    }
    // Dereferences fiscalMode's result directly, which is only sound for the valid settings listed
    // in the table above.
    void fiscalRule() {
        QFETCH(QString, setting);
        QFETCH(QVariant, nfce);
        QFETCH(QVariant, pago);
        QFETCH(bool, printed);
        QCOMPARE(passesFiscal(*fiscalMode(setting), nfce, pago), printed);
    }

    // Settings that differ from exactly "F", "N" or "A": a lower-case letter, the empty string,
    // and a longer word.
    void settingsOutsideFNA_data() {
        QTest::addColumn<QString>("setting");
        QTest::newRow("lower case") << "f";
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "FN";
    }
    // For these settings fiscalMode yields nothing and the three setting-dependent forms export
    // nothing, leaving no file. The sales and cheque listings must produce the same lines as with
    // a valid setting.
    void settingsOutsideFNA() {
        QFETCH(QString, setting);
        QVERIFY(!fiscalMode(setting));
        for (const char *name : {"TRptValesAberto", "TRptAtraso", "TRptCartaoQuitado01"}) {
            QVERIFY(csv(name, setting).isEmpty());
            QVERIFY(!QFile::exists(dir.filePath(QString(name) + ".csv")));
        }
        // The sales and cheque listings ignore the setting.
        QCOMPARE(csv("TRptVendaVista", setting), csv("TRptVendaVista", "A"));
        QCOMPARE(csv("TRptChequeQ", setting), csv("TRptChequeQ", "N"));
    }

    // Expected title for each report and setting. Only TRptValesAberto changes its caption between
    // F and N/A, while TRptCobrancaGeral keeps its own under F. The period is printed as
    // dd/MM/yyyy joined by "à".
    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("title");
        QTest::newRow("open by due date, F") << "TRptValesAberto"
                                             << "F"
                                             << "Relatório de Contas a Receber em Abertos Por "
                                                "Vencimento no Período: 01/03/2025 à 31/03/2025";
        QTest::newRow("open by due date, N")
            << "TRptValesAberto"
            << "N"
            << "Relatório de Contas a Receber em Abertos no Período: 01/03/2025 à 31/03/2025";
        QTest::newRow("open by due date, A")
            << "TRptValesAberto"
            << "A"
            << "Relatório de Contas a Receber em Abertos no Período: 01/03/2025 à 31/03/2025";
        QTest::newRow("open by client, F keeps its caption")
            << "TRptCobrancaGeral"
            << "F"
            << "Relatorio em Aberto Geral  por Cliente no Periodo 01/03/2025 à 31/03/2025";
        QTest::newRow("settled cards") << "TRptCartaoQuitado01"
                                       << "N"
                                       << "Relatório de Vendas Com Cartão de Crédito ou e Debito "
                                          "já Quitado no Período: 01/03/2025 à 31/03/2025";
        // TRptCheque is given the invalid setting "x" and must still print its caption, so this
        // form does not use the fiscal setting.
        QTest::newRow("open cheques") << "TRptCheque"
                                      << "x"
                                      << "Relatório de Contas a Receber em Abertos com Cheque no "
                                         "Período: 01/03/2025 à 31/03/2025";
    }
    // Checks the title twice: through titleText() on the form, and as the start of the export's
    // second line. The second check catches a title that is computed but not printed.
    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, setting);
        QFETCH(QString, title);
        ReportRequest req = request(name, kMar1, kMar31, setting);
        QCOMPARE(ReportForm(*conn, req).titleText(), title);
        // The title line is the first item of the page header's second line.
        QVERIFY2(csv(name, setting).value(1).startsWith(title),
                 qPrintable(csv(name, setting).value(1)));
    }

    // The interest report's title names the fee when the shop charges one.
    void interestCaptionWithFee_data() {
        QTest::addColumn<double>("multa");
        QTest::addColumn<QString>("title");
        QTest::newRow("no fee") << 0.0
                                << "Relação Geral de Contas a Receber Quitado com Juros no "
                                   "Período: 01/03/2025 à 31/03/2025";
        QTest::newRow("fee") << 2.0
                             << "Relação Geral de Contas a Receber Quitado com Juros e Multa no "
                                "Período: 01/03/2025 à 31/03/2025";
    }
    // multaReceber is a process-wide setting, so it is changed only for this row.
    void interestCaptionWithFee() {
        QFETCH(double, multa);
        QFETCH(QString, title);
        cr::settings().multaReceber = multa;
        // QCOMPARE returns from the slot when it fails, and the guard still runs on that return,
        // so later slots always see multaReceber at 0. It resets to 0, not to the earlier value.
        const auto restore = qScopeGuard([] { cr::settings().multaReceber = 0; });
        const ReportRequest req = request("TRptReceberPgJuros", kMar1, kMar31, "N");
        QCOMPARE(ReportForm(*conn, req).titleText(), title);
    }

    // Each body is compared line for line with lines.mid(2), so the expected lines cover group
    // headers, rows, sub-totals and totals in print order.
    void listings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("body");  // every line after the page header

        QTest::newRow("open by due date, N: nfce and refinanced left out")
            << "TRptValesAberto"
            << "N"
            << QStringList{"Codigo;Nome do Cliente;Nota;Cond.Venda;Dt.Emissão;Valor R$",
                           "Data de Vencimento =>;01/03/2025;;;;",
                           "12;ANA SOUZA;100/1;CREDIARIO;01/01/2025;100,00",
                           ";;;;Sub-Total =>;100,00",
                           "Data de Vencimento =>;10/03/2025;;;;",
                           "12;ANA SOUZA;100/2;CREDIARIO;01/01/2025;50,50",
                           ";;;;Sub-Total =>;50,50",
                           "Data de Vencimento =>;15/03/2025;;;;",
                           "9;CARLA DIAS;103/1;CREDIARIO;01/01/2025;1000,00",
                           ";;;;Sub-Total =>;1000,00",
                           ";;;;Valor Total =>;1150,50"};
        // Setting A adds 101/1 (nfce 555, 20.00) to the 10 March group and 102/1 (Pago 'F', 30.00)
        // as a new 31 March group. The total is 1150.50 + 20 + 30 = 1200.50, and the 10 March
        // sub-total is 50.50 + 20 = 70.50.
        QTest::newRow("open by due date, A: every row, groups in query order")
            << "TRptValesAberto"
            << "A"
            << QStringList{"Codigo;Nome do Cliente;Nota;Cond.Venda;Dt.Emissão;Valor R$",
                           "Data de Vencimento =>;01/03/2025;;;;",
                           "12;ANA SOUZA;100/1;CREDIARIO;01/01/2025;100,00",
                           ";;;;Sub-Total =>;100,00",
                           "Data de Vencimento =>;10/03/2025;;;;",
                           "12;ANA SOUZA;100/2;CREDIARIO;01/01/2025;50,50",
                           "7;BRUNO LIMA;101/1;CREDIARIO;01/01/2025;20,00",
                           ";;;;Sub-Total =>;70,50",
                           "Data de Vencimento =>;15/03/2025;;;;",
                           "9;CARLA DIAS;103/1;CREDIARIO;01/01/2025;1000,00",
                           ";;;;Sub-Total =>;1000,00",
                           "Data de Vencimento =>;31/03/2025;;;;",
                           "7;BRUNO LIMA;102/1;CREDIARIO;01/01/2025;30,00",
                           ";;;;Sub-Total =>;30,00",
                           ";;;;Valor Total =>;1200,50"};
        // Under F only 101/1 carries a receipt; 102/1 has Pago 'F' and no nfce, so the count is 1
        // and the sum 20,00.
        QTest::newRow("open by client, F: only the fiscal row")
            << "TRptCobrancaGeral"
            << "F"
            << QStringList{"Nome do Cliente;Nº Nota;Emissão;Inativação;Condição;Valor R$",
                           "BRUNO LIMA;101/1;01/01/2025;;1/3;20,00",
                           "Quantidade de Lançamentos =>;1;;;;20,00"};
        // Two rows were settled on 5 March, ANA's 107 and client 6048's 108, and only 107 is
        // listed. The printed value is TotalPg 101,00, not Valor 100.
        QTest::newRow("settled by payoff date: client 6048 never listed")
            << "TRptReceberPg"
            << "A"
            << QStringList{
                   "Codigo;Nome do Cliente;Nº Nota;Dt.Emissão;Vencimento;Cond.Venda;Total Pgto.",
                   "Data de Quitação =>;05/03/2025;;;;;",
                   "12;ANA SOUZA;107;01/01/2025;05/03/2025;1/3;101,00",
                   ";;;;;Sub-Total R$ =>;101,00",
                   "Quantidade de Vales =>;1;;;;Valor Total =>;101,00"};
        // Only rows 130/1 and 131/1 are open and issued in March, giving 33 + 44 = 77. Here the
        // counter-sale client 6048 is listed, unlike in TRptVendaPrazo.
        QTest::newRow("open by issue date, grouped by application")
            << "TRptResumoRecberAbertoEmissao"
            << "N"
            << QStringList{
                   "Nota;Nº Contr.;Codigo;Nome do "
                   "Cliente;Nfce;Dt,Emissão;Dt.Venc.;Dt.Quitado;Valor R$;Vl.Pagto",
                   "Condição de Venda =>;CREDIARIO;;;;;;;;",
                   "130;130/1;12;ANA SOUZA;;03/03/2025;03/05/2025;;33,00;",
                   "131;131/1;6048;VENDA A VISTA;;03/03/2025;03/05/2025;;44,00;",
                   ";;;;;;;Sub-Total =>;77,00;",
                   ";;;;;;;Valor Total =>;77,00;"};
        // The cash sales of 2 March come in name order ALFREDO (CARTAO), BIA (DINHEIRO), ZECA
        // (CARTAO). Each change of plan starts a new group with its own title line, so CARTAO
        // appears twice. The last group also takes BRUNO's 112 (10 + 80 = 90), and the grand total
        // is 20 + 5 + 90 = 115.
        QTest::newRow("cash sales: alternating plans give a group per run")
            << "TRptVendaVista"
            << "N"
            << QStringList{"Codigo;Nome do Cliente;Nº Nota;Dt.Emissão;Valor R$",
                           "Tipo de Venda =>;CARTAO;;;",
                           "21;ALFREDO;121;02/03/2025;20,00",
                           ";;;;20,00",
                           "Codigo;Nome do Cliente;Nº Nota;Dt.Emissão;Valor R$",
                           "Tipo de Venda =>;DINHEIRO;;;",
                           "22;BIA;122;02/03/2025;5,00",
                           ";;;;5,00",
                           "Codigo;Nome do Cliente;Nº Nota;Dt.Emissão;Valor R$",
                           "Tipo de Venda =>;CARTAO;;;",
                           "20;ZECA;120;02/03/2025;10,00",
                           "7;BRUNO LIMA;112;03/03/2025;80,00",
                           ";;;;90,00",
                           ";;;Total de Vendas =>;115,00"};
        // With the setting "x" this form still prints. It keeps 130/1 (33,00) and leaves out
        // 131/1, the row named VENDA A VISTA.
        QTest::newRow("credit sales: the counter-sale name left out")
            << "TRptVendaPrazo"
            << "x"
            << QStringList{"Codigo;Nome do Cliente;Nº Nota;Dt.Emissão;Dt.Vencimento;Valor R$",
                           "Tipo de Venda =>;CREDIARIO 3X;;;;",
                           "12;ANA SOUZA;130;03/03/2025;03/05/2025;33,00", ";;;;;33,00",
                           ";;;;Total de Venda =>;33,00"};
        // Rows 110/1 and 111/1 were both settled on 12 March and share one group; 112/1 was
        // settled in April and is left out. The net column takes the percentage off: 100 less 3.5%
        // is 96.50, and BRUNO's NULL Percentual leaves 50,00. The sub-total is 150,00 gross and
        // 146,50 net.
        QTest::newRow("settled cards: one payoff day covers debit and credit, net values")
            << "TRptCartaoQuitado01"
            << "N"
            << QStringList{
                   "Nome do Cliente;Banco;Nº Controle;Vencimento;Tipo de Venda;Valor "
                   "R$;Perc.%;C/Desc.",
                   "Data de Quitação => 12/03/2025;;;;;;;",
                   "BRUNO LIMA;REDE;111/1;02/03/2025;CARTÃO CREDITO;50,00;;50,00",
                   "ANA SOUZA;CIELO;110/1;01/03/2025;CARTÃO DEBITO;100,00;3,50;96,50",
                   ";;;;Sub-Total =>;150,00;;146,50",
                   ";;;;Total R$ =>;150,00;;146,50"};
        // Both cheques were paid on 20 March, so they form one group even though they fall due on
        // 18 and 25 March. 40 + 60 = 100 across two notes.
        QTest::newRow("settled cheques: one payoff day, two due days")
            << "TRptChequeQ"
            << "N"
            << QStringList{"Codigo;Nome do Cliente;Nº Cheque;Dt.Emissão;Dt.Quitação;Valor R$",
                           "Data de Quitação =>;20/03/2025;;;;",
                           "7;BRUNO LIMA;111;01/02/2025;20/03/2025;40,00",
                           "7;BRUNO LIMA;222;01/02/2025;20/03/2025;60,00",
                           ";;;;Sub-Total =>;100,00",
                           "Quantidade de Notas =>;2;;;;100,00"};
    }
    // Besides the exact body, each line must hold as many ';' as the column-title line, so every
    // record has the same number of cells.
    void listings() {
        QFETCH(QString, name);
        QFETCH(QString, setting);
        QFETCH(QStringList, body);
        const QStringList lines = csv(name, setting);
        QVERIFY(lines.size() > 2);
        QVERIFY2(lines[0].startsWith("LOJA TESTE;"), qPrintable(lines[0]));
        // Prints the whole export before the comparison fails, because QCOMPARE on string lists
        // alone does not show which line differs.
        if (lines.mid(2) != body) qWarning().noquote() << lines.join(u'\n');
        QCOMPARE(lines.mid(2), body);
        for (const QString &l : lines) QCOMPARE(l.count(';'), lines[2].count(';'));
    }

    // Two periods with no matching rows: a year with no data, and a reversed period where the
    // first date is after the second.
    void emptyPeriod_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("no rows in the period") << QDate(2030, 1, 1) << QDate(2030, 1, 31);
        QTest::newRow("first date after the second") << kMar31 << kMar1;
    }
    // With no rows, the column titles and a zero total still print, and the client listing shows a
    // count of 0.
    void emptyPeriod() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const QStringList lines = csv("TRptValesAberto", "A", from, to);
        QCOMPARE(lines.mid(2),
                 (QStringList{"Codigo;Nome do Cliente;Nota;Cond.Venda;Dt.Emissão;Valor R$",
                              ";;;;Valor Total =>;0,00"}));
        // An empty-period export still has lines, so last() is called on a non-empty list.
        QCOMPARE(csv("TRptCobrancaGeral", "A", from, to).last(),
                 "Quantidade de Lançamentos =>;0;;;;0,00");
        // The letters: one page with only the page header.
        QCOMPARE(doc("TRptAtraso", "A", from, to), QStringList{"LOJA TESTE,01/04/2025"});
    }

    // Setting A with both bounds on 10 March returns exactly 100/2 and 101/1, the two rows due
    // that day.
    void sameDayBothBounds() {
        const QStringList lines =
            csv("TRptValesAberto", "A", QDate(2025, 3, 10), QDate(2025, 3, 10));
        QCOMPARE(lines.filter(";CREDIARIO;01/01/2025;").size(), 2);
    }

    // Worked totals: ANA's letter sums 100 + 50.50 = 150.50. CARLA's sums 1000 + 999 + 888 = 2887.
    // Under N, BRUNO gets no letter, because 101/1 has an NFC-e and 102/1 has Pago 'F'.
    void lettersFront() {
        const QStringList lines = doc("TRptAtraso", "N");
        // Two clients, two pages: ANA (two installments) then CARLA, whose
        // cancelled and unknown-cancel rows count, as the letter tests neither.
        QCOMPARE(lines.filter("LOJA TESTE,01/04/2025").size(), 2);
        QCOMPARE(lines.filter("Sr(a) : ").size(), 2);
        QCOMPARE(lines.filter("Sr(a) : ")[0], "Sr(a) : ANA SOUZA");
        QCOMPARE(lines.filter("Sr(a) : ")[1], "Sr(a) : CARLA DIAS");
        QCOMPARE(lines.filter("Nº do Título").size(), 2);
        // ANA's two installments start four lines after her salutation, so her total follows at
        // ana + 6. CARLA has three installments, which puts her total at carla + 7.
        const int ana = lines.indexOf("Sr(a) : ANA SOUZA");
        QCOMPARE(lines.mid(ana + 4, 3),
                 (QStringList{"100,01/01/2025,01/03/2025,\"100,00\"",
                              "100,01/01/2025,10/03/2025,\"50,50\"", "\"150,50\""}));
        const int carla = lines.indexOf("Sr(a) : CARLA DIAS");
        QCOMPARE(lines[carla + 7], "\"2887,00\"");
        QCOMPARE(lines.filter("Dep. de Crédito e Cobrança").size(), 2);
        // Each total sits under "Valor R$", the fourth cell of the title line.
        const QStringList cells = csv("TRptAtraso", "N");
        QCOMPARE(cells.filter(QRegularExpression("^;*Nº do Título;")).first(),
                 "Nº do Título;Dt.Emissão;Vencimento;Valor R$");
        QCOMPARE(cells.filter(QRegularExpression("^;+150,50$")), QStringList{";;;150,50"});
        QCOMPARE(cells.filter(QRegularExpression("^;+2887,00$")), QStringList{";;;2887,00"});
        QCOMPARE(lines.last(),
                 "\"Nota: Ao recebimento deste Aviso, já estiver pago, queira desconsiderá-lo.\"");
    }

    // Setting A gives one page per open installment due in March: ANA 100/1 and 100/2, BRUNO 101/1
    // and 102/1, and CARLA 103/1, 109 and 106, for seven in all.
    void lettersBack() {
        const QStringList lines = doc("TRptVersoAtraso", "A");
        // One page per open installment due in March: ANA 2, BRUNO 2, CARLA 3.
        QCOMPARE(lines.filter("Ilmo(a) Sr.(a) ").size(), 7);
        QCOMPARE(lines.filter("RUA A, 10").size(), 7);  // the shop as sender
        QCOMPARE(lines.filter("CENTRO - ITAUNA").size(), 7);
        QCOMPARE(lines.filter("Endereço : RUA B, 25").size(), 2);
        QCOMPARE(lines.filter("Complemento : CASA 2").size(), 2);
        QCOMPARE(lines.filter("VILA NOVA,ITAUNA").size(), 2);
        // CARLA has no cliente row.
        QCOMPARE(lines.filter(QRegularExpression("^\"Endereço : ,\"$")).size(), 3);
        const int carla = lines.indexOf("Ilmo(a) Sr.(a) CARLA DIAS");
        // The recipient's bare name sits four lines above the salutation on her page.
        QCOMPARE(lines[carla - 4], "CARLA DIAS");
    }

    // TRptRecibo0001 is searched by Controles "RC/1", which both inserted rows share. The row with
    // the lower note, 199 (Controle 40, PIX, FERNANDA, 1234.50), is expected. TRptRecibo001 is
    // searched by Controle 41 and prints that row's authentication code.
    void receipts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by Controles: the first of the rows in note order")
            << "TRptRecibo0001"
            << "RC/1"
            << QStringList{"Nº Nota :,RC/1,Dt.Venc :,10/03/2025", "Tipo de Pagamento :,PIX",
                           "Resp.Recebimento,FERNANDA", "Valor do Pago R$,\"1234,50\""};
        QTest::newRow("by Controle, with the authentication")
            << "TRptRecibo001"
            << "41"
            << QStringList{"Nº Nota :,RC/1,Dt.Venc :,11/03/2025", "Valor do Pago R$,\"7,00\"",
                           "Aut.: AUT-77"};
    }
    // Runs once for each data row, so the rows are deleted first to avoid inserting Controle 40
    // and 41 twice.
    void receipts() {
        QFETCH(QString, name);
        QFETCH(QString, nota);
        QFETCH(QStringList, expected);
        db->exec("DELETE FROM receber WHERE Controle IN (40,41)");
        // Controle 41 is inserted before 40, so taking note 199 proves the receipt orders by note
        // and not by insertion.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, DataVenc, "
            "Valor, "
            "TotalPg, tipopagamento, usuario, numeroautenticacao, CodigoParcela) VALUES "
            "(41,'200','RC/1',12,'ANA SOUZA','2025-03-11',7,7,'DINHEIRO','ADMIN','AUT-77',1),"
            "(40,'199','RC/1',12,'ANA SOUZA','2025-03-10',1234.5,1234.5,'PIX','FERNANDA',NULL,1)");
        // These forms are given no period, only the note or control to look up.
        const QStringList lines = doc(name, "N", {}, {}, nota);
        QCOMPARE(lines[0], "LOJA TESTE");
        for (const QString &e : expected)
            QVERIFY2(lines.contains(e), qPrintable(e + "\n" + lines.join('\n')));
        QCOMPARE(lines.filter("Controle de Pagamento").size(), 1);
        // Only the receipt searched by Controle prints the "Aut.:" line, even though the same row
        // is found by both forms.
        QCOMPARE(lines.contains("Aut.: AUT-77"), name == "TRptRecibo001");
    }

    // Total (1300) and Desconto (10) repeat on each of the three installments. The receipt prints
    // them once: 1.300,00 for products, 10,00 of discount, and 1300 - 10 = 1.290,00 to pay. The
    // figure does not come from the item lines (2 × 30 + 110 = 170).
    void saleReceipt() {
        db->exec("DELETE FROM receber WHERE CodigoNota = '500'");
        db->exec(
            "INSERT INTO receber (CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, "
            "DataVenc, "
            "DescParcela, Valor, Total, Desconto, Nomefuncionario, CodigoParcela) VALUES "
            "('500','500/1',12,'ANA SOUZA','2025-03-01','2025-04-01','CREDIARIO "
            "3X',1234.5,1300,10,'JULIANA',1),"
            "('500','500/2',12,'ANA SOUZA','2025-03-01','2025-05-01','CREDIARIO "
            "3X',20,1300,10,'JULIANA',1),"
            "('500','500/3',12,'ANA SOUZA','2025-03-01','2025-06-01','CREDIARIO "
            "3X',35.5,1300,10,'JULIANA',1)");
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigocliente, Codigoproduto, Produto, Preco, Qt) "
            "VALUES "
            "(500,12,1,'CAMISA',30,2),(500,12,2,'CALCA',110,1)");
        const QStringList lines = doc("TRptReciboNotas001", "x", {}, {}, "500");
        // Unlike the CSV listings, the receipt formats money with a thousands separator, e.g.
        // 1234.5 becomes "1.234,50".
        for (const char *e : {"Nº Nota :,500,Data :,01/03/2025", "ANA SOUZA", "Endereço :,RUA B",
                              "Bai./Cid.:,VILA NOVA / ITAUNA", "Vendedor :,JULIANA", "1,CAMISA",
                              "Qt.:,\"2,00\",Pr.Unit.,\"30,00\",Toal R$ :,\"60,00\"",
                              "Total Produtos R$,\"1.300,00\"", "Desconto R$,\"10,00\"",
                              "Total a Pagar R$,\"1.290,00\"", "Obrigado pela preferencia",
                              "NAO VALE COMO CUPOM FISCAL"})
            QVERIFY2(lines.contains(QString::fromUtf8(e)), e);
        // Installment lines in query order: date, plan, value.
        QCOMPARE(lines.filter(",CREDIARIO 3X,"),
                 (QStringList{"01/04/2025,CREDIARIO 3X,\"1.234,50\"",
                              "01/05/2025,CREDIARIO 3X,\"20,00\"",
                              "01/06/2025,CREDIARIO 3X,\"35,50\""}));
    }

    // Forty installments of one note must still fit on a single page. The page grows taller than
    // 165 mm, and all three closing lines stay inside its height.
    void saleReceiptGrowsWithItsInstallments() {
        db->exec("DELETE FROM receber WHERE CodigoNota = '600'");
        QStringList rows;
        for (int i = 1; i <= 40; ++i)
            rows << QString(
                        "('600','600/%1',12,'ANA SOUZA','2025-03-01','2025-04-01','CREDIARIO "
                        "40X',10,400,0,'JULIANA',1)")
                        .arg(i);
        db->exec(
            "INSERT INTO receber (CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, "
            "DataVenc, DescParcela, Valor, Total, Desconto, Nomefuncionario, CodigoParcela) "
            "VALUES " +
            rows.join(','));
        ReportRequest req = request("TRptReciboNotas001", {}, {}, "x");
        req.nota = "600";
        const std::vector<rpt::Page> pages = ReportForm(*conn, req).pages();
        QCOMPARE(pages.size(), size_t(1));
        const rpt::Page &p = pages.front();
        // Height of the grown page; the three closing lines below are each checked against it.
        QVERIFY(p.sizeMm.height() > 165);
        QStringList closing;
        for (const rpt::PrintedBand &b : p.bands)
            for (const rpt::PrintedItem &it : b.items)
                if (it.text == "Obrigado pela preferencia" || it.text == "VOLTE SEMPRE" ||
                    it.text == "NAO VALE COMO CUPOM FISCAL") {
                    closing << it.text;
                    QVERIFY(it.mm.bottom() <= p.sizeMm.height());
                }
        QCOMPARE(closing.size(), 3);
    }

    // Every form over the widest values: no figure, date, code, caption or
    // title wider than its box at its own size (only names may be shortened).
    void widestValuesFit() {
        // Six rows, Controle 9001 to 9006. Each of the years 2031, 2032 and 2033 gets one kind of
        // sale, once open and once settled on 31 December. Every text field is at its widest.
        const QString cols =
            "(Controle, CodigoNota, Controles, CodigoCliente, Nome, NomeCliente, DataEmissao, "
            "DataVenc, DataQuitacao, Valor, TotalPg, Total, Desconto, Pago, NFCancelada, "
            "CodigoParcela, DescParcela, Condicao, Condicaovenda, Aplicacao, Percentual, Banco, "
            "NumeroCheque, tipopagamento, usuario, numeroautenticacao) VALUES ";
        const QString name = "'MARIA APARECIDA DOS SANTOS OLIVEIRA FERREIRA NETO'";
        QStringList rows;
        int controle = 9001;
        for (const auto &[year, kind] :
             {std::pair{2031, "CREDIARIO"}, {2032, "CARTÃO CREDITO"}, {2033, "CHEQUE"}})
            for (bool settled : {false, true})
                rows << QString(
                            "(%1,'9999999999','9999999/99',999999,%2,%2,'%3-12-01','%3-12-20',"
                            "%4,999999999.99,999999999.99,999999999.99,99999999.99,'N','N',"
                            "1,'CREDIARIO 12X SEM JUROS','12/12','%5','%5',99.99,"
                            "'BANCO DO BRASIL','999999','DINHEIRO','ADMINISTRADOR',"
                            "'999999999999')")
                            .arg(controle++)
                            .arg(name)
                            .arg(year)
                            .arg(settled ? QString("'%1-12-31'").arg(year) : "NULL")
                            .arg(kind == QString("CREDIARIO") ? "CREDIARIO" : kind);
        db->exec("INSERT INTO receber " + cols + rows.join(','));
        QStringList cut;
        // Each registered report is laid out with the widest data it can take. Note-based forms
        // get the code they search by: Controle for TRptRecibo001, Controles for TRptRecibo0001,
        // CodigoNota for the rest. Computing forms get widestRows, and the others run over each
        // December period, with client 999999 where the form is per client.
        for (const QString &report : reportNames()) {
            const ReportDef *def = findReport(report);
            QList<ReportRequest> reqs;
            if (def->byNote) {
                ReportRequest r = request(report, {}, {}, "A");
                r.nota = report == "TRptRecibo001"    ? "9001"
                         : report == "TRptRecibo0001" ? "9999999/99"
                                                      : "9999999999";
                reqs << r;
            } else if (def->compute) {
                ReportRequest r = request(report, QDate(2031, 12, 1), QDate(2031, 12, 31), "A");
                r.rows = widestRows(report);
                QVERIFY2(r.rows, qPrintable(report));
                reqs << r;
            } else {
                for (int year : {2031, 2032, 2033}) {
                    reqs << request(report, QDate(year, 12, 1), QDate(year, 12, 31), "A");
                    if (def->byClient) reqs.last().cliente = "999999";
                }
            }
            for (const ReportRequest &req : reqs) {
                ReportForm form(*conn, req);
                // A text item is flagged when its measured width exceeds its room by more than 0.1
                // mm. Items marked for elision are skipped, since they may be shortened.
                for (const rpt::Page &p : form.pages())
                    for (const rpt::PrintedBand &b : p.bands)
                        for (const rpt::PrintedItem &it : b.items)
                            if (it.kind == rpt::PrintedItem::Text && !it.elide &&
                                rpt::textWidthMm(it) > rpt::roomMm(it) + 0.1)
                                cut << QString("%1: \"%2\" %3 mm in %4 mm")
                                           .arg(report, it.text)
                                           .arg(rpt::textWidthMm(it), 0, 'f', 1)
                                           .arg(rpt::roomMm(it), 0, 'f', 1);
            }
        }
        // The same overflow repeats across pages and periods, so duplicates are dropped before the
        // list is printed.
        cut.removeDuplicates();
        if (!cut.isEmpty()) qWarning().noquote() << cut.join(u'\n');
        QVERIFY(cut.isEmpty());
    }

    // Client 30 has two sales whose installments fall due alternately; its
    // namesake 31 must never show; 302/1 has an NFC-e, 303/1 was refinanced.
    void perClient_data() {
        db->exec("DELETE FROM receber WHERE CodigoCliente IN (30, 31)");
        const QString cols =
            "(Controle, CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, DataVenc, "
            "DataQuitacao, Valor, nfce, Pago, NFCancelada, CodigoParcela, Aplicacao) VALUES ";
        // For the period 5 March to 10 April: 300/0 falls due one day before it and 301/3 one day
        // after, 300/3 is settled, and 310/1 belongs to client 31. Those rows never show.
        db->exec("INSERT INTO receber " + cols +
                 "(300,'300','300/0',30,'JOSE SILVA','2025-01-05','2025-03-04',NULL,1,NULL,'N',"
                 "'N',1,'CREDIARIO'),"
                 "(301,'300','300/1',30,'JOSE SILVA','2025-01-05','2025-03-05',NULL,10,NULL,'N',"
                 "'N',1,'CREDIARIO'),"
                 "(302,'301','301/1',30,'JOSE SILVA','2025-01-10','2025-03-10',NULL,20,NULL,NULL,"
                 "'N',1,'CREDIARIO'),"
                 "(303,'302','302/1',30,'JOSE SILVA','2025-01-20','2025-03-20',NULL,40,777,'N',"
                 "'N',1,'CREDIARIO'),"
                 "(304,'303','303/1',30,'JOSE SILVA','2025-01-25','2025-03-25',NULL,50,NULL,'F',"
                 "'N',1,'CREDIARIO'),"
                 "(305,'300','300/2',30,'JOSE SILVA','2025-01-05','2025-04-05',NULL,10.5,NULL,"
                 "'N','N',1,'CREDIARIO'),"
                 "(306,'301','301/2',30,'JOSE SILVA','2025-01-10','2025-04-10',NULL,20.25,NULL,"
                 "'N','N',1,'CREDIARIO'),"
                 "(307,'301','301/3',30,'JOSE SILVA','2025-01-10','2025-04-11',NULL,1,NULL,'N',"
                 "'N',1,'CREDIARIO'),"
                 "(308,'300','300/3',30,'JOSE SILVA','2025-01-05','2025-03-15','2025-03-15',1,"
                 "NULL,'S','N',1,'CREDIARIO'),"
                 "(310,'310','310/1',31,'JOSE SILVA','2025-01-05','2025-03-15',NULL,999,NULL,'N',"
                 "'N',1,'CREDIARIO')");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("body");
        const QString titles = "Codigo;Nome do Cliente;Nº Nota;Valor R$";
        // One printed group for each installment: column titles, its issue date, the row, and a
        // per-date total equal to its value.
        const auto group = [&](const char *emission, const char *controles, const char *value) {
            return QStringList{titles, QString("Data de Emissão =>;%1;;").arg(emission),
                               QString("30;JOSE SILVA;%1;%2").arg(controles, value),
                               QString(";;Total nesta Data =>;%1").arg(value)};
        };
        // Groups follow due dates (5, 10, 25 March, 5 and 10 April), so issue dates alternate
        // between the two sales. 302/1 is left out for its NFC-e, but 303/1 with Pago 'F' stays.
        // The sum is 10 + 20 + 50 + 10.50 + 20.25 = 110.75.
        QTest::newRow("N: alternating sales, both bounds, no test on Pago")
            << "30"
            << "N"
            << group("05/01/2025", "300/1", "10,00") + group("10/01/2025", "301/1", "20,00") +
                   group("25/01/2025", "303/1", "50,00") + group("05/01/2025", "300/2", "10,50") +
                   group("10/01/2025", "301/2", "20,25") +
                   QStringList{";;Total em Todo o Periodo =>;110,75"};
        // Setting A adds 302/1's 40,00 on its 20 March due date: 110.75 + 40 = 150.75.
        QTest::newRow("A: the NFC-e installment listed too")
            << "30"
            << "A"
            << group("05/01/2025", "300/1", "10,00") + group("10/01/2025", "301/1", "20,00") +
                   group("20/01/2025", "302/1", "40,00") + group("25/01/2025", "303/1", "50,00") +
                   group("05/01/2025", "300/2", "10,50") + group("10/01/2025", "301/2", "20,25") +
                   QStringList{";;Total em Todo o Periodo =>;150,75"};
        QTest::newRow("F: only the NFC-e installment")
            << "30"
            << "F"
            << group("20/01/2025", "302/1", "40,00") +
                   QStringList{";;Total em Todo o Periodo =>;40,00"};
        // A client with no open rows gets no group and no title line, only the zero period total.
        QTest::newRow("no open installment: header and a zero total")
            << "32"
            << "A" << QStringList{";;Total em Todo o Periodo =>;0,00"};
    }
    void perClient() {
        QFETCH(QString, cliente);
        QFETCH(QString, setting);
        QFETCH(QStringList, body);
        // Period 5 March to 10 April, chosen so that due dates on 4 March and 11 April sit just
        // outside both bounds.
        const QStringList lines = csv("TRptReceberIndvidualCliente1", setting, QDate(2025, 3, 5),
                                      QDate(2025, 4, 10), {}, cliente);
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[1].section(';', 0, 0),
                 "Relatorio de Contas a Receber Individual Por Cliente no Periodo: 05/03/2025 à "
                 "10/04/2025");
        if (lines.mid(2) != body) qWarning().noquote() << lines.join(u'\n');
        QCOMPARE(lines.mid(2), body);
    }

    // The computing forms over rows handed to them, as a window passes its
    // run's rows: what each prints, read back from the CSV export.
    void computedForms_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("body");
        const QVariant none;
        const QStringList summary{"Tabela", "Creditos", "Debitos"};
        // Credits are 150.50 + 1000 = 1150.50 and debits 200.25 + 0.30 = 200.55, so the balance is
        // 1150.50 - 200.55 = 949.95, printed under the credits column.
        QTest::newRow("summary: credits less debits")
            << "TRptResumoNovo" << summary
            << QVariantList{QVariantList{"CONTAS A RECEBER A VENCER NO PERIODO", 150.5, none},
                            QVariantList{"CONTAS A PAGAR FOI QUITADO NO PERIODO", none, 200.25},
                            QVariantList{"CAIXA CREDITO DO DIA", 1000.0, none},
                            QVariantList{"CAIXA DEBITO DO DIA", none, 0.3}}
            << QStringList{"Descrição;Creditos R$;Debitos R$",
                           "CONTAS A RECEBER A VENCER NO PERIODO;150,50;",
                           "CONTAS A PAGAR FOI QUITADO NO PERIODO;;200,25",
                           "CAIXA CREDITO DO DIA;1000,00;",
                           "CAIXA DEBITO DO DIA;;0,30",
                           "Total de Crédito R$;1150,50;",
                           "Total de Débito .R$;;200,55",
                           "Saldo ..................R$;949,95;"};
        // Credits 30 against debits 80.10 give a balance of -50,10, still printed in the credits
        // column.
        QTest::newRow("summary: a negative balance")
            << "TRptResumoNovo" << summary
            << QVariantList{QVariantList{"CONTAS A PAGAR A VENCER NO PERIODO", none, 80.1},
                            QVariantList{"CAIXA CREDITO DO DIA", 30.0, none}}
            << QStringList{
                   "Descrição;Creditos R$;Debitos R$", "CONTAS A PAGAR A VENCER NO PERIODO;;80,10",
                   "CAIXA CREDITO DO DIA;30,00;",      "Total de Crédito R$;30,00;",
                   "Total de Débito .R$;;80,10",       "Saldo ..................R$;-50,10;"};
        QTest::newRow("summary: an empty period gives three zero totals")
            << "TRptResumoNovo" << summary << QVariantList{}
            << QStringList{"Descrição;Creditos R$;Debitos R$", "Total de Crédito R$;0,00;",
                           "Total de Débito .R$;;0,00", "Saldo ..................R$;0,00;"};

        // The month and year arrive as strings and print as "12/2023". Each client gets a
        // sub-total (50 and 10), and the final line counts 3 rows summing 60.
        QTest::newRow("annual by month: each line its own month and year")
            << "TRptMovimentacaoAnual"
            << QStringList{"Codigocliente", "descricao", "mes", "ano", "total"}
            << QVariantList{QVariantList{12, "ANA SOUZA", "12", "2023", 30.0},
                            QVariantList{12, "ANA SOUZA", "01", "2024", 20.0},
                            QVariantList{7, "BRUNO LIMA", "03", "2024", 10.0}}
            << QStringList{"Código;Tipo de Recebimento;Mes/Ano;Total R$",
                           "Descrição do Recebimento =>;ANA SOUZA;Código: 12;",
                           ";;12/2023;30,00",
                           ";;01/2024;20,00",
                           ";;Sub Total R$;50,00",
                           "Descrição do Recebimento =>;BRUNO LIMA;Código: 7;",
                           ";;03/2024;10,00",
                           ";;Sub Total R$;10,00",
                           "Total de Itens Listados =>;3;;60,00"};

        // Column names total01 to total12 plus totalgeral, matching the layout widestRows uses.
        QStringList grid{"Codigocliente", "descricao"};
        for (int m = 1; m <= 12; ++m) grid << QString("total%1").arg(m, 2, 10, QChar('0'));
        grid << "totalgeral";
        // Null months print blank in the client rows but 0,00 in the totals row. March sums to 150
        // + 10.25 = 160.25, and the year to 170.50 + 10.25 = 180.75.
        QTest::newRow("annual columns: a month without payments is blank")
            << "TRptMovimentacaoAnualColunas" << grid
            << QVariantList{QVariantList{12, "ANA SOUZA", none, none, 150.0, none, 20.5, none, none,
                                         none, none, none, none, none, 170.5},
                            QVariantList{7, "BRUNO LIMA", none, none, 10.25, none, none, none, none,
                                         none, none, none, none, none, 10.25}}
            << QStringList{
                   "Tipo de Recebimento;Janeiro;Fevereiro;Março;Abril;Maio;Junho;Julho;"
                   "Agosto;Setembro;Outubro;Novembro;Dezembro;Total R$",
                   "ANA SOUZA;;;150,00;;20,50;;;;;;;;170,50", "BRUNO LIMA;;;10,25;;;;;;;;;;10,25",
                   "Total R$;0,00;0,00;160,25;0,00;20,50;0,00;0,00;0,00;0,00;0,00;0,00;"
                   "0,00;180,75"};

        // The CSV holds only the month list and its total, 1500 + 250.50 = 1750.50 over 2 rows.
        // chartBars checks the chart itself.
        QTest::newRow("chart report: the list without the chart's labels")
            << "TRptResumoQuitadoAnual" << QStringList{"id", "mes01", "descricao"}
            << QVariantList{QVariantList{1, 1500.0, "DEZEMBRO/2023"},
                            QVariantList{2, 250.5, "JANEIRO/2024"}}
            << QStringList{"Mês de Recebimento;Total R$", "DEZEMBRO/2023;1500,00",
                           "JANEIRO/2024;250,50", "Total de Itens Listados => 2;1750,50"};

        // Rows are grouped by payoff date. On 11 March, Valor 200, TotalPg 205 and Diferença 5 are
        // summed, but DifJurosorig is left blank in sub-totals. A null Mdias prints as an empty
        // cell, and the title line ends with an empty last cell.
        QTest::newRow("interest: late, on time, early")
            << "TRptReceberPgJuros"
            << QStringList{"Nome",         "CodigoNota", "DataEmissao",   "DataVenc",
                           "DataQuitacao", "Valor",      "valorcomjuros", "Mdias",
                           "TotalPg",      "Diferenca",  "DifJurosorig"}
            << QVariantList{QVariantList{"ANA SOUZA", "100", QDate(2025, 1, 1), QDate(2025, 3, 1),
                                         QDate(2025, 3, 11), 100.0, 105.0, 10.0, 105.0, 5.0, 0.0},
                            QVariantList{"BRUNO LIMA", "101", QDate(2025, 1, 1), QDate(2025, 3, 11),
                                         QDate(2025, 3, 11), 100.0, 0.0, none, 100.0, 0.0, 0.0},
                            QVariantList{"CARLA DIAS", "102", QDate(2025, 1, 1), QDate(2025, 3, 14),
                                         QDate(2025, 3, 12), 100.0, 0.0, none, 100.0, 0.0, -1.0}}
            << QStringList{
                   "Nome do Cliente;Nº Nota;Dt.Emissão;Vencimento;Vl.Original;Valor "
                   "C/Juros;D.Atraso;Total Pgto.;Diferença;",
                   "Data de Quitação => 11/03/2025;;;;;;;;;",
                   "ANA SOUZA;100;01/01/2025;01/03/2025;100,00;105,00;10;105,00;5,00;0,00",
                   "BRUNO LIMA;101;01/01/2025;11/03/2025;100,00;0,00;;100,00;0,00;0,00",
                   ";;;Sub-Total R$ =>;200,00;;;205,00;5,00;",
                   "Data de Quitação => 12/03/2025;;;;;;;;;",
                   "CARLA DIAS;102;01/01/2025;14/03/2025;100,00;0,00;;100,00;0,00;-1,00",
                   ";;;Sub-Total R$ =>;100,00;;;100,00;0,00;",
                   "Quant.Listado Vales =>;3;;Valor Total =>;300,00;;;305,00;5,00;"};

        // Grouped by Grupo. DINHEIRO sums 101 + 5.50 = 106.50, and the overall total is 50 +
        // 106.50 = 156.50. TipoRecebimento is not printed.
        QTest::newRow("payment kinds: a total per kind and overall")
            << "TRptPorTipoPagamento"
            << QStringList{"Grupo",        "CodigoCliente",   "Nome",   "CodigoNota", "Controles",
                           "DataQuitacao", "TipoRecebimento", "TotalPg"}
            << QVariantList{QVariantList{"CARTAO CREDITO", 7, "BRUNO LIMA", "111", "111/1",
                                         QDate(2025, 3, 12), "CARTÃO CREDITO", 50.0},
                            QVariantList{"DINHEIRO", 12, "ANA SOUZA", "107", "107/1",
                                         QDate(2025, 3, 5), "Dinheiro", 101.0},
                            QVariantList{"DINHEIRO", 22, "BIA", "122", "122/1", QDate(2025, 3, 6),
                                         "Dpc", 5.5}}
            << QStringList{"Nome do Cliente;Nº Nota;Nº Contr.;Dt.Quitação;Total Pgto.",
                           "Tipo de Pagamento => CARTAO CREDITO;;;;",
                           "BRUNO LIMA;111;111/1;12/03/2025;50,00",
                           ";;;Total do Tipo R$;50,00",
                           "Tipo de Pagamento => DINHEIRO;;;;",
                           "ANA SOUZA;107;107/1;05/03/2025;101,00",
                           "BIA;122;122/1;06/03/2025;5,50",
                           ";;;Total do Tipo R$;106,50",
                           ";;;Total Geral R$;156,50"};

        // Each bucket is summed down its column (e.g. 0 + 20 for 1 to 30 days), and the last cell
        // is 150.50 + 1020 = 1170.50.
        QTest::newRow("aging: a sum per bucket and overall")
            << "TRptResumoVencimento" << QStringList{"CodigoCliente", "Nome",   "AVencer", "Dias30",
                                                     "Dias60",        "Dias90", "Mais90",  "Total"}
            << QVariantList{QVariantList{12, "ANA SOUZA", 100.0, 0.0, 50.5, 0.0, 0.0, 150.5},
                            QVariantList{7, "BRUNO LIMA", 0.0, 20.0, 0.0, 0.0, 1000.0, 1020.0}}
            << QStringList{
                   "Código;Cliente;A vencer;1 a 30 dias;31 a 60 dias;61 a 90 dias;Mais "
                   "de 90 dias;Total R$",
                   "12;ANA SOUZA;100,00;0,00;50,50;0,00;0,00;150,50",
                   "7;BRUNO LIMA;0,00;20,00;0,00;0,00;1000,00;1020,00",
                   ";Total R$ =>;100,00;20,00;50,50;0,00;1000,00;1170,50"};
    }
    void computedForms() {
        QFETCH(QString, name);
        QFETCH(QStringList, columns);
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, body);
        // All computing forms run with setting A over March; the rows handed in replace any query.
        const QStringList lines = csv(name, "A", kMar1, kMar31, {}, {}, rowsOf(columns, rows));
        QVERIFY(lines.size() > 2);
        QVERIFY2(lines[0].startsWith("LOJA TESTE"), qPrintable(lines[0]));
        if (lines.mid(2) != body) qWarning().noquote() << lines.join(u'\n');
        QCOMPARE(lines.mid(2), body);
        // The width check uses the expected title line, which is also lines[2] when the body
        // matches.
        for (const QString &l : lines) QCOMPARE(l.count(';'), body[0].count(';'));
    }

    // One bar per month, its height proportional to the month's sum, each
    // in its own colour, its value above it and month and year under it.
    void chartBars() {
        // The period spans two calendar years, so the title shows both dates.
        ReportRequest req =
            request("TRptResumoQuitadoAnual", QDate(2023, 12, 15), QDate(2024, 1, 15), "N");
        req.rows = rowsOf({"id", "mes01", "descricao"}, {QVariantList{1, 1500.0, "DEZEMBRO/2023"},
                                                         QVariantList{2, 250.5, "JANEIRO/2024"}});
        const auto pages = ReportForm(*conn, req).pages();
        QCOMPARE(pages.size(), size_t(1));
        std::vector<const rpt::PrintedItem *> bars;
        QStringList labels;
        for (const rpt::PrintedBand &b : pages[0].bands)
            for (const rpt::PrintedItem &it : b.items) {
                // A filled rectangle is counted as a bar; text items flagged as drawing are the
                // chart's labels.
                if (it.kind == rpt::PrintedItem::Rect && it.fill) bars.push_back(&it);
                if (it.kind == rpt::PrintedItem::Text && it.drawing) labels << it.text;
            }
        QCOMPARE(bars.size(), size_t(2));
        QVERIFY(bars[0]->fill != bars[1]->fill);
        QVERIFY(bars[0]->mm.left() < bars[1]->mm.left());
        // The bar heights keep the ratio of the sums: 1500 / 250.5 ≈ 5.988, which becomes 5988
        // after scaling by 1000 and rounding.
        QCOMPARE(qRound(bars[0]->mm.height() / bars[1]->mm.height() * 1000), 5988);  // 1500/250.5
        QCOMPARE(bars[0]->mm.bottom(), bars[1]->mm.bottom());
        // Each bar's value label carries a thousands separator. Its caption "DEZEMBRO/2023" is
        // split into month and year at the slash.
        QCOMPARE(labels,
                 (QStringList{"1.500,00", "DEZEMBRO", "2023", "250,50", "JANEIRO", "2024"}));
        QCOMPARE(ReportForm(*conn, req).titleText(),
                 "Relatório de Movimentação Anual no Período: 15/12/2023 à 15/01/2024");
    }

    // 1 March 2024 to 1 March 2025 spans more than twelve months. The export must throw before
    // writing, so no file is left behind.
    void annualColumnsRefuseMoreThanTwelveMonths() {
        ReportRequest req =
            request("TRptMovimentacaoAnualColunas", QDate(2024, 3, 1), QDate(2025, 3, 1), "A");
        const QString path = dir.filePath("colunas.csv");
        try {
            exportReport(*conn, req, rpt::Format::Csv, path);
            QFAIL("a period of more than twelve months was accepted");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), "O período não pode passar de 12 meses.");
        }
        QVERIFY(!QFile::exists(path));
    }

    // The callback gets the running page count after each page, starting at 1. Returning false
    // stops the layout with Cancelled.
    void previewProgressAndCancel() {
        ReportRequest req = request("TRptVersoAtraso", kMar1, kMar31, "A");
        QList<int> heard;
        const auto all = ReportForm(*conn, req).pages([&](int n) {
            heard << n;
            return true;
        });
        QCOMPARE(heard.size(), int(all.size()));
        QCOMPARE(heard.last(), int(all.size()));
        // At least three pages are needed so that stopping at page 2 really interrupts the layout.
        QVERIFY(all.size() > 2);
        heard.clear();
        // n < 2 is false at n = 2, so the layout is cancelled after hearing pages 1 and 2.
        QVERIFY_THROWS_EXCEPTION(Cancelled, ReportForm(*conn, req).pages([&](int n) {
            heard << n;
            return n < 2;
        }));
        QCOMPARE(heard, (QList<int>{1, 2}));
    }

    // Exporting the preview's pages through exportPages must give the same CSV lines as
    // exportReport on the same request.
    void previewPagesMatchTheExport() {
        ReportRequest req = request("TRptValesAberto", kMar1, kMar31, "A");
        req.now = kNow;
        ReportForm form(*conn, req);
        const QString path = dir.filePath("preview.csv");
        rpt::exportPages(rpt::Format::Csv, path, form.layout(), form.pages());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
        // Drops the empty piece after the final CRLF, as csv() does.
        lines.removeLast();
        QCOMPARE(lines, csv("TRptValesAberto", "A"));
    }

    // Pages laid out on the preview's thread and session are the pages laid
    // out whole, byte for byte: the lookups the forms read beforehand (the
    // letters' clients, the company) reach the thread.
    void pagesLaidOutOnAThread_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("setting");
        QTest::newRow("listing by client") << "TRptCobrancaGeral"
                                           << "A";
        QTest::newRow("letters, front") << "TRptAtraso"
                                        << "N";
        QTest::newRow("letters, back") << "TRptVersoAtraso"
                                       << "A";
        QTest::newRow("settled cards") << "TRptCartaoQuitado01"
                                       << "N";
        QTest::newRow("open cheques") << "TRptCheque"
                                      << "A";
    }
    // The pages are first laid out whole on this thread as the reference. Then a PageProducer with
    // its own form lays them out again and hands them back packed.
    void pagesLaidOutOnAThread() {
        QFETCH(QString, report);
        QFETCH(QString, setting);
        ReportRequest req = request(report, kMar1, kMar31, setting);
        req.now = kNow;
        ReportForm whole(*conn, req);
        QVERIFY(whole.streamsRows());
        const std::vector<rpt::Page> expected = whole.pages();
        PageProducer producer(std::make_unique<ReportForm>(*conn, req), *conn);
        producer.start();
        // Polls until the producer finishes or 20 seconds pass; stop() is called afterwards in
        // both cases.
        QTRY_VERIFY_WITH_TIMEOUT(producer.isFinished(), 20000);
        producer.stop();
        QVERIFY(!producer.error());
        const std::vector<QByteArray> got = producer.takePages();
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            QVERIFY2(got[i] == rpt::packPage(expected[i]), qPrintable(QString::number(i)));
        QCOMPARE(producer.form().rowsPrinted(), whole.rowsPrinted());
    }

    void pdfHoldsTheLines() {
        // Needs the pdftotext tool to read the text back; the slot is skipped without it.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext missing");
        ReportRequest req = request("TRptCartaoQuitado01", kMar1, kMar31, "N");
        req.now = kNow;
        const QString path = dir.filePath("cartao.pdf");
        QVERIFY(exportReport(*conn, req, rpt::Format::Pdf, path));
        QProcess p;
        // -layout keeps the columns in place on each line, and "-" sends the text to standard
        // output.
        p.start("pdftotext", {"-layout", path, "-"});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *e :
             {"LOJA TESTE", "Data: 01/04/2025", "Página: 1", "Data de Quitação =>", "12/03/2025",
              "CARTÃO DEBITO", "96,50", "146,50",
              "Relatório de Vendas Com Cartão de Crédito ou e Debito já Quitado no Período: "
              "01/03/2025 à 31/03/2025"})
            QVERIFY2(text.contains(QString::fromUtf8(e)), qPrintable(e + ("\n" + text.left(500))));
        // The three cells must appear in this order on one line, separated only by whitespace,
        // which shows the row is not broken apart.
        QVERIFY(QRegularExpression("ANA SOUZA\\s+CIELO\\s+110/1").match(text).hasMatch());
    }

    void unknownReportIsAnError() {
        ReportRequest req = request("TRptNaoExiste", kMar1, kMar31, "N");
        // An unknown report name fails in the ReportForm constructor itself, before any layout.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ReportForm(*conn, req));
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstReportForms)
#include "tst_report_forms.moc"
