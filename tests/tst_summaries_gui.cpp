// The computing report windows driven offscreen through their real widgets:
// opened from the report menu, the password gate, the annual window's
// buttons and refusals, and the paid-receivables chart across a year end.
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QtTest>
#include <functional>
#include <optional>

#include "core/settings.h"
#include "data/tdm.h"
#include "reports/engine/page.h"
#include "reports/forms.h"
#include "reports/ui/reportmenu.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/summarywindows.h"
#include "tests/support/money.h"
#include "tests/support/testdb.h"
#include "widgets/tfrmgeral.h"

using namespace reports;
using crtest::money;

namespace {

// Answers the modal windows that open while it lives and logs each:
// "periodo" (the period dialog: given `period`, or cancelled without one),
// "preview:<title line>" (its lines kept in `printed`), "box:<title>|<text>",
// and "window:<objectName>" for any other dialog, closed only when
// `closeOthers`.
struct Answers {
    // Entries in the order the windows were answered; `printed` gathers the text of every page of
    // every preview answered.
    QStringList log;
    QStringList printed;
    QString windowTitle;  // of the last preview
    // Empty means the period dialog is rejected instead of filled in.
    std::optional<std::pair<QDate, QDate>> period;
    bool closeOthers = false;
    // Polls every 20 ms. A modal window runs its own event loop, so the timer keeps firing inside
    // it, and the test can answer a dialog that a blocking click or trigger has opened.
    QTimer timer;
    Answers() {
        timer.setInterval(20);
        // The timer is the connection's context, so the connection ends when the timer, a member,
        // is destroyed with Answers.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { answer(); });
        timer.start();
    }
    void answer() {
        // Only the window that is modal right now is answered, one per tick; a window opened by
        // that answer is handled on a later tick.
        QWidget *w = QApplication::activeModalWidget();
        if (auto *g = qobject_cast<cr::TfrmGeral *>(w)) {
            log << "periodo";
            // Rejecting leaves the dates untouched, which is how a test without `period` cancels
            // the dialog.
            if (!period) return g->reject();
            g->DTI->setDate(period->first);
            g->DTF->setDate(period->second);
            g->accept();
        } else if (auto *p = qobject_cast<ReportPreview *>(w)) {
            // Returning without logging lets the next tick try again once the pages are laid out.
            if (!p->isComplete()) return;  // a listing still laying out its pages
            // The log takes the layout's title text; the window title is kept apart in
            // `windowTitle`.
            log << "preview:" + p->layout().texts.value(kTitle);
            windowTitle = p->windowTitle();
            // Every page is read, so text from any page can be checked.
            for (int i = 0; i < p->pageCount(); ++i) {
                const rpt::Page page = p->page(i);
                for (const rpt::TextLine &l : rpt::textLines(page)) printed << rpt::lineText(l);
            }
            p->accept();
        } else if (auto *b = qobject_cast<QMessageBox *>(w)) {
            log << "box:" + b->windowTitle() + "|" + b->text();
            // The title and text are logged before the box is closed, by its default button when
            // it has one.
            b->defaultButton() ? b->defaultButton()->click() : b->accept();
        } else if (auto *d = qobject_cast<QDialog *>(w); d && closeOthers) {
            log << "window:" + d->objectName();
            d->reject();
        }
    }
    // As one text, so a failed comparison shows what happened.
    QString text() const { return log.join(QStringLiteral(" / ")); }
};

// Gives the categories of the first horizontal axis when it is a QBarCategoryAxis; with no
// horizontal axis, or one of another kind, the list is empty, which is what a chart with no data
// gives.
QStringList categories(QChartView *view) {
    const auto axes = view->chart()->axes(Qt::Horizontal);
    auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(axes.first());
    return axis ? axis->categories() : QStringList();
}

// The height of each bar, as money text.
QStringList barValues(QChartView *view) {
    // For stacked sets, the bar of category i sums value i of every set, so each bar counts once
    // whatever the number of sets. The length comes from the first set.
    QStringList out;
    for (QAbstractSeries *s : view->chart()->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(s);
        if (!bars) continue;
        const QList<QBarSet *> sets = bars->barSets();
        const int n = sets.isEmpty() ? 0 : int(sets.first()->count());
        for (int i = 0; i < n; ++i) {
            double sum = 0;
            for (const QBarSet *set : sets) sum += set->at(i);
            out << money(sum);
        }
    }
    return out;
}

}  // namespace

