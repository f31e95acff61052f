// The six receivables and sales listings of the report menu.
#include "reports/forms.h"

namespace reports {

using namespace rpt;
using form::Col;

namespace {

const QString kMoney = QStringLiteral("#,##0.00");

// Open crediário installments whose due date lies between :DataI and :DataF. Rows with
// codigoparcela -1, cancelled notes or a Dinativotlan value are left out. The sort starts with
// DataVenc, so the DataVenc group in valesAberto breaks once per date.
const QString kValesAbertoSql = QStringLiteral(
    "SELECT * FROM  Receber WHERE (DataVenc >=:DataI) AND (DataVenc <=:DataF) AND (DataQuitacao IS "
    "NULL)  AND (Dinativotlan is Null) and (codigoparcela <> -1) and (NfCancelada <> \"S\" ) and "
    "(Aplicacao='CREDIARIO') Order By DataVenc,CondicaoVenda, Nome");
// The same open crediário installments but without the Dinativotlan filter, sorted by client name
// and then due date. cobrancaGeral has no group, so this order only sets the reading order of the
// lines.
const QString kCobrancaGeralSql = QStringLiteral(
    "SELECT * FROM Receber WHERE (Datavenc >=:DataI) AND (Datavenc <=:DataF)  AND (DataQuitacao IS "
    "NULL) and (codigoparcela <> -1) and (NfCancelada <> \"S\" ) and (Aplicacao='CREDIARIO')  "
    "Order "
    "By nome,Datavenc");
// Settled crediário installments whose Dataquitacao lies in the period, with one CodigoCliente
// excluded. The sort starts with Dataquitacao to match the Dataquitacao group in receberPg.
const QString kReceberPgSql = QStringLiteral(
    "SELECT * FROM  Receber WHERE (Dataquitacao>=:DataI) AND (Dataquitacao <=:DataF) AND "
    "(Dataquitacao IS NOT NULL)  AND (CodigoCliente <> 6048)  AND (Codigoparcela <> -1) and "
    "(NfCancelada <> \"S\" ) and (Aplicacao='CREDIARIO') Order By "
    "Dataquitacao,CondicaoVenda,Nome,Codigonota");
// Open rows by emission date with no Aplicacao filter, so every application appears. The sort
// starts with aplicacao, which the Aplicacao group of abertoEmissao needs in order to break once
// per application.
const QString kAbertoEmissaoSql = QStringLiteral(
    "SELECT * FROM  Receber WHERE (Dataemissao >=:DataI) AND (Dataemissao <=:DataF) and "
    "(codigoparcela <> -1) and (NfCancelada <> \"S\" ) and (dataquitacao is null) Order By "
    "aplicacao,Nome,Dataemissao");
// Settled rows by emission date. Unlike the other queries it has no codigoparcela or Aplicacao
// filter.
const QString kVendaVistaSql = QStringLiteral(
    "Select * from receber Where ((dataemissao >=:DataI) and (dataemissao <=:DataF)) and "
    "(dataquitacao is not null) and (NfCancelada <> \"S\") Order By Dataemissao, Nome");
// Open crediário rows by emission date, excluding rows whose Nome is 'VENDA A VISTA'.
const QString kVendaPrazoSql = QStringLiteral(
    "Select * from receber Where (dataemissao >=:DataI) and (dataemissao <=:DataF) and (Nome <> "
    "'VENDA A VISTA') and (dataquitacao is null) and (codigoparcela <> -1) and (NfCancelada <> "
    "\"S\" ) and (Aplicacao='CREDIARIO') Order By Dataemissao, Nome");

// Printable widths in the same units as the column x and w. The last column of each layout ends at
// or just inside its width: 240+37 = 277 here, 162+27 = 189 for portrait, 167+28.9 = 195.9 for
// letter.
constexpr double kLandscape = 277;
constexpr double kPortrait = 190;
constexpr double kLetter = 195.9;

// Group header 6.5 tall: the bold caption fills the first 45 units and the group's value is
// printed bold from x 45 over 60 units.
Band groupHeader(const QString &caption, const QString &fieldName) {
    return form::band(
        BandKind::GroupHeader, 6.5,
        {label(0, 1, 45, caption, 9, true), field(45, 1, 60, fieldName, {}, Align::Left, 9, true)});
}

// "Sub-Total => " and the sum under the value column, a rule above it.
Band sumBand(BandKind kind, const Col &valueCol, const QString &caption, const QString &fieldName,
             double labelWidth = 40) {
    // The rule and the sum both take valueCol's x and width, so the total lines up under that
    // column's values. The caption and labelWidth go to form::labelBefore together with the same
    // column.
    return form::band(
        kind, 7,
        {hline(valueCol.x, 0.4, valueCol.w, 0.25), form::labelBefore(valueCol, labelWidth, caption),
         sum(valueCol.x, 0.5, valueCol.w, fieldName, kMoney, {}, Align::Right, 8.5, true)});
}

// Page footer: a short rule over the first 60 units, the caption, and the RowCount system value
// right-aligned between x 35 and 60.
Band itemCount(const QString &caption) {
    return form::band(BandKind::PageFooter, 7,
                      {hline(0, 0.5, 60, 0.25), label(0, 1.5, 35, caption, 8.5, true),
                       sys(ItemKind::RowCount, 35, 1.5, 25, {}, 8.5, Align::Right)});
}

// RunData is ignored, so the layout depends only on constants. Titles, field names and masks are
// each given in the order of cols, and the sixth column (x 240, w 37) carries the money value.
Layout valesAberto(const RunData &) {
    const std::vector<Col> cols{{0, 18, Align::Right},  {21, 92}, {115, 35}, {152, 38}, {192, 24},
                                {240, 37, Align::Right}};
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Página : ")));
    l.columnHeader.push_back(form::titles(
        cols, {"Codigo", "Nome do Cliente", "Nota", "Cond.Venda", "Dt.Emissão", "Valor R$"}));
    // One group on DataVenc: its header shows the date and its footer sums Valor per date, while
    // the summary band sums Valor over the whole run.
    Group g;
    g.field = QStringLiteral("DataVenc");
    g.headers.push_back(groupHeader(QStringLiteral("Data de Vencimento => "), g.field));
    g.footers.push_back(
        sumBand(BandKind::GroupFooter, cols[5], QStringLiteral("Sub-Total => "), "Valor"));
    l.groups.push_back(g);
    l.detail.push_back(
        form::row(cols, {"CodigoCliente", "Nome", "Controles", "Aplicacao", "DataEmissao", "Valor"},
                  {{}, {}, {}, {}, {}, kMoney}));
    l.summary.push_back(
        sumBand(BandKind::Summary, cols[5], QStringLiteral("Valor Total =>"), "Valor"));
    l.pageFooter.push_back(itemCount(QStringLiteral("Total de Itens => ")));
    return l;
}

// Portrait layout without a group, so the rows follow the name order of kCobrancaGeralSql straight
// through.
Layout cobrancaGeral(const RunData &) {
    const std::vector<Col> cols{{2, 62},   {65, 28},  {94, 20},
                                {115, 20}, {136, 24}, {162, 27, Align::Right}};
    Layout l;
    l.paper = Paper::A4Portrait;
    l.pageHeader.push_back(form::pageHeader(kPortrait, ItemKind::Date, QStringLiteral("Data: "),
                                            QStringLiteral("Página: "), true));
    l.columnHeader.push_back(form::titles(
        cols, {"Nome do Cliente ", "Nº Nota", "Emissão ", "Inativação", "Condição", "Valor R$"},
        true));
    l.detail.push_back(
        form::row(cols, {"Nome", "Controles", "DataEmissao", "dInativotLan", "Condicao", "Valor"},
                  {{}, {}, {}, {}, {}, kMoney}));
    // One framed summary line holding a row count at x 62 and the Valor sum under cols[5] (x 162,
    // w 27). It takes the place of separate count and total bands.
    Band s =
        form::band(BandKind::Summary, 8,
                   {label(2, 1.5, 60, QStringLiteral("Quantidade de Lançamentos => "), 8.5, true),
                    sys(ItemKind::RowCount, 62, 1.5, 20, {}, 8.5, Align::Right),
                    sum(cols[5].x, 1.5, cols[5].w, "Valor", kMoney, {}, Align::Right, 8.5, true)});
    s.framed = true;
    l.summary.push_back(s);
    return l;
}

// Seven columns; the payment total sits in cols[6], which ends at 240+37 = 277, the full landscape
// width.
Layout receberPg(const RunData &) {
    const std::vector<Col> cols{
        {0, 18, Align::Right},  {21, 85}, {108, 26}, {136, 24}, {162, 24}, {188, 45},
        {240, 37, Align::Right}};
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::DateTime,
                                            QStringLiteral("Data/Hora :  "),
                                            QStringLiteral("Página: ")));
    l.columnHeader.push_back(
        form::titles(cols, {"Codigo", "Nome do Cliente ", "Nº Nota", "Dt.Emissão", "Vencimento",
                            "Cond.Venda", "Total Pgto."}));
    Group g;
    g.field = QStringLiteral("Dataquitacao");
    g.headers.push_back(groupHeader(QStringLiteral("Data de Quitação => "), g.field));
    // The footer is raised from sumBand's height of 7 to 8.5 so that the full-width rule at y 7.5
    // fits inside it and closes each day's block.
    Band f = sumBand(BandKind::GroupFooter, cols[6], QStringLiteral("Sub-Total R$ =>"), "TotalPg");
    f.height = 8.5;
    f.items.push_back(hline(0, 7.5, kLandscape, 0.25));
    g.footers.push_back(f);
    l.groups.push_back(g);
    l.detail.push_back(form::row(
        cols,
        {"CodigoCliente", "Nome", "CodigoNota", "DataEmissao", "DataVenc", "Condicao", "TotalPg"},
        {{}, {}, {}, {}, {}, {}, kMoney}));
    // The count label and RowCount are appended at y 0.5, so they share one line with the caption
    // and total that sumBand placed on the right.
    Band s = sumBand(BandKind::Summary, cols[6], QStringLiteral("Valor Total => "), "TotalPg");
    s.items.push_back(label(0, 0.5, 45, QStringLiteral("Quantidade de Vales => "), 8.5, true));
    s.items.push_back(sys(ItemKind::RowCount, 45, 0.5, 20, {}, 8.5, Align::Right));
    l.summary.push_back(s);
    return l;
}

