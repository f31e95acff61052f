/*
 * Builds the report menu and launches reports, receipts and payment booklets. reportItem and
 * namedReportItem connect an action to runMenuReport by report name, while windowItem opens a
 * modal window of the given type. runMenuReport looks up the report definition, asks for the
 * period, checks the fiscal setting, fills a ReportRequest and previews it on the data module's
 * MyConnection1. The receipt functions share runReceipt, which fills only the name and nota. The
 * booklet functions preview requests built by carneForNote and carneForRows.
 */
#include "reports/ui/reportmenu.h"

#include <QAction>
#include <QMenu>
#include <memory>

#include "core/routines.h"
#include "core/settings.h"
#include "data/tdm.h"
#include "reports/carne.h"
#include "reports/frame.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/summarywindows.h"
#include "widgets/errorbox.h"
#include "widgets/tfrmgeral.h"

namespace reports {

namespace {

QAction *reportItem(QMenu *menu, QWidget *parent, const QString &text, const QString &report) {
    QAction *a = menu->addAction(text);
    // The object name is "act" plus the report, e.g. "actTRptCheque" for TRptCheque.
    a->setObjectName(QStringLiteral("act") + report);
    // With parent as the context object, the connection ends when the parent widget is destroyed.
    // The report name is captured by value.
    QObject::connect(a, &QAction::triggered, parent,
                     [parent, report] { runMenuReport(parent, report); });
    return a;
}

// A computing window of its own: created, shown modally, freed.
template <typename Window>
QAction *windowItem(QMenu *menu, QWidget *parent, const QString &text, const QString &window) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QStringLiteral("act") + window);
    QObject::connect(a, &QAction::triggered, parent, [parent] {
        // The unique_ptr frees the window when the lambda ends, after exec returns and before
        // TrimMemory runs.
        auto w = std::make_unique<Window>(parent);
        w->exec();
        TrimMemory();
    });
    return a;
}

// A report item whose action has a name of its own.
QAction *namedReportItem(QMenu *menu, QWidget *parent, const QString &text, const char *name,
                         const QString &report) {
    QAction *a = menu->addAction(text);
    // The name is used as given, with no "act" prefix.
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, parent,
                     [parent, report] { runMenuReport(parent, report); });
    return a;
}

QMenu *submenu(QMenu *menu, const QString &title, const char *name) {
    QMenu *m = menu->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    // The submenu's own action gets the name plus "Action", e.g. "mnuCheque" becomes
    // "mnuChequeAction".
    m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
    // Separators stay visible even when adjacent or at an edge; the credit submenu begins with
    // one.
    m->setSeparatorsCollapsible(false);
    return m;
}

// No period or fiscal setting is passed; nota carries the caller's key: Controles, Controle, the
// log counter or CodigoNota.
void runReceipt(QWidget *parent, const QString &report, const QString &nota) {
    cr::TDM *dm = cr::DM();
    // Without a data module nothing happens, and no message is shown.
    if (!dm) return;
    ReportRequest req;
    req.name = report;
    req.nota = nota;
    previewReport(parent, *dm->MyConnection1, req);
}

}  // namespace