// Opens the report windows on a throwaway database filled once in initTestCase and shared by all
// the tests.
class TstSummariesGui : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Stays alive for the whole run; cleanupTestCase frees it last.
    std::unique_ptr<cr::TDM> dm;
    std::unique_ptr<cr::TfrmGeral> geral;

    // Shows a window and waits until it is on screen. It gives nullptr when the window is never
    // exposed, so each caller verifies the pointer first.
    template <typename W>
    std::unique_ptr<W> open() {
        auto w = std::make_unique<W>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        return w;
    }

private slots:
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("summariesgui");
        // The store name the reports print in their headers.
        db->exec("INSERT INTO configuracao (Nome) VALUES ('LOJA TESTE')");
        // Clients 10 and 11 share a name, so only the code tells them apart in
        // perClientPrintsTheClientChosenByCode.
        db->exec(
            "INSERT INTO cliente (Codigocliente, Nome) VALUES (10,'ANA LIMA'),(11,'ANA LIMA'),"
            "(12,'BRUNO COSTA')");
        // Paid around the turn of 2023/2024: December 100,50 + 49,50 and
        // January 1.234,56 + 0,44 inside 15/12/2023-15/01/2024; the rest is
        // outside the period, refinancing control, a cancelled sale or a
        // fiscal receipt. Each of the two namesakes owes one installment in
        // February 2024.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataVenc, DataQuitacao, Valor, TotalPg, CodigoParcela, Aplicacao, nfce, "
            "NFCancelada) VALUES "
            "(1,'100','100/1',10,'ANA LIMA','2023-12-10','2023-12-14',500,500,1,'CREDIARIO',"
            "NULL,'N'),"
            "(2,'101','101/1',10,'ANA LIMA','2023-12-15','2023-12-15',100.5,100.5,1,"
            "'CREDIARIO',NULL,'N'),"
            "(3,'102','102/1',12,'BRUNO COSTA','2023-12-20','2023-12-31',49.5,49.5,1,"
            "'CARTAO',NULL,'N'),"
            "(4,'103','103/1',11,'ANA LIMA','2024-01-05','2024-01-05',1200,1234.56,1,"
            "'CREDIARIO',NULL,'N'),"
            "(5,'104','104/1',12,'BRUNO COSTA','2024-01-15','2024-01-15',0.44,0.44,1,"
            "'CREDIARIO',NULL,'N'),"
            "(6,'105','105/1',12,'BRUNO COSTA','2024-01-16','2024-01-16',300,300,1,"
            "'CREDIARIO',NULL,'N'),"
            "(7,'106','106/1',12,'BRUNO COSTA','2024-01-10','2024-01-10',70,70,-1,"
            "'CREDIARIO',NULL,'N'),"
            "(8,'107','107/1',12,'BRUNO COSTA','2024-01-10','2024-01-10',80,80,1,"
            "'CREDIARIO',NULL,'S'),"
            "(9,'108','108/1',12,'BRUNO COSTA','2024-01-10','2024-01-10',90,90,1,"
            "'CREDIARIO',4455,'N'),"
            "(10,'200','200/1',10,'ANA LIMA','2024-02-10',NULL,11.11,NULL,1,'CREDIARIO',NULL,"
            "'N'),"
            "(11,'201','201/1',11,'ANA LIMA','2024-02-12',NULL,22.22,NULL,1,'CREDIARIO',NULL,"
            "'N')");
        // Set before the data module starts.
        cr::settings().filtroRelatorioFiscal = "A";
        dm = db->startDataModule();
        geral = std::make_unique<cr::TfrmGeral>();
    }
    // The window goes first and the module pointer is cleared before the module is freed, so
    // nothing is left holding a destroyed module.
    void cleanupTestCase() {
        geral.reset();
        cr::setDM(nullptr);
        dm.reset();
    }

    // Each row pairs a menu action's objectName with the objectName the window it opens must
    // carry.
    void menuItemOpensItsWindow_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("No Periodo") << "actTFrmResumo"
                                    << "FrmResumo";
        QTest::newRow("Por Data Quitação Sintético") << "actTFrmResumoRecebimentos"
                                                     << "FrmResumoRecebimentos";
        QTest::newRow("Movimentação Anual") << "actTFrmMovimentacaoAnual"
                                            << "FrmMovimentacaoAnual";
        QTest::newRow("Grafico Mensal") << "actTFrmResumoquitado"
                                        << "FrmResumoquitado";
        QTest::newRow("com Juros") << "actTFrmLiberacaoRelatorio"
                                   << "FrmLiberacaoRelatorio";
        QTest::newRow("por Cliente Individual") << "actTOpReceberIndvidualCliente"
                                                << "OpReceberIndvidualCliente";
    }
    // A fresh menu is built for each row. `closeOthers` closes the opened window at once and logs
    // it by objectName.
    void menuItemOpensItsWindow() {
        QFETCH(QString, action);
        QFETCH(QString, window);
        QMenu menu;
        QWidget owner;
        buildReportMenu(&menu, &owner);
        QAction *a = menu.findChild<QAction *>(action);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        Answers answers;
        answers.closeOthers = true;
        a->trigger();  // returns when the modal window is closed
        // A single entry also shows that no period dialog or message box came before the window.
        QCOMPARE(answers.text(), "window:" + window);
    }

    void formerlyEmptyItemsRunTheirReports_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("Por Tipo de Pagamento") << "actPorTipoPagamento";
        QTest::newRow("Resumo por Vencimento") << "actResumoVencimento";
    }
    void formerlyEmptyItemsRunTheirReports() {
        QFETCH(QString, action);
        QMenu menu;
        QWidget owner;
        buildReportMenu(&menu, &owner);
        Answers answers;
        // With a period given, the dialog is filled in and accepted instead of cancelled.
        answers.period = {QDate(2024, 1, 1), QDate(2024, 1, 31)};
        menu.findChild<QAction *>(action)->trigger();
        // The period dialog comes first, then a preview whose title ends with the chosen dates in
        // day/month/year form.
        QVERIFY2(answers.text().startsWith("periodo / preview:") &&
                     answers.text().endsWith("01/01/2024 à 31/01/2024"),
                 qPrintable(answers.text()));
    }

    // The columns are the keys typed, the text the edit then shows, the windows answered after OK,
    // and the text left in the edit afterwards.
    void passwordGate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("left");
        QTest::newRow("wrong password: warned, cleared, nothing asked")
            << "klumq"
            << "KLUMQ" << QStringList{"box:Liberação|Senha Incorreta !!!"} << "";
        // The period dialog is cancelled: the gate let the run through.
        QTest::newRow("right password typed in lower case goes on to the period")
            << "klump"
            << "KLUMP" << QStringList{"periodo"} << "KLUMP";
    }
    void passwordGate() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QStringList, log);
        QFETCH(QString, left);
        auto w = open<TFrmLiberacaoRelatorio>();
        QVERIFY(w);
        // The edit hides its characters.
        QCOMPARE(w->edtSenha->echoMode(), QLineEdit::Password);
        QTest::keyClicks(w->edtSenha, typed);
        // The edit shows what is typed in upper case, so "klumq" reads "KLUMQ".
        QCOMPARE(w->edtSenha->text(), shown);
        Answers answers;
        // The click returns only after the box or the period dialog has been answered.
        w->btnOK->click();
        QCOMPARE(answers.text(), log.join(" / "));
        // A wrong password clears the edit; a right one stays for the next run.
        QCOMPARE(w->edtSenha->text(), left);
        QVERIFY(w->isVisible());  // stays open for another try or period
    }

    void firstDateAfterTheSecondIsRefused_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("summary") << "FrmResumo";
        QTest::newRow("synthetic receipts") << "FrmResumoRecebimentos";
        QTest::newRow("annual movement") << "FrmMovimentacaoAnual";
        QTest::newRow("per client") << "OpReceberIndvidualCliente";
    }
    // Each window is built directly. The per-client one names its button and date pickers
    // differently, so the pointers are picked per type.
    void firstDateAfterTheSecondIsRefused() {
        QFETCH(QString, window);
        std::unique_ptr<QDialog> w;
        QPushButton *run = nullptr;
        QDateEdit *from = nullptr, *to = nullptr;
        if (window == "FrmResumo") {
            auto *r = new TFrmResumo;
            // The comma operator chains the assignments; `w` owns the window from here on.
            w.reset(r), run = r->btnGerar, from = r->DataIni, to = r->DataFinal;
        } else if (window == "FrmResumoRecebimentos") {
            auto *r = new TFrmResumoRecebimentos;
            w.reset(r), run = r->btnGerar, from = r->DataIni, to = r->DataFinal;
        } else if (window == "FrmMovimentacaoAnual") {
            auto *r = new TFrmMovimentacaoAnual;
            w.reset(r), run = r->btnGerar, from = r->DataIni, to = r->DataFinal;
        } else {
            auto *r = new TOpReceberIndvidualCliente;
            w.reset(r), run = r->btnOK, from = r->DTI, to = r->DTF;
        }
        QCOMPARE(w->objectName(), window);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The first date is 1 February and the second 31 January, one day before it.
        from->setDate(QDate(2024, 2, 1));
        to->setDate(QDate(2024, 1, 31));
        Answers answers;
        run->click();
        // Only the warning appears: no period dialog and no preview.
        QCOMPARE(answers.text(), "box:Atenção|" + kPeriodOrderMessage);
        QVERIFY(w->isVisible());
        QVERIFY(run->isEnabled());  // nothing ran: the operator corrects the dates
    }

    // Before Gerar only Gerar is enabled. Gerar collects 2023-01-01 to 2024-01-31, January 2023
    // through January 2024, which is 13 months. Columns then refuses it with kTooLongMessage even
    // after the first picker moves to 2024.
    void annualGerarThenColumnsRefuseThirteenMonths() {
        auto w = open<TFrmMovimentacaoAnual>();
        QVERIFY(w);
        QVERIFY(w->btnGerar->isEnabled());
        QVERIFY(!w->btnNormal->isEnabled());
        QVERIFY(!w->btnColunas->isEnabled());
        w->DataIni->setDate(QDate(2023, 1, 1));
        w->DataFinal->setDate(QDate(2024, 1, 31));
        Answers answers;
        w->btnGerar->click();
        // Collecting opens no dialog and no box, since the pickers give the period.
        QCOMPARE(answers.text(), QString());
        QVERIFY(!w->btnGerar->isEnabled());
        QVERIFY(w->btnNormal->isEnabled());
        QVERIFY(w->btnColunas->isEnabled());
        // The collection keeps its 13 months whatever the pickers say now.
        w->DataIni->setDate(QDate(2024, 1, 1));
        w->btnColunas->click();
        QCOMPARE(answers.text(), "box:Atenção|" + TFrmMovimentacaoAnual::kTooLongMessage);
        // After the refusal Gerar stays disabled; the collected months are not dropped.
        QVERIFY(!w->btnGerar->isEnabled());
    }

    void chartAcrossTheYearEnd() {
        auto w = open<TFrmResumoquitado>();
        QVERIFY(w);
        QVERIFY(!w->btnImprimir->isEnabled());
        // The chart stays hidden until a period has been collected.
        QVERIFY(!w->chart->isVisible());
        Answers answers;
        answers.period = {QDate(2023, 12, 15), QDate(2024, 1, 15)};
        w->btnGerar->click();
        // Only the period dialog opened while collecting.
        QCOMPARE(answers.text(), QString("periodo"));
        QVERIFY(!w->btnGerar->isEnabled());
        QVERIFY(w->btnImprimir->isEnabled());
        QVERIFY(w->chart->isVisible());
        QCOMPARE(w->findChild<QChartView *>("chart"), w->chart);
        QCOMPARE(categories(w->chart), (QStringList{"DEZEMBRO/2023", "JANEIRO/2024"}));
        // Bar heights come from money() with a decimal point. December is 100,50 + 49,50 = 150,00.
        // January is 1.234,56 + 0,44 = 1.235,00: row 4 counts its paid total, not its value of
        // 1200.
        QCOMPARE(barValues(w->chart), (QStringList{"150.00", "1235.00"}));
        // The labels show the same sums in Brazilian form.
        QCOMPARE(w->valueLabels(), (QStringList{"150,00", "1.235,00"}));
        // The report prints the collected months under the dialog's period.
        answers.log.clear();
        w->btnImprimir->click();
        // The preview title takes the period given to the dialog, not the months of the chart.
        QCOMPARE(answers.text(),
                 QString("preview:Relatório de Movimentação Anual no Período: 15/12/2023 à "
                         "15/01/2024"));
        const QString printed = answers.printed.join('\n');
        QVERIFY2(printed.contains("DEZEMBRO/2023") && printed.contains("1.235,00"),
                 qPrintable(printed));
        QCOMPARE(answers.windowTitle, QStringLiteral("Perc. de Venda"));
    }

    void perClientPrintsTheClientChosenByCode() {
        auto w = open<TOpReceberIndvidualCliente>();
        QVERIFY(w);
        // One entry per client row: the three clients inserted.
        QCOMPARE(w->LkpCliente->count(), 3);
        // Looked up by code, because entries 10 and 11 show the same name.
        const int second = w->LkpCliente->findData("11");
        QVERIFY(second >= 0);
        w->LkpCliente->setCurrentIndex(second);
        QCOMPARE(w->lblCliente->text(), QString("Cliente: ANA LIMA (código 11)"));
        w->DTI->setDate(QDate(2024, 2, 1));
        w->DTF->setDate(QDate(2024, 2, 29));
        Answers answers;
        w->btnOK->click();
        QCOMPARE(answers.text(),
                 QString("preview:Relatorio de Contas a Receber Individual Por Cliente no "
                         "Periodo: 01/02/2024 à 29/02/2024"));
        const QString printed = answers.printed.join('\n');
        // February holds 22,22 for client 11 and 11,11 for client 10. Seeing only the first shows
        // that the report filters by the chosen code, not by the shared name.
        QVERIFY2(printed.contains("22,22") && !printed.contains("11,11"), qPrintable(printed));
        // The window closes as accepted after printing.
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    // A cancelled period still flips the buttons and shows the chart, with no categories.
    void chartCancelledShowsAnEmptyChart() {
        auto w = open<TFrmResumoquitado>();
        QVERIFY(w);
        Answers answers;  // no period: the dialog is cancelled
        w->btnGerar->click();
        QCOMPARE(answers.text(), QString("periodo"));
        QVERIFY(!w->btnGerar->isEnabled());
        QVERIFY(w->btnImprimir->isEnabled());
        QVERIFY(w->chart->isVisible());
        QCOMPARE(categories(w->chart), QStringList());
    }
};

QTEST_MAIN(TstSummariesGui)
#include "tst_summaries_gui.moc"
