// PIX codes on paper: the carnê and the collection letters rendered to PDF,
// every QR code read back (pdftoppm + zbarimg) and its fields compared with
// the installments, the "copia e cola" text read back with pdftotext.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/pix.h"
#include "core/settings.h"
#include "reports/carne.h"
#include "reports/frame.h"
#include "tests/support/qrscan.h"
#include "tests/support/testdb.h"

using namespace reports;

namespace {

// The phone key set before every test. checkCode expects it unchanged in field 26.01, since
// checkKey keeps phones as typed.
const QString kKey = QStringLiteral("+5537999887766");

// Note 500 of ANA (21): a settled installment, its "DPC" remainder, a
// discount, one million, a zero, a cancelled and a replaced one. Note 600
// is settled whole; note 601 is cancelled.
void fixture(crtest::TestDb &db) {
    // The store row whose name and city appear in every code as "LOJA CONCEICAO LTDA" and
    // "ITAUNA", folded and upper-cased.
    db.exec("INSERT INTO configuracao (Nome, Cidade) VALUES ('Loja Conceição Ltda','Itaúna')");
    // Pago 'S' is settled, 'F' is replaced and NFCancelada 'S' is cancelled; "DPC / 1" is the
    // remainder. Row 502 owes 150 - 10.50 = 139.50; row 503, with a NULL discount, owes
    // 1000000.00; row 504 owes 20 - 20 = 0.
    db.exec(
        "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, "
        "DataVenc, DataQuitacao, Valor, Desconto, Pago, NFCancelada, Condicao, CodigoParcela, "
        "Aplicacao) VALUES "
        "(501,'500','500',21,'ANA SOUZA','2026-01-05','2026-02-05','2026-02-05',150,0,'S','N',"
        "'1/4',1,'CREDIARIO'),"
        "(502,'500','500',21,'ANA SOUZA','2026-01-05','2026-03-05',NULL,150,10.5,'N','N','2/4',1,"
        "'CREDIARIO'),"
        "(503,'500','500',21,'ANA SOUZA','2026-01-05','2026-04-05',NULL,1000000,NULL,'N','N',"
        "'3/4',1,'CREDIARIO'),"
        "(504,'500','500',21,'ANA SOUZA','2026-01-05','2026-05-05',NULL,20,20,'N','N','4/4',1,"
        "'CREDIARIO'),"
        "(505,'500','500',21,'ANA SOUZA','2026-01-05','2026-06-05',NULL,80,0,'N','S','5/5',1,"
        "'CREDIARIO'),"
        "(506,'500','500',21,'ANA SOUZA','2026-01-05','2026-03-20',NULL,70,0,'F','N','5/5',1,"
        "'CREDIARIO'),"
        "(507,'500','500',21,'ANA SOUZA','2026-01-05','2026-02-05',NULL,45.25,0,'N','N',"
        "'DPC / 1',1,'CREDIARIO'),"
        "(601,'600','600',22,'BRUNO LIMA','2026-01-05','2026-02-05','2026-02-06',90,0,'S','N',"
        "'1/1',1,'CREDIARIO'),"
        "(611,'601','601',22,'BRUNO LIMA','2026-01-05','2026-02-05',NULL,90,0,'N','S','1/1',1,"
        "'CREDIARIO')");
    // Letters of July 2026: CARLOS (31) owes two installments; one was
    // refinanced, one cancelled, one is zero. DORA (32) owes one million.
    db.exec(
        "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, "
        "DataVenc, Valor, Desconto, Pago, NFCancelada, Condicao, CodigoParcela, Aplicacao) VALUES "
        "(701,'700','700',31,'CARLOS REIS','2026-06-01','2026-07-05',200,0,'N','N','1/5',1,"
        "'CREDIARIO'),"
        "(702,'700','700',31,'CARLOS REIS','2026-06-01','2026-07-10',100,5,'N','N','2/5',1,"
        "'CREDIARIO'),"
        "(703,'700','700',31,'CARLOS REIS','2026-06-01','2026-07-12',50,0,'F','N','3/5',1,"
        "'CREDIARIO'),"
        "(704,'700','700',31,'CARLOS REIS','2026-06-01','2026-07-13',80,0,'N','S','4/5',1,"
        "'CREDIARIO'),"
        "(705,'700','700',31,'CARLOS REIS','2026-06-01','2026-07-14',0,0,'N','N','5/5',1,"
        "'CREDIARIO'),"
        "(711,'710','710',32,'DORA MELO','2026-06-01','2026-07-01',1000000,0,'N','N','1/1',1,"
        "'CREDIARIO')");
}

// The collection letters for July 2026, with "now" fixed at 15/07/2026. The interest days and the
// txid "CL" + client + yyyyMMdd then stay the same on every run: client 31 gives CL3120260715.
ReportRequest letters() {
    ReportRequest r;
    r.name = QStringLiteral("TRptAtraso");
    r.dataI = QDate(2026, 7, 1);
    r.dataF = QDate(2026, 7, 31);
    r.fiscalSetting = QStringLiteral("A");
    r.now = QDateTime(QDate(2026, 7, 15), QTime(9, 0));
    return r;
}

// Tag-length-value fields of a BR Code, the account (26) and additional
// data (62) templates opened as "26.01", "62.05".
QHash<QString, QString> fields(const QString &payload) {
    // The text is read as repeating groups of a two-character id, a two-digit length and the
    // value. Only the top-level 26 and 62 are opened again, so "62100506CR4711" yields "62" =
    // "0506CR4711" and "62.05" = "CR4711".
    QHash<QString, QString> out;
    // The lambda receives itself as a parameter so it can recurse, since a lambda cannot name
    // itself. A length that does not parse reads as 0, and the walk moves on 4 characters.
    auto parse = [&](const QString &text, const QString &prefix, auto &self) -> void {
        for (int i = 0; i + 4 <= text.size();) {
            const QString id = text.mid(i, 2);
            const int len = text.mid(i + 2, 2).toInt();
            const QString value = text.mid(i + 4, len);
            out.insert(prefix + id, value);
            if (prefix.isEmpty() && (id == "26" || id == "62")) self(value, id + ".", self);
            i += 4 + len;
        }
    };
    parse(payload, QString(), parse);
    return out;
}

// The fields a slip's code must carry, the CRC checked over the rest.
void checkCode(const QString &payload, const QString &txid, const QString &amount) {
    // Each expected field is compared in turn. A field that is missing reads as an empty string
    // and fails its compare.
    const QHash<QString, QString> f = fields(payload);
    QCOMPARE(f.value("00"), "01");
    QCOMPARE(f.value("26.00"), "br.gov.bcb.pix");
    QCOMPARE(f.value("26.01"), kKey);
    QCOMPARE(f.value("52"), "0000");
    QCOMPARE(f.value("53"), "986");
    QCOMPARE(f.value("54"), amount);
    QCOMPARE(f.value("58"), "BR");
    QCOMPARE(f.value("59"), "LOJA CONCEICAO LTDA");
    QCOMPARE(f.value("60"), "ITAUNA");
    QCOMPARE(f.value("62.05"), txid);
    // Field 63 must be the last one, written as "6304" plus its four characters.
    QVERIFY(payload.endsWith("6304" + f.value("63")));
    // The CRC is recomputed over the whole payload except its last four characters, so the "6304"
    // header is part of it.
    QCOMPARE(pix::crc16(payload.chopped(4).toUtf8()), f.value("63"));
}

// Removes all whitespace, so a long "copia e cola" string broken across lines in the PDF text
// still matches the scanned code.
QString squeezed(QString s) {
    s.remove(QRegularExpression("\\s"));
    return s;
}

}  // namespace

