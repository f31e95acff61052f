// The report menu, the preview and the command-line export, driven the way
// the operator and a scheduled job use them.
#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/settings.h"
#include "data/tdm.h"
#include "reports/frame.h"
#include "reports/headless.h"
#include "reports/ui/reportmenu.h"
#include "reports/ui/reportpreview.h"
#include "tests/support/modal.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"
#include "widgets/tfrmgeral.h"

using namespace reports;

namespace {

// Runs the external pdftotext tool with -layout so columns keep their places, and "-" sends the
// text to standard output. It waits at most 30 s. If the tool is missing or fails, the result is
// empty, so every contains() check on it fails rather than passing.
QString pdfText(const QString &path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The menu as text: items, "-" for separators, submenus indented.
QStringList tree(const QMenu *menu, const QString &indent = {}) {
    // Recurses into submenus with two more spaces of indent per level. A disabled item gets "
    // [off]" appended, so an expected list without that suffix also asserts that every item is
    // enabled.
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + "-";
        } else {
            out << indent + a->text() + (a->isEnabled() ? "" : " [off]");
            if (a->menu()) out << tree(a->menu(), indent + "  ");
        }
    }
    return out;
}

// Runs `f` on whatever modal window opens next, once, while `scope` lives:
// a local of the calling test declared after what `f` uses.
template <typename F>
void onNextModal(QObject *scope, F f, int tries = 200) {
    // The scope object is the timer's context, so Qt drops a pending check once scope is
    // destroyed. Each check waits 20 ms. When no modal is open yet, it re-arms with one try fewer,
    // so the default 200 retries cover roughly 4 s. When the tries run out, nothing happens and
    // `f` never runs. It is armed before the blocking call, because that call's modal loop keeps
    // the test from reaching the next line.
    QTimer::singleShot(20, scope, [scope, f, tries]() mutable {
        if (QWidget *w = QApplication::activeModalWidget())
            f(w);
        else if (tries > 0)
            onNextModal(scope, f, tries - 1);
    });
}

}  // namespace

// The slots share one test database, one direct connection, the data module and the period dialog.
// They are built in initTestCase and torn down in cleanupTestCase, and every file any test writes
// goes into `dir`.
class TstReportGui : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Direct connection to the test database, used by previews that must not be held back by a
    // relay.
    std::unique_ptr<cr::Connection> conn;
    // The data module; cleanupTestCase clears the global pointer with setDM(nullptr) before this
    // is destroyed.
    std::unique_ptr<cr::TDM> dm;
    // The shared period dialog; menuItemRunsThroughThePeriodDialog reads its chosen start date
    // back after the menu item ran.
    std::unique_ptr<cr::TfrmGeral> geral;
    // Holds printed PDFs, CSV exports, headless outputs and generated INI files, and is removed
    // with the test object.
    QTemporaryDir dir;

    // Fixes the period to the whole of March 2025, where the 120 seeded installments and the MARIA
    // row fall. The fiscal setting defaults to "A", which keeps the refinanced row.
    ReportRequest request(const QString &name, const QString &setting = "A") {
        ReportRequest r;
        r.name = name;
        r.dataI = QDate(2025, 3, 1);
        r.dataF = QDate(2025, 3, 31);
        r.fiscalSetting = setting;
        return r;
    }

    // 3,000 open installments of 1,25 due in January 2030: many pages.
    ReportRequest longListing() {
        // Reuses the open-installments report but moves the period to January 2030, so only the
        // 3,000 bulk rows match: 3,000 × 1,25 = 3.750,00.
        ReportRequest r = request("TRptValesAberto");
        r.dataI = QDate(2030, 1, 1);
        r.dataF = QDate(2030, 1, 31);
        return r;
    }

    // Reads the whole file as UTF-8. An unopenable file yields an empty string, which then fails
    // the comparison that uses it.
    QString fileText(const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    // The file name carries both the filter and the port, so a call for the unreachable port 1 and
    // one for the real port, or "A" and "N", never overwrite each other's INI.
    QString ini(int port, const QString &filtro = "A") {
        const QString path = dir.filePath("Admin_" + filtro + QString::number(port) + ".ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\nFILTRORELATORIOFISCAL=%3\n")
                    .arg(port)
                    .arg(db->name(), filtro)
                    .toUtf8());
        return path;
    }

    // A connection through `relay`, whose new links (the preview's own
    // session) get the first pages' rows and then wait for releaseHeld().
    std::unique_ptr<cr::Connection> stalledAfterFirstPages(crtest::TcpProxy &relay) {
        // Starts from the test database's own options and only swaps the port, so the connection
        // reaches the same server through the relay.
        cr::ConnectionOptions o = db->options(db->name());
        o.port = relay.port();
        auto c = cr::makeConnection(o, QStringLiteral("viaRelay"));
        // The connection is opened before the hold is armed, so its own link is not held; only
        // links made afterwards stop.
        c->open();
        // Links made from now on pass 48 * 1024 = 49,152 bytes and then stall until releaseHeld().
        relay.holdNewLinksAfter(48 * 1024);
        return c;
    }