// Ten columns with two money columns. Group footer and summary both sum Valor under cols[8];
// TotalPg in cols[9] is printed per row but not totalled.
Layout abertoEmissao(const RunData &) {
    const std::vector<Col> cols{{0, 19},
                                {21, 28},
                                {51, 16, Align::Right},
                                {69, 60},
                                {131, 19},
                                {152, 22},
                                {176, 22},
                                {200, 22},
                                {223, 26, Align::Right},
                                {251, 26, Align::Right}};
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Página : ")));
    l.columnHeader.push_back(
        form::titles(cols, {"Nota", "Nº Contr.", "Codigo", "Nome do Cliente", "Nfce", "Dt,Emissão",
                            "Dt.Venc.", "Dt.Quitado", "Valor R$", "Vl.Pagto"}));
    // The group on Aplicacao matches the first sort key of kAbertoEmissaoSql; its printed caption
    // reads "Condição de Venda".
    Group g;
    g.field = QStringLiteral("Aplicacao");
    g.headers.push_back(groupHeader(QStringLiteral("Condição de Venda => "), g.field));
    g.footers.push_back(
        sumBand(BandKind::GroupFooter, cols[8], QStringLiteral("Sub-Total => "), "Valor"));
    l.groups.push_back(g);
    l.detail.push_back(form::row(cols,
                                 {"CodigoNota", "Controles", "CodigoCliente", "Nome", "nfce",
                                  "DataEmissao", "DataVenc", "DataQuitacao", "Valor", "TotalPg"},
                                 {{}, {}, {}, {}, {}, {}, {}, {}, kMoney, kMoney}));
    l.summary.push_back(
        sumBand(BandKind::Summary, cols[8], QStringLiteral("Valor Total =>"), "Valor"));
    l.pageFooter.push_back(itemCount(QStringLiteral("Total de Itens => ")));
    return l;
}