// The reports are rendered against a scratch database. Each QR code is read back page by page and
// its fields are compared, together with the text of the PDF.
class TstPixReports : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // The connection exportReport and counterPayload read through.
    std::unique_ptr<cr::Connection> conn;
    // Holds every PDF and the ini file; they go away when the test object is destroyed.
    QTemporaryDir dir;
    // Collects the texts the notice handler is given; init empties it before each test.
    QStringList said;

    // Any earlier file is removed first, so a failed export cannot pass by leaving a stale PDF in
    // place.
    QString carnePdf(const ReportRequest &req, const QString &name = "carne") {
        const QString path = dir.filePath(name + ".pdf");
        QFile::remove(path);
        exportReport(*conn, req, rpt::Format::Pdf, path);
        return path;
    }

private slots:
    void initTestCase() {
        // Without the external tools the whole class is skipped before any database is made.
        if (!crtest::haveQrTools()) QSKIP("pdftoppm, zbarimg or pdftotext missing");
        db = std::make_unique<crtest::TestDb>("pixreports");
        conn = db->connect();
        fixture(*db);
        pix::setNoticeHandler([this](const QString &t) { said << t; });
    }
    // Every test starts with the phone key set, a rate of 0.33% a day, notices forgotten and the
    // list of notices empty.
    void init() {
        cr::settings().pix = {};
        cr::settings().pix.chave = kKey;
        cr::settings().jurosDia = 0.33;
        pix::resetNotices();
        said.clear();
    }

    void carneOfANote() {
        const QString pdf = carnePdf(carneForNote("500"));
        // scanQrCodes returns one list of decoded texts per PDF page.
        const QList<QStringList> codes = crtest::scanQrCodes(pdf);
        // Five slips, three a page; the settled and the zero slip get none.
        QCOMPARE(codes.size(), 2);
        // Three slips fit on the first page and two on the second. Only three of the five slips
        // carry a code.
        QCOMPARE(codes[0].size(), 2);
        QCOMPARE(codes[1].size(), 1);
        QHash<QString, QString> byTx;
        for (const QStringList &page : codes)
            for (const QString &c : page) byTx.insert(fields(c).value("62.05"), c);
        // Three distinct txids: no code is printed twice and none is missing.
        QCOMPARE(byTx.size(), 3);
        checkCode(byTx.value("CR507"), "CR507", "45.25");
        // 150,00 less the 10,50 discount makes 139.50.
        checkCode(byTx.value("CR502"), "CR502", "139.50");
        checkCode(byTx.value("CR503"), "CR503", "1000000.00");

        const QString text = crtest::pdfText(pdf);
        // Numbered among the note's installments that are not cancelled,
        // replaced or remainders: the remainder carries its installment's.
        QCOMPARE(text.count("Parcela: 1/4"), 4);  // stub and client's part, two slips
        QCOMPARE(text.count("Parcela: 2/4"), 2);
        QCOMPARE(text.count("Parcela: 3/4"), 2);
        QCOMPARE(text.count("Parcela: 4/4"), 2);
        QVERIFY(!text.contains("/5"));
        // Each amount appears twice per slip: once on the stub and once on the client's part.
        QCOMPARE(text.count("Valor R$ 1.000.000,00"), 2);
        QCOMPARE(text.count("Valor R$ 139,50"), 2);
        // Row 504: 20,00 less its 20,00 discount is zero, so its slip says "Sem valor a pagar" and
        // carries no code.
        QCOMPARE(text.count("Valor R$ 0,00"), 2);
        QCOMPARE(text.count("PAGO"), 2);
        QCOMPARE(text.count("Sem valor a pagar"), 2);
        // The rate line, "Transação" and "copia e cola" appear only on the three slips that carry
        // a code.
        QCOMPARE(text.count("Após o vencimento: juros de 0,33% ao dia"), 3);
        QCOMPARE(text.count("PIX copia e cola:"), 3);
        QCOMPARE(text.count("Transação: CR50"), 3);
        QVERIFY(text.contains("Vencimento: 05/03/2026"));
        QVERIFY(text.contains("Emissão: 05/01/2026"));
        const QString raw = squeezed(crtest::pdfText(pdf, true));
        // Each scanned code must also be present in the extracted text once the whitespace is
        // removed from both.
        for (const QString &code : byTx) QVERIFY2(raw.contains(squeezed(code)), qPrintable(code));
        // A valid key gives no notice.
        QVERIFY(said.isEmpty());
    }

    void carneOfListedRows() {
        // Only rows 502 and 507 are printed, so there is one page holding both codes.
        const QString pdf = carnePdf(carneForRows({502, 507}));
        const QList<QStringList> codes = crtest::scanQrCodes(pdf);
        QCOMPARE(codes.size(), 1);
        QStringList tx;
        for (const QString &c : codes[0]) tx << fields(c).value("62.05");
        tx.sort();
        QCOMPARE(tx, (QStringList{"CR502", "CR507"}));
        const QString text = crtest::pdfText(pdf);
        // The remainder 507 carries installment 1/4 and row 502 carries 2/4. The settled 501 is
        // not listed, so "PAGO" is absent.
        QCOMPARE(text.count("Parcela: 1/4"), 2);
        QCOMPARE(text.count("Parcela: 2/4"), 2);
        QVERIFY(!text.contains("PAGO"));
    }

    void carneWithoutKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("no key") << "" << QStringList();
        // An invalid key must give its notice once over both runs; an empty key gives none.
        QTest::newRow("invalid key, said once")
            << "123.456.789-00" << QStringList{pix::invalidKeyMessage()};
    }
    void carneWithoutKey() {
        QFETCH(QString, key);
        QFETCH(QStringList, notices);
        cr::settings().pix.chave = key;
        // Rate 0 removes the "Após o vencimento" line.
        cr::settings().jurosDia = 0;
        // Two exports in a row, so a notice given on every export would show up twice in said.
        for (int run = 0; run < 2; ++run) {
            const QString pdf = carnePdf(carneForNote("500"));
            const QList<QStringList> codes = crtest::scanQrCodes(pdf);
            QCOMPARE(codes.size(), 2);
            // Same two pages, but no codes on either.
            QVERIFY(codes[0].isEmpty() && codes[1].isEmpty());
            const QString text = crtest::pdfText(pdf);
            QVERIFY(!text.contains("copia e cola"));
            QVERIFY(!text.contains("Transação"));
            QVERIFY(!text.contains("Após o vencimento"));  // no rate
            QCOMPARE(text.count("Valor R$ 139,50"), 2);
        }
        QCOMPARE(said, notices);
    }

    // Notes that have no open installment: one settled whole, one cancelled, one that does not
    // exist.
    void carneOfNoOpenInstallment_data() {
        QTest::addColumn<QString>("nota");
        QTest::newRow("settled whole") << "600";
        QTest::newRow("cancelled") << "601";
        QTest::newRow("unknown") << "999";
    }
    void carneOfNoOpenInstallment() {
        QFETCH(QString, nota);
        const QString path = dir.filePath("none.pdf");
        // exportReport throws NotFound and leaves no file behind.
        QVERIFY_THROWS_EXCEPTION(NotFound,
                                 exportReport(*conn, carneForNote(nota), rpt::Format::Pdf, path));
        QVERIFY(!QFile::exists(path));
    }

    // Due on 15/07/2026 at 0,33% a day: 701 200,00 + 10 days 6,60 = 206,60;
    // 702 100,00 + 5 days 1,65 - 5,00 = 96,65; together 303,25. 703
    // (refinanced), 704 (cancelled) and 705 (zero) are listed, not owed.
    // DORA: 1.000.000,00 + 14 days 46.200,00 = 1.046.200,00.
    void lettersCarryTheAmountDueAndItsCode() {
        const QString pdf = dir.filePath("cartas.pdf");
        // One letter per client, each on its own page with one code.
        QVERIFY(exportReport(*conn, letters(), rpt::Format::Pdf, pdf));
        const QList<QStringList> codes = crtest::scanQrCodes(pdf);
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes[0].size(), 1);
        QCOMPARE(codes[1].size(), 1);
        // 206,60 + 96,65 = 303,25 is written "303.25" in field 54.
        checkCode(codes[0][0], "CL3120260715", "303.25");
        checkCode(codes[1][0], "CL3220260715", "1046200.00");
        const QString text = crtest::pdfText(pdf);
        QCOMPARE(text.count("Para pagamento em 15/07/2026 (com juros): R$ 303,25"), 1);
        QCOMPARE(text.count("Para pagamento em 15/07/2026 (com juros): R$ 1.046.200,00"), 1);
        QCOMPARE(text.count("Transação: CL3120260715"), 1);
        // The listed lines and their total stay as they were.
        QVERIFY(text.contains(QRegularExpression("\\b430,00\\b")));
        QVERIFY(text.contains(QRegularExpression("\\b1.000.000,00\\b")));
        // One signature line per letter.
        QCOMPARE(text.count("Dep. de Crédito e Cobrança"), 2);
        const QString raw = squeezed(crtest::pdfText(pdf, true));
        for (const QStringList &page : codes) QVERIFY(raw.contains(squeezed(page[0])));
    }

    void lettersWithoutKeyAsBefore() {
        // With the key cleared, the letters carry no amount due and no code. The listed total of
        // 430,00 stays, and an empty key gives no notice.
        cr::settings().pix.chave.clear();
        const QString pdf = dir.filePath("cartas-sem-chave.pdf");
        QVERIFY(exportReport(*conn, letters(), rpt::Format::Pdf, pdf));
        const QList<QStringList> codes = crtest::scanQrCodes(pdf);
        QCOMPARE(codes.size(), 2);
        QVERIFY(codes[0].isEmpty() && codes[1].isEmpty());
        const QString text = crtest::pdfText(pdf);
        QVERIFY(!text.contains("Para pagamento"));
        QVERIFY(!text.contains("copia e cola"));
        QVERIFY(text.contains(QRegularExpression("\\b430,00\\b")));
        QVERIFY(said.isEmpty());
    }

    void counterCode() {
        // The amount is given in reais, with row 502 giving txid CR502: 1234.5 becomes "1234.50".
        const auto p = counterPayload(*conn, 1234.5, 502);
        QVERIFY(p);
        checkCode(*p, "CR502", "1234.50");
        // 0 is refused. 10000000000 reais is 1000000000000 cents, one cent over the largest
        // amount.
        QVERIFY(!counterPayload(*conn, 0, 502));
        QVERIFY(!counterPayload(*conn, 10000000000.0, 502));
        cr::settings().pix.chave.clear();
        // Without a key no code is built, whatever the amount.
        QVERIFY(!counterPayload(*conn, 10, 502));
    }

    void headless_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("codes");
        // A codes value of -1 means no output file is expected.
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("carnê") << kKey << "500"
                               << "pdf" << 0 << 3 << "";
        QTest::newRow("invalid key: said, written")
            << "pix@Loja"
            << "500"
            << "pdf" << 0 << 0 << pix::invalidKeyMessage() + "\n";
        // CSV is refused with exit code 1; a note with no open installment exits with code 5.
        // Neither writes a file.
        QTest::newRow("csv refused")
            << kKey << "500"
            << "csv" << 1 << -1 << "O relatório TRptCarne só é gerado em PDF.\n";
        QTest::newRow("no open installment")
            << kKey << "600"
            << "pdf" << 5 << -1 << "A nota 600 não tem parcela em aberto.\n";
    }
    void headless() {
        QFETCH(QString, key);
        QFETCH(QString, nota);
        QFETCH(QString, format);
        QFETCH(int, exitCode);
        QFETCH(int, codes);
        QFETCH(QString, stderrText);
        // The program reads the connection and the PIX key from this ini, passed with --ini.
        const QString ini = dir.filePath("Admin.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\n[PIX]\nCHAVE=%3\n")
                    .arg(db->port())
                    .arg(db->name(), key)
                    .toUtf8());
        f.close();
        const QString out = dir.filePath("headless." + format);
        QFile::remove(out);
        QProcess p;
        p.start(CR_HEADLESS_EXE,
                {"--relatorio", "TRptCarne", "--nota", nota, "--ini", ini, "--saida", out});
        // Waits up to 120 s for the program to end.
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), stderrText);
        // The output file exists exactly when codes is 0 or more.
        QCOMPARE(QFile::exists(out), codes >= 0);
        if (codes < 0) return;
        int found = 0;
        for (const QStringList &page : crtest::scanQrCodes(out)) found += int(page.size());
        QCOMPARE(found, codes);
    }
};

QTEST_MAIN(TstPixReports)
#include "tst_pix_reports.moc"