private slots:
    void initTestCase() {
        // The database name "reportgui" keeps this suite's data apart from other suites using
        // crtest::TestDb.
        db = std::make_unique<crtest::TestDb>("reportgui");
        conn = db->connect();
        // The store name is what the headless text and CSV outputs are expected to start with.
        db->exec("INSERT INTO configuracao (Nome) VALUES ('LOJA TESTE')");
        // Builds one multi-row VALUES list. Row 1 gets no leading comma and each later row gets
        // one. Client is i % 3 + 1, one of 1..3. The due day is i % 28 + 1 padded to two digits: i
        // = 27 gives 28, and i = 28 gives 01. Pago is 'F' only for i = 7, the refinanced row.
        QString values;
        // 120 open installments of three clients due in March, one refinanced.
        for (int i = 1; i <= 120; ++i)
            values += QStringLiteral(
                          "%1(%2,'%3','%3/1',%4,'CLIENTE %4','2025-01-01','2025-03-%5',10,'N',%6,1,"
                          "'CREDIARIO','CREDIARIO 3X')")
                          .arg(i == 1 ? "" : ",")
                          .arg(i)
                          .arg(1000 + i)
                          .arg(i % 3 + 1)
                          .arg(i % 28 + 1, 2, 10, QChar('0'))
                          .arg(i == 7 ? "'F'" : "'N'");
        // Each of the 120 rows has Valor 10, so the "A" total is 1.200,00, and "N" drops row 7 for
        // 1.190,00.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, "
            "DataVenc, Valor, NFCancelada, Pago, CodigoParcela, Aplicacao, DescParcela) VALUES " +
            values);
        // A paid installment with Controles '77/1' and TotalPg 25.5, which
        // receiptReprintByControles reprints as "25,50".
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, DataVenc, "
            "Valor, "
            "TotalPg, tipopagamento, usuario, CodigoParcela) VALUES "
            "(500,'77','77/1',5,'MARIA','2025-03-10',25,25.5,'DINHEIRO','ADMIN',1)");
        // Uses the seq_1_to_3000 sequence table to add 3,000 rows of 1.25. Clients are seq % 50
        // and due days are spread over January 2030 by seq % 31. Control numbers start at 10001
        // and stay clear of the other rows.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, DataVenc, Valor, NFCancelada, Pago, CodigoParcela, Aplicacao, "
            "DescParcela) SELECT 10000 + seq, 20000 + seq, CONCAT(20000 + seq, '/1'), seq % 50, "
            "CONCAT('CLIENTE LONGO ', seq % 50), '2029-12-01', '2030-01-01' + INTERVAL seq % 31 "
            "DAY, 1.25, 'N', 'N', 1, 'CREDIARIO', 'CREDIARIO 1X' FROM seq_1_to_3000");
        // The data module starts only after all rows exist.
        dm = db->startDataModule();
        geral = std::make_unique<cr::TfrmGeral>();
    }
    void cleanupTestCase() {
        // Teardown runs in reverse order of setup: the dialog first, then the global module
        // pointer is cleared before the module itself is destroyed.
        geral.reset();
        cr::setDM(nullptr);
        dm.reset();
    }

    void menuTree() {
        QMenu menu;
        QWidget owner;
        // `owner` parents whatever the menu's actions create. Both are locals, so each test gets a
        // fresh menu.
        buildReportMenu(&menu, &owner);
        const QStringList expected{
            "Tipo de Venda Crediário",
            "  -",
            "  Em Aberto por Data de Vencimento no Periodo",
            "  Em Aberto Geral  por Cliente no Periodo",
            "  Em Aberto por Cliente Individual  no Periodo",
            "  -",
            "  Quitado Geral por Data de Quitação no Periodo",
            "  Geral por Data de Quitação com Juros no Periodo",
            "  -",
            "  Por Data Quitação Sintético no Periodo",
            "  Movimentação Anual Sintético no Periodo ",
            "  -",
            "  Grafico Mensal de Recebimentos no Perido",
            "Tipo de Venda Cartão",
            "  Vendas C/Cartão P/Emissão no Período",
            "  Vendas C/Cartão P/Vencimento em Aberto no Período",
            "  Desconto do Cartão - Valor Liquido no Periodo Por Data Quitação Por Tipo de Venda",
            "  Por Tipo de Pagamento no Periodo",
            "Comunicação",
            "  Comunicação em Atraso - Frente",
            "  Comunicação em Atraso - Verso",
            "Tipo de Venda Cheque",
            "  Cheque em Aberto no Período",
            "  Cheque Quitado no Período",
            "Tipo de Venda",
            "  A Prazo",
            "  A Vista",
            "Resumo",
            "  No Periodo",
            "-",
            "Geral em Aberto por Data de Emissão no Periodo",
            "-",
            "Resumo Contas a Receber Por data de Vencimento no Periodo"};
        // Compared whole, so order, separators, nesting, the texts' exact spacing and the enabled
        // state all count.
        QCOMPARE(tree(&menu), expected);
        // Every report has its item: its own, or the window that computes it
        // (receipts are printed from their windows).
        const QHash<QString, QString> byItem{
            {"TRptResumoNovo", "actTFrmResumo"},
            {"TRptReceberSintetico", "actTFrmResumoRecebimentos"},
            {"TRptMovimentacaoAnual", "actTFrmMovimentacaoAnual"},
            {"TRptMovimentacaoAnualColunas", "actTFrmMovimentacaoAnual"},
            {"TRptResumoQuitadoAnual", "actTFrmResumoquitado"},
            {"TRptReceberPgJuros", "actTFrmLiberacaoRelatorio"},
            {"TRptReceberIndvidualCliente1", "actTOpReceberIndvidualCliente"},
            {"TRptPorTipoPagamento", "actPorTipoPagamento"},
            {"TRptResumoVencimento", "actResumoVencimento"}};
        // Reports flagged byNote (receipts) are skipped. Each other report must find an enabled
        // action: its mapped window's action in byItem, or "act" plus its own name by default.
        for (const QString &name : reportNames())
            if (!findReport(name)->byNote) {
                const auto *a = menu.findChild<QAction *>(byItem.value(name, "act" + name));
                QVERIFY2(a && a->isEnabled(), qPrintable(name));
            }
    }

    // A computing report's preparing that takes long shows its progress;
    // cancelling it shows no preview.
    void longPreviewShowsProgressAndCancels() {
        // It catches the Show event of any progress dialog in the application, records its label
        // and cancels at once. It returns false so the dialog still handles the event normally.
        struct Canceller : QObject {
            QString label;
            bool eventFilter(QObject *o, QEvent *e) override {
                if (auto *pd = qobject_cast<QProgressDialog *>(o);
                    pd && e->type() == QEvent::Show) {
                    label = pd->labelText();
                    pd->cancel();
                }
                return false;
            }
        } canceller;
        // Closes any preview that opens, so a wrongly shown preview cannot block the test; `seen`
        // then records that it appeared.
        crtest::ModalDriver<ReportPreview> closer([](ReportPreview *w) { w->close(); });
        qApp->installEventFilter(&canceller);
        // A delay of 0 makes the progress dialog show at once. The delay is set back to 1000
        // before the first assertion, so a failing check cannot leave 0 for later tests.
        setProgressDelay(0);
        const bool shown = previewReport(nullptr, *conn, request("TRptResumoVencimento"));
        setProgressDelay(1000);
        qApp->removeEventFilter(&canceller);
        QVERIFY2(canceller.label.startsWith("Preparando o relatório: "),
                 qPrintable(canceller.label));
        QVERIFY(!shown);
        QVERIFY(!closer.seen);
    }

    void previewPagesZoomsPrintsAndExports() {
        QString title;
        int pages = 0, last = -1;
        const QString printed = dir.filePath("printed.pdf");
        const QString csvPath = dir.filePath("preview.csv");
        QObject scope;
        // The callback runs inside previewReport's modal loop. It waits up to 20 s for every page,
        // then drives the controls and finally accepts, which lets previewReport return true.
        onNextModal(&scope, [&](QWidget *w) {
            auto *p = qobject_cast<ReportPreview *>(w);
            if (!p) return;
            if (!QTest::qWaitFor([p] { return p->isComplete(); }, 20000)) return;
            pages = p->pageCount();
            title = p->layout().texts.value(kTitle);
            p->findChild<QPushButton *>("btnLast")->click();
            // currentPage() counts from zero, so pressing "last" must give pages − 1.
            last = p->currentPage();
            p->setZoom(2.0);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            // The PDF is printed at zoom 2.0, which shows that the zoom does not change what is
            // printed.
            p->printTo(&printer);
            p->exportTo(rpt::Format::Csv, csvPath);
            p->accept();
        });
        QVERIFY(previewReport(nullptr, *conn, request("TRptValesAberto")));
        QVERIFY(pages >= 2);
        QCOMPARE(last, pages - 1);
        QCOMPARE(title,
                 "Relatório de Contas a Receber em Abertos no Período: 01/03/2025 à 31/03/2025");
        const QString text = pdfText(printed);
        QVERIFY(text.contains("Página : 1"));
        QVERIFY(text.contains(QStringLiteral("Página : %1").arg(pages)));
        QVERIFY(text.contains("Valor Total =>"));
        // The total is written with a thousands dot in the printed page but without it in the CSV
        // below.
        QVERIFY(text.contains("1.200,00"));  // 120 rows of 10,00 with "A"
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The CSV uses ";" as separator, a decimal comma with no thousands mark, and CRLF line
        // ends.
        QVERIFY(csv.readAll().contains(";Valor Total =>;1200,00\r\n"));
    }

    // The first pages show while the server still holds back the rest;
    // printing and the exports wait for the last page, which ends the same
    // report as one laid out whole.
    void listingShowsItsFirstPagesAtOnce() {
        crtest::TcpProxy relay(db->port());
        auto viaRelay = stalledAfterFirstPages(relay);
        const ReportRequest req = longListing();
        // openPreview, unlike previewReport, returns the window without running a modal loop, so
        // the test can poll it while pages arrive.
        const auto preview = openPreview(nullptr, *viaRelay, req);
        QVERIFY(preview);
        preview->show();
        auto *print = preview->findChild<QPushButton *>("btnPrint");
        auto *exp = preview->findChild<QToolButton *>("btnExport");
        auto *label = preview->findChild<QLabel *>("lblPage");
        QTRY_VERIFY_WITH_TIMEOUT(preview->pageCount() > 1, 20000);
        // With the relay holding the preview's session, more than one page is shown but the report
        // is not complete. Print and export stay disabled, and the label carries the
        // "(preparando...)" suffix.
        QVERIFY(!preview->isComplete());
        QVERIFY(!print->isEnabled());
        QVERIFY(!exp->isEnabled());
        QVERIFY2(
            label->text().startsWith("Página 1 de ") && label->text().endsWith("(preparando...)"),
            qPrintable(label->text()));
        // An export requested through the API before the last page is refused, and no file is
        // created.
        QVERIFY(!preview->exportTo(rpt::Format::Csv, dir.filePath("early.csv")));
        QVERIFY(!QFile::exists(dir.filePath("early.csv")));

        relay.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(preview->isComplete(), 30000);
        QVERIFY(print->isEnabled());
        QVERIFY(exp->isEnabled());
        // Once the report is complete, no producer thread is left running.
        QCOMPARE(PageProducer::running(), 0);

        // Laid out in one pass over the direct connection, as a reference for the page count and
        // the exported content.
        ReportForm whole(*conn, req);
        const rpt::PageStore pages = whole.store();
        QCOMPARE(preview->pageCount(), pages.size());
        QCOMPARE(label->text(), QStringLiteral("Página 1 de %1").arg(pages.size()));
        const QString shown = dir.filePath("shown.csv"), laidOut = dir.filePath("whole.csv");
        QVERIFY(preview->exportTo(rpt::Format::Csv, shown));
        rpt::exportStore(rpt::Format::Csv, laidOut, whole.layout(), pages);
        const QString csv = fileText(shown);
        QVERIFY(csv.contains(";Valor Total =>;3750,00\r\n"));  // 3.000 x 1,25
        // Byte-for-byte equal CSVs show that pages arriving in stages end in the same report. The
        // total 3750,00 matches 3,000 × 1,25.
        QCOMPARE(csv, fileText(laidOut));
        const QString pdf = dir.filePath("shown.pdf");
        QVERIFY(preview->exportTo(rpt::Format::Pdf, pdf));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Página : %1").arg(pages.size())));
    }

    // Closing while pages are still coming ends the thread and the server
    // session that feeds it.
    void closingThePreviewStopsPreparing() {
        crtest::TcpProxy relay(db->port());
        auto viaRelay = stalledAfterFirstPages(relay);
        const auto preview = openPreview(nullptr, *viaRelay, longListing());
        QVERIFY(preview);
        preview->show();
        QTRY_VERIFY_WITH_TIMEOUT(preview->pageCount() > 0, 20000);
        // The server's id for the producer's own session. It must be nonzero, because the process
        // list check below looks it up.
        const unsigned long session = preview->producer()->sessionId();
        QVERIFY(session != 0);
        QCOMPARE(PageProducer::running(), 1);
        preview->close();
        // Checked without waiting, so close() itself must stop the producer thread before it
        // returns.
        QCOMPARE(PageProducer::running(), 0);
        QVERIFY(!preview->isComplete());
        QVERIFY(!preview->isVisible());
        // The server may take a moment to drop the killed session, so the process list is polled
        // for up to 20 s until that id is gone.
        QTRY_COMPARE_WITH_TIMEOUT(
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE ID = %1")
                           .arg(session))
                .toInt(),
            0, 20000);
    }

    // A session lost while the pages come shows the standard error box and
    // closes the preview: half a report is never offered for printing.
    void lostPreparingSessionShowsTheErrorBox() {
        crtest::TcpProxy relay(db->port());
        auto viaRelay = stalledAfterFirstPages(relay);
        const auto preview = openPreview(nullptr, *viaRelay, longListing());
        QVERIFY(preview);
        preview->show();
        QTRY_VERIFY_WITH_TIMEOUT(preview->pageCount() > 0, 20000);
        QString message;
        // Polls every 20 ms for a message box, because it opens inside a nested loop the test does
        // not control. It records the box's text and accepts it.
        QTimer answer;
        connect(&answer, &QTimer::timeout, &answer, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                message = box->text();
                box->accept();
            }
        });
        answer.start(20);
        // Kills the preview's own session while the relay holds it, so the producer sees a lost
        // connection partway through the report.
        db->kill(preview->producer()->sessionId());
        QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 20000);
        QTRY_VERIFY(!preview->isVisible());
        QVERIFY(!preview->isComplete());
        QCOMPARE(PageProducer::running(), 0);
    }

    // On a 1366x768 screen the preview opens inside the available area, and
    // the page's whole width shows.
    void previewFitsTheScreen_data() {
        // Each row gives the report and the paper width in millimetres that its first page must
        // have.
        QTest::addColumn<QString>("report");
        QTest::addColumn<double>("paperWidth");
        QTest::newRow("landscape listing") << "TRptValesAberto" << 297.0;
        QTest::newRow("portrait listing") << "TRptVendaPrazo" << 215.9;
    }
    void previewFitsTheScreen() {
        QFETCH(QString, report);
        QFETCH(double, paperWidth);
        // Fails at once on any other primary screen, since the geometry checks below assume
        // 1366×768.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
        const auto preview = openPreview(nullptr, *conn, request(report));
        QVERIFY(preview);
        preview->show();
        QTRY_VERIFY_WITH_TIMEOUT(preview->isComplete(), 20000);
        const QRect avail = preview->screen()->availableGeometry();
        // QTRY_ is used because the window manager may place the frame after show(). On failure,
        // the message gives the frame's position and size.
        QTRY_VERIFY2(avail.contains(preview->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(preview->frameGeometry().x())
                                    .arg(preview->frameGeometry().y())
                                    .arg(preview->frameGeometry().width())
                                    .arg(preview->frameGeometry().height())));
        QCOMPARE(preview->page(0).sizeMm.width(), paperWidth);
        QVERIFY(preview->fitsWidth());
        auto *scroll = preview->findChild<QScrollArea *>();
        // Converts the page width at 96 dpi: 297 mm × 96 / 25.4 ≈ 1122.5 px and 215.9 mm gives 816
        // px. Times the zoom, this must fit the viewport.
        QTRY_VERIFY(preview->zoom() * paperWidth * 96 / 25.4 <= scroll->viewport()->width());
        // A maximum of 0 means there is no horizontal scrolling at all.
        QTRY_COMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // Keeps "fits the width" from being met by shrinking the page to a thumbnail.
        QVERIFY(preview->findChild<QLabel *>("pageView")->width() >
                scroll->viewport()->width() / 2);
    }

    void settingOutsideFNAShowsNothing() {
        bool opened = false;
        QObject scope;
        // Only 10 retries, about 220 ms, since nothing is expected. The 300 ms wait below lets
        // every pending check fire even if previewReport returned at once.
        onNextModal(
            &scope,
            [&](QWidget *w) {
                opened = true;
                w->close();
            },
            10);
        // Lowercase "n" is not one of F, N or A, so previewReport opens nothing and returns false.
        QVERIFY(!previewReport(nullptr, *conn, request("TRptValesAberto", "n")));
        QTest::qWait(300);
        QVERIFY(!opened);
    }

    void lostServerShowsTheErrorBoxAndNoPreview() {
        auto lost = db->connect();
        // The session is killed before use, so the report's first query meets a lost connection.
        db->kill(lost->threadId());
        QString message;
        bool preview = false;
        QObject scope;
        // A message box is recorded and accepted. Any other modal counts as a preview and is
        // closed, so the test cannot hang on it.
        onNextModal(&scope, [&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                message = box->text();
                box->accept();
            } else {
                preview = true;
                w->close();
            }
        });
        QVERIFY(!previewReport(nullptr, *lost, request("TRptValesAberto")));
        QVERIFY(!preview);
        QVERIFY(!message.isEmpty());
    }

    void menuItemCancelledRunsNothing() {
        QMenu menu;
        QWidget owner;
        buildReportMenu(&menu, &owner);
        int modals = 0;
        QObject scope;
        onNextModal(&scope, [&](QWidget *w) {
            ++modals;
            // Rejecting answers the period dialog as cancelled.
            static_cast<QDialog *>(w)->reject();
        });
        menu.findChild<QAction *>("actTRptCheque")->trigger();
        QTest::qWait(200);
        QCOMPARE(modals, 1);  // the period dialog, no preview after it
    }

    void menuItemRunsThroughThePeriodDialog() {
        QMenu menu;
        QWidget owner;
        buildReportMenu(&menu, &owner);
        QString title;
        QObject scope;
        onNextModal(&scope, [&](QWidget *w) {
            // The first modal must be the period dialog; its date edits are set and it is
            // accepted.
            auto *g = qobject_cast<cr::TfrmGeral *>(w);
            QVERIFY(g);
            g->DTI->setDate(QDate(2025, 3, 1));
            g->DTF->setDate(QDate(2025, 3, 31));
            g->accept();
            // Armed from inside the first callback, after accept(), so it waits for the preview
            // that opens next rather than the dialog already handled.
            onNextModal(&scope, [&](QWidget *p) {
                if (auto *pv = qobject_cast<ReportPreview *>(p))
                    title = pv->layout().texts.value(kTitle);
                p->close();
            });
        });
        // trigger() returns only after both modals have been handled, so `title` is final when it
        // is checked.
        menu.findChild<QAction *>("actTRptResumoRecberAbertoEmissao")->trigger();
        QVERIFY(title.startsWith("Relatório de Contas a Receber em Abertos no Período: "));
        QVERIFY(title.endsWith("01/03/2025 à 31/03/2025"));
        // The next item opens with the period chosen for this one.
        QCOMPARE(geral->dti(), QDate(2025, 3, 1));
    }

    void receiptReprintByControles() {
        QString text;
        QSizeF paper;
        QObject scope;
        onNextModal(&scope, [&](QWidget *w) {
            if (auto *p = qobject_cast<ReportPreview *>(w)) {
                // Only the first page is read: its paper size and its text lines joined with
                // newlines.
                const rpt::Page first = p->page(0);
                paper = first.sizeMm;
                for (const rpt::TextLine &l : rpt::textLines(first))
                    text += rpt::lineText(l) + '\n';
            }
            w->close();
        });
        // "77/1" matches the Controles of the MARIA row, whose TotalPg 25.5 must show as "25,50"
        // on a 74 × 120 mm page.
        reprintReceipt(nullptr, "77/1");
        QCOMPARE(paper, QSizeF(74, 120));
        QVERIFY(text.contains("Valor do Pago R$"));
        QVERIFY(text.contains("25,50"));
        QVERIFY(text.contains("MARIA"));
    }

    void headless_data() {
        // Each row holds the command-line arguments, the expected exit code and a piece of text
        // that standard error must contain.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown report")
            << QStringList{"-r", "TRptNada", "--de", "01/03/2025", "--ate", "31/03/2025"}
            << int(ExitUsage) << "Relatório desconhecido: TRptNada";
        QTest::newRow("date that does not exist")
            << QStringList{"-r", "TRptCheque", "--de", "31/02/2025", "--ate", "31/03/2025"}
            << int(ExitUsage) << "Datas inválidas";
        QTest::newRow("first date after the second")
            << QStringList{"-r", "TRptCheque", "--de", "31/03/2025", "--ate", "01/03/2025"}
            << int(ExitUsage) << "A data inicial é posterior à data final.";
        QTest::newRow("format it cannot write")
            << QStringList{"-r",    "TRptCheque", "--de", "01/03/2025",
                           "--ate", "31/03/2025", "-t",   "doc"}
            << int(ExitUsage) << "Formato não suportado";
        QTest::newRow("setting outside F, N, A")
            << QStringList{"-r",    "TRptValesAberto", "--de",     "01/03/2025",
                           "--ate", "31/03/2025",      "--filtro", "f"}
            << int(ExitNothing) << "FILTRORELATORIOFISCAL=f";
        // "--porta-invalida" is never passed to the program; headless() removes it and points the
        // INI at port 1 instead.
        QTest::newRow("server unreachable")
            << QStringList{"-r",         "TRptCheque",      "--de", "01/03/2025", "--ate",
                           "31/03/2025", "--porta-invalida"}
            << int(ExitDatabase) << "Erro no banco de dados";
        QTest::newRow("date not written dd/mm/aaaa")
            << QStringList{"-r", "TRptCheque", "--de", "1/3/25", "--ate", "31/03/2025"}
            << int(ExitUsage) << "Datas inválidas";
        QTest::newRow("unknown option")
            << QStringList{"-r",    "TRptCheque", "--de",     "01/03/2025",
                           "--ate", "31/03/2025", "--pagina", "2"}
            << int(ExitUsage) << "Opção desconhecida: pagina";
        QTest::newRow("note given to a listing")
            << QStringList{"-r",    "TRptCheque", "--de",   "01/03/2025",
                           "--ate", "31/03/2025", "--nota", "70"}
            << int(ExitUsage) << "A opção --nota não se aplica ao relatório TRptCheque";
        QTest::newRow("dates given to a receipt")
            << QStringList{"-r", "TRptRecibo001", "--nota", "70", "--de", "01/03/2025"}
            << int(ExitUsage) << "não se aplicam ao recibo TRptRecibo001";
        QTest::newRow("control that is not a number")
            << QStringList{"-r", "TRptRecibo001", "--nota", "70abc"} << int(ExitUsage)
            << "Nota inválida: 70abc";
        QTest::newRow("receipt not found")
            << QStringList{"-r", "TRptRecibo0001", "--nota", "NAO/EXISTE"} << int(ExitNotFound)
            << "Nenhum registro encontrado para a nota NAO/EXISTE.";
        // Both folder rows set their own -o, so headless() does not add the default output.
        QTest::newRow("folder as output")
            << QStringList{"-r",    "TRptCheque", "--de", "01/03/2025",
                           "--ate", "31/03/2025", "-o",   "/tmp"}
            << int(ExitWrite) << "é uma pasta";
        QTest::newRow("folder that does not exist")
            << QStringList{"-r",    "TRptCheque", "--de", "01/03/2025",
                           "--ate", "31/03/2025", "-o",   "/nonexistent-dir/x.pdf"}
            << int(ExitWrite) << "/nonexistent-dir/x.pdf";
    }
    void headless() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString out = dir.filePath("headless.pdf");
        // The default output is removed before the run, so the later "does not exist" check speaks
        // about this run only.
        QFile::remove(out);
        // removeAll() both strips the marker and tells whether it was present.
        const bool unreachable = args.removeAll("--porta-invalida") > 0;
        args << "--ini" << ini(unreachable ? 1 : db->port());
        if (!args.contains("-o")) args << "-o" << out;
        QProcess p;
        // CR_HEADLESS_EXE names the program built for the scheduled jobs. Each row gets at most 60
        // s.
        p.start(CR_HEADLESS_EXE, args);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(err.contains(message), qPrintable(err));
        // A failing run leaves no output file behind.
        QVERIFY(!QFile::exists(out));
        // It also leaves no hidden ".headless*" partial files in the temporary folder.
        QCOMPARE(QDir(dir.path()).entryList({".headless*"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void headlessWrites_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("start");
        // The format is chosen from the output file's extension, since no -t is given. The
        // expected start is the PDF header, the ZIP signature of an xlsx file, a UTF-8 byte order
        // mark before the store name for CSV, or the bare store name for text.
        QTest::newRow("pdf") << "aberto.pdf" << QByteArray("%PDF");
        QTest::newRow("xlsx") << "aberto.xlsx" << QByteArray("PK");
        QTest::newRow("csv") << "aberto.csv" << QByteArray("\xEF\xBB\xBFLOJA TESTE;");
        QTest::newRow("text") << "aberto.txt" << QByteArray("LOJA TESTE");
    }
    void headlessWrites() {
        QFETCH(QString, file);
        QFETCH(QByteArray, start);
        const QString out = dir.filePath(file);
        QProcess p;
        // The long option names --relatorio and --saida must work like -r and -o. The INI sets the
        // fiscal filter to "N".
        p.start(CR_HEADLESS_EXE, {"--relatorio", "TRptValesAberto", "--de", "01/03/2025", "--ate",
                                  "31/03/2025", "--saida", out, "--ini", ini(db->port(), "N")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.startsWith(start));
        if (file.endsWith(".csv")) {
            // "N" from Admin.ini leaves the refinanced row out.
            QVERIFY(all.contains(";Valor Total =>;1190,00\r\n"));
        }
        // The PDF is read back as text to check that it holds the listing's item count line, not
        // only a valid header.
        if (file.endsWith(".pdf")) QVERIFY(pdfText(out).contains("Total de Itens =>"));
    }
};

// Runs every private slot in declaration order, between initTestCase and cleanupTestCase, and
// feeds the rows of each _data slot to the slot of the same name.
QTEST_MAIN(TstReportGui)
#include "tst_report_gui.moc"