// Both sales listings: the column titles and the "Tipo de Venda => " line
// open every run of equal plan descriptions.
Layout venda(const QStringList &titleTexts, const QStringList &fields, const QString &typeField,
             const QString &valueField, const QString &totalCaption) {
    // The column set is chosen by the number of fields. Exactly five (the cash listing) gives five
    // columns ending at 167+28.9 = 195.9; any other count gets the six-column set ending at
    // 170+25.9 = 195.9.
    std::vector<Col> cols;
    if (fields.size() == 5)
        cols = {{0, 18, Align::Right}, {21, 90}, {113, 26}, {141, 24}, {167, 28.9, Align::Right}};
    else
        cols = {{0, 18, Align::Right},    {20, 68}, {90, 24}, {116, 24}, {142, 26},
                {170, 25.9, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Pagina : ")));
    Group g;
    g.field = QStringLiteral("DescParcela");
    // The titles are built as a group header band instead of a column header, which is why they
    // repeat at the start of every group.
    g.headers.push_back(form::titles(cols, titleTexts, false, BandKind::GroupHeader));
    // The value shown can come from a different field than the one grouped on. The cash listing
    // prints Condicao while the break still follows DescParcela.
    g.headers.push_back(groupHeader(QStringLiteral("Tipo de Venda => "), typeField));
    // The group footer has no caption, only a rule and the sum of valueField under the last
    // column.
    Band f = form::band(
        BandKind::GroupFooter, 7,
        {hline(cols.back().x, 0.4, cols.back().w, 0.25),
         sum(cols.back().x, 0.5, cols.back().w, valueField, kMoney, {}, Align::Right, 8.5, true)});
    g.footers.push_back(f);
    l.groups.push_back(g);
    // Only the last field gets kMoney. For six fields this gives five empty masks and then kMoney,
    // so the value field must always come last in fields.
    QStringList masks;
    for (int i = 0; i < fields.size(); ++i) masks << (i == fields.size() - 1 ? kMoney : QString());
    l.detail.push_back(form::row(cols, fields, masks));
    // A labelWidth of 50 instead of the default 40 leaves room for the longer total captions
    // passed in.
    l.summary.push_back(sumBand(BandKind::Summary, cols.back(), totalCaption, valueField, 50));
    return l;
}

}  // namespace

// A single ReportDef is filled and pushed six times, so every field keeps its last value. fiscal
// is true for the first four definitions and false for the last two. captionFiscal is set only for
// the first and cleared at the second, so it stays empty from there on.
void addListings(std::vector<ReportDef> &d) {
    ReportDef r;
    r.fiscal = true;

    r.name = QStringLiteral("TRptValesAberto");
    r.sql = kValesAbertoSql;
    r.caption = QStringLiteral("Relatório de Contas a Receber em Abertos no Período: ");
    r.captionFiscal =
        QStringLiteral("Relatório de Contas a Receber em Abertos Por Vencimento no Período: ");
    r.layout = valesAberto;
    d.push_back(r);

    r.name = QStringLiteral("TRptCobrancaGeral");
    r.sql = kCobrancaGeralSql;
    r.caption = QStringLiteral("Relatorio em Aberto Geral  por Cliente no Periodo ");
    r.captionFiscal.clear();
    r.layout = cobrancaGeral;
    d.push_back(r);

    r.name = QStringLiteral("TRptReceberPg");
    r.sql = kReceberPgSql;
    r.caption = QStringLiteral("Relação Geral de Contas a Receber Quitado no Período: ");
    r.layout = receberPg;
    d.push_back(r);

    r.name = QStringLiteral("TRptResumoRecberAbertoEmissao");
    r.sql = kAbertoEmissaoSql;
    r.caption = QStringLiteral("Relatório de Contas a Receber em Abertos no Período: ");
    r.layout = abertoEmissao;
    d.push_back(r);

    r.fiscal = false;
    r.name = QStringLiteral("TRptVendaVista");
    r.sql = kVendaVistaSql;
    r.caption = QStringLiteral("Relatório de Venda a Vista no Período: ");
    // The lambda adapts venda's five arguments to the layout signature taking RunData, which venda
    // does not use.
    r.layout = [](const RunData &) {
        return venda({"Codigo", "Nome do Cliente", "Nº Nota", "Dt.Emissão", "Valor R$"},
                     {"CodigoCliente", "Nome", "CodigoNota", "DataEmissao", "TotalPg"},
                     QStringLiteral("Condicao"), QStringLiteral("TotalPg"),
                     QStringLiteral("Total de Vendas => "));
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptVendaPrazo");
    r.sql = kVendaPrazoSql;
    r.caption = QStringLiteral("Relatório de Venda a Prazo no Período: ");
    r.layout = [](const RunData &) {
        return venda(
            {"Codigo", "Nome do Cliente", "Nº Nota", "Dt.Emissão", "Dt.Vencimento", "Valor R$"},
            {"CodigoCliente", "Nome", "CodigoNota", "DataEmissao", "DataVenc", "Valor"},
            QStringLiteral("DescParcela"), QStringLiteral("Valor"),
            QStringLiteral("Total de Venda => "));
    };
    d.push_back(r);
}

}  // namespace reports