// The order of the calls below is the order of the items in the menu.
void buildReportMenu(QMenu *menu, QWidget *parent) {
    QMenu *cred = submenu(menu, QStringLiteral("Tipo de Venda Crediário"), "mnuCrediario");
    cred->addSeparator();
    reportItem(cred, parent, QStringLiteral("Em Aberto por Data de Vencimento no Periodo"),
               QStringLiteral("TRptValesAberto"));
    reportItem(cred, parent, QStringLiteral("Em Aberto Geral  por Cliente no Periodo"),
               QStringLiteral("TRptCobrancaGeral"));
    windowItem<TOpReceberIndvidualCliente>(
        cred, parent, QStringLiteral("Em Aberto por Cliente Individual  no Periodo"),
        QStringLiteral("TOpReceberIndvidualCliente"));
    cred->addSeparator();
    reportItem(cred, parent, QStringLiteral("Quitado Geral por Data de Quitação no Periodo"),
               QStringLiteral("TRptReceberPg"));
    windowItem<TFrmLiberacaoRelatorio>(
        cred, parent, QStringLiteral("Geral por Data de Quitação com Juros no Periodo"),
        QStringLiteral("TFrmLiberacaoRelatorio"));
    cred->addSeparator();
    windowItem<TFrmResumoRecebimentos>(cred, parent,
                                       QStringLiteral("Por Data Quitação Sintético no Periodo"),
                                       QStringLiteral("TFrmResumoRecebimentos"));
    windowItem<TFrmMovimentacaoAnual>(cred, parent,
                                      QStringLiteral("Movimentação Anual Sintético no Periodo "),
                                      QStringLiteral("TFrmMovimentacaoAnual"));
    cred->addSeparator();
    windowItem<TFrmResumoquitado>(cred, parent,
                                  QStringLiteral("Grafico Mensal de Recebimentos no Perido"),
                                  QStringLiteral("TFrmResumoquitado"));

    QMenu *card = submenu(menu, QStringLiteral("Tipo de Venda Cartão"), "mnuCartao");
    reportItem(card, parent, QStringLiteral("Vendas C/Cartão P/Emissão no Período"),
               QStringLiteral("TRptCartaoEmissao"));
    reportItem(card, parent, QStringLiteral("Vendas C/Cartão P/Vencimento em Aberto no Período"),
               QStringLiteral("TRptCartaoVencimento"));
    reportItem(card, parent,
               QStringLiteral("Desconto do Cartão - Valor Liquido no Periodo Por Data Quitação Por "
                              "Tipo de Venda"),
               QStringLiteral("TRptCartaoQuitado01"));
    // This item and the last one keep their own action names instead of "act" plus the report.
    namedReportItem(card, parent, QStringLiteral("Por Tipo de Pagamento no Periodo"),
                    "actPorTipoPagamento", QStringLiteral("TRptPorTipoPagamento"));

    QMenu *com = submenu(menu, QStringLiteral("Comunicação"), "mnuComunicacao");
    reportItem(com, parent, QStringLiteral("Comunicação em Atraso - Frente"),
               QStringLiteral("TRptAtraso"));
    reportItem(com, parent, QStringLiteral("Comunicação em Atraso - Verso"),
               QStringLiteral("TRptVersoAtraso"));

    QMenu *chq = submenu(menu, QStringLiteral("Tipo de Venda Cheque"), "mnuCheque");
    reportItem(chq, parent, QStringLiteral("Cheque em Aberto no Período"),
               QStringLiteral("TRptCheque"));
    reportItem(chq, parent, QStringLiteral("Cheque Quitado no Período"),
               QStringLiteral("TRptChequeQ"));

    QMenu *tipo = submenu(menu, QStringLiteral("Tipo de Venda"), "mnuTipoVenda");
    reportItem(tipo, parent, QStringLiteral("A Prazo"), QStringLiteral("TRptVendaPrazo"));
    reportItem(tipo, parent, QStringLiteral("A Vista"), QStringLiteral("TRptVendaVista"));

    QMenu *res = submenu(menu, QStringLiteral("Resumo"), "mnuResumo");
    windowItem<TFrmResumo>(res, parent, QStringLiteral("No Periodo"), QStringLiteral("TFrmResumo"));

    menu->addSeparator();
    reportItem(menu, parent, QStringLiteral("Geral em Aberto por Data de Emissão no Periodo"),
               QStringLiteral("TRptResumoRecberAbertoEmissao"));
    menu->addSeparator();
    namedReportItem(menu, parent,
                    QStringLiteral("Resumo Contas a Receber Por data de Vencimento no Periodo"),
                    "actResumoVencimento", QStringLiteral("TRptResumoVencimento"));
}

// Each failed check below returns silently, with nothing shown.
void runMenuReport(QWidget *parent, const QString &name) {
    const ReportDef *def = findReport(name);
    cr::TDM *dm = cr::DM();
    // An unknown name or a missing data module stops the report before the period dialog opens.
    if (!def || !dm) return;
    const std::optional<cr::Period> period = cr::askPeriod(parent);
    // The user cancelled the period dialog.
    if (!period) return;
    const QString setting = cr::settings().filtroRelatorioFiscal;
    // Only reports marked fiscal need a valid setting. A setting of "X" stops a fiscal report
    // silently after the period was chosen; other reports go on and receive the raw text.
    if (def->fiscal && !fiscalMode(setting)) return;

    const bool cardSettled = name == u"TRptCartaoQuitado01";
    // The name is compared exactly, so only this one report reopens the configuration table and
    // trims memory.
    if (cardSettled) {
        // This listing reads the shared company row afresh.
        if (!cr::guarded(parent, [&] {
                dm->tbConfiguracao->close();
                dm->tbConfiguracao->open();
            }))
            return;
    }
    ReportRequest req;
    req.name = name;
    req.dataI = period->from;
    req.dataF = period->to;
    // The raw setting text is passed, not the parsed mode.
    req.fiscalSetting = setting;
    previewReport(parent, *dm->MyConnection1, req);
    // Runs after the preview has closed, because previewReport waits for the dialog.
    if (cardSettled) TrimMemory();
}

void reprintReceipt(QWidget *parent, const QString &controles) {
    runReceipt(parent, QStringLiteral("TRptRecibo0001"), controles);
}

void printPaymentReceipt(QWidget *parent, const QString &controle) {
    runReceipt(parent, QStringLiteral("TRptRecibo001"), controle);
}

void printReversalReceipt(QWidget *parent, const QString &logContador) {
    runReceipt(parent, QStringLiteral("TRptComprovanteEstorno"), logContador);
}

void printCarneOfNote(QWidget *parent, const QString &codigoNota) {
    cr::TDM *dm = cr::DM();
    if (!dm) return;
    // Uses the data module's connection, whereas printCarneOfRows uses the connection its caller
    // gives.
    previewReport(parent, *dm->MyConnection1, carneForNote(codigoNota));
}

void printCarneOfRows(QWidget *parent, cr::Connection &conn, const QList<qint64> &controles) {
    // An empty list opens no preview at all.
    if (controles.isEmpty()) return;
    previewReport(parent, conn, carneForRows(controles));
}

void printSaleReceipt(QWidget *parent, const QString &codigoNota) {
    runReceipt(parent, QStringLiteral("TRptReciboNotas001"), codigoNota);
}

}  // namespace reports
