// Card listings (with the operator's fee and the net value) and cheque
// listings.
#include "reports/forms.h"

namespace reports {

using namespace rpt;
using form::Col;

namespace {

// Display mask for money amounts. It is used for the value, percentage and net columns, and for
// the grand total.
const QString kMoney = QStringLiteral("#,##0.00");

// Card sales settled in the period: the settlement date lies between :DataI and :DataF and the
// sale condition is one of the two card conditions. Rows are ordered by settlement date first, so
// every row of one date is adjacent for the DataQuitacao group.
const QString kCartaoQuitadoSql = QStringLiteral(
    "SELECT * FROM  receber WHERE ((dataquitacao >=:DataI) AND (dataquitacao <=:DataF)) and "
    "((condicaovenda ='CARTÃO DEBITO') or (condicaovenda ='CARTÃO CREDITO'))  AND (dataquitacao IS "
    "Not NULL)  Order by dataquitacao, condicaovenda, nomecliente");
// Card rows still unsettled (DataQuitacao null) and issued in the period. They are ordered by
// issue date first because their layout groups on DataEmissao.
const QString kCartaoEmissaoSql = QStringLiteral(
    "SELECT * FROM  Receber WHERE ((DataEmissao >=:DataI) AND (DataEmissao <=:DataF)) and "
    "((condicaovenda ='CARTÃO DEBITO') or (condicaovenda ='CARTÃO CREDITO')) AND (DataQuitacao  IS "
    "NULL)  Order by Dataemissao, CondicaoVenda, Nomecliente");
// The same unsettled card rows, picked and ordered by due date to match the DataVenc grouping of
// their layout.
const QString kCartaoVencimentoSql = QStringLiteral(
    "SELECT * FROM  Receber WHERE ((DataVenc >=:DataI) AND (DataVenc <=:DataF)) and "
    "((condicaovenda ='CARTÃO DEBITO') or (condicaovenda ='CARTÃO CREDITO'))  AND (DataQuitacao IS "
    "NULL)  Order by DataVenc, CondicaoVenda, Nomecliente");

// Column list shared by both cheque queries. Each query appends its own WHERE and ORDER BY, so
// this text ends with a newline before them.
const QString kChequeColumns = QStringLiteral(
    "SELECT Controle, CodigoNota, Contro, Cont, Ncartao, CodigoCliente, Nome, CodigoFilial, "
    "CodigoParcela, DescParcela, Controles, iCodTitulotlan, bdeParcelatlan, bateParcelatlan, "
    "DataEmissao, DataVenc, DataQuitacao, dInativotLan, Data1carta, Data2carta, Carta01, Carta02, "
    "Desconto, Valor, sValJurostlan, sValDescontotlan, Cartorio, Condicao, Diferenca, Obs, Tipo, "
    "Fechada, Opcao, Opcaovenda, OpcaoJuros, Total, TotalPg, DataNascimento, Codigocartao, "
    "Nomecartao, Numero, Condicaovenda, Impinvativo, Boinativo, CodigoFuncionario, "
    "NomeFuncionario, Comissao, Pago, Ro, Banco, Conta, Agencia, NumeroCheque, Titular, "
    "ValorOperacao, DataEmi, TipoRecebimento\n"
    "FROM  Receber\n");
// Open cheques due in the period. CondicaoVenda is fixed to one value, so DataVenc is in effect
// the first sort key, and the DataVenc group breaks follow it.
const QString kChequeSql =
    kChequeColumns +
    QStringLiteral(
        "WHERE   (DataVenc >=:DataI)   AND  (DataVenc <=:DataF)  AND (CondicaoVenda = "
        "'CHEQUE') AND (DataQuitacao is null)\n"
        "Order By CondicaoVenda, DataVenc, Nome");
// Cheques settled in the period, ordered so that the rows of each settlement date stay together
// for the DataQuitacao group.
const QString kChequeQSql =
    kChequeColumns + QStringLiteral(
                         "WHERE   (Dataquitacao >=:DataI)   AND  (Dataquitacao <=:DataF)  AND "
                         "(CondicaoVenda = 'CHEQUE') AND (DataQuitacao is not null)\n"
                         "Order By CondicaoVenda, Dataquitacao, Nome");

// Width the page header spans: landscape for the card listings, letter portrait for the cheque
// listings.
constexpr double kLandscape = 277;
constexpr double kLetter = 195.9;

// value - value * Percentual / 100, an empty fee counting as none.
Expr netOf(const QString &valueField) {
    // The lambda keeps its own copy of the field name, so the Expr stays usable after the caller's
    // string is gone. A null value gives a null result, which prints blank rather than zero.
    // Example: value 200 with Percentual 3.5 gives 200 - 7 = 193. A missing Percentual reads as 0,
    // so the net equals the value.
    return [valueField](const Record &r) -> QVariant {
        const QVariant v = r.value(valueField);
        if (v.isNull()) return {};
        const double value = v.toDouble();
        const double perc = r.value(QStringLiteral("Percentual")).toDouble();
        return value - (value * perc) / 100;
    };
}

// Group header: the caption at x 0 and the group field's value at x 45, both bold 9 pt. Each date
// break prints as "Data de Quitação => " followed by the date.
Band groupHeader(const QString &caption, const QString &fieldName) {
    return form::band(
        BandKind::GroupHeader, 6.5,
        {label(0, 1, 45, caption, 9, true), field(45, 1, 60, fieldName, {}, Align::Left, 9, true)});
}

// One layout serves all three card forms. The parameters choose the fourth column, the grouping
// date, and which amount (TotalPg or Valor) is printed, summed and netted.
Layout card(const QString &fourthTitle, const QString &fourthField, const QString &groupCaption,
            const QString &groupField, const QString &valueField) {
    // Eight columns across the 277 width. The value, percentage and net columns are right-aligned,
    // and each column starts 2 after the previous one ends, e.g. 0 + 66 = 66, then the next starts
    // at 68.
    const std::vector<Col> cols{{0, 66},
                                {68, 30},
                                {100, 32},
                                {134, 22},
                                {158, 36},
                                {196, 27, Align::Right},
                                {225, 18, Align::Right},
                                {245, 32, Align::Right}};
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::Date, QStringLiteral("Data: "),
                                            QStringLiteral("Página: ")));
    l.columnHeader.push_back(
        form::titles(cols, {"Nome do Cliente", "Banco", "Nº Controle", fourthTitle, "Tipo de Venda",
                            "Valor R$", "Perc.%", "C/Desc."}));
    // A single group level on the date field. Its header and subtotal surround each run of equal
    // groupField values, which is why each query sorts on that field first.
    Group g;
    g.field = groupField;
    g.headers.push_back(groupHeader(groupCaption, groupField));
    // Builds both the subtotal and the grand total. Each has a rule from the value column to the
    // end of the net column (196 to 277, 81 wide), the caption right-aligned before the value, the
    // sum of the value field, and the sum of each row's computed net. The lambda captures by
    // reference, so it is only called while cols and valueField are alive.
    auto totals = [&](BandKind kind, const QString &caption, const QString &valueMask) {
        return form::band(
            kind, 7,
            {hline(cols[5].x, 0.4, cols[7].x + cols[7].w - cols[5].x, 0.25),
             form::labelBefore(cols[5], 35, caption),
             sum(cols[5].x, 0.5, cols[5].w, valueField, valueMask, {}, Align::Right, 8.5, true),
             sumOf(cols[7].x, 0.5, cols[7].w, netOf(valueField), kMoney, Align::Right, 8.5, true)});
    };
    g.footers.push_back(totals(BandKind::GroupFooter, QStringLiteral("Sub-Total => "),
                               QStringLiteral("####,##0.00")));
    l.groups.push_back(g);
    // Seven fields fill columns 0 to 6, and only the value and percentage columns get a mask.
    // Column 7 is left for the computed net, which is appended next.
    Band d = form::row(cols,
                       {"NomeCliente", "Banco", "Controles", fourthField, "Condicaovenda",
                        valueField, "Percentual"},
                       {{}, {}, {}, {}, {}, kMoney, kMoney});
    // The net of this row, from netOf, in the last column.
    d.items.push_back(
        exprField(cols[7].x, 0.3, cols[7].w, netOf(valueField), kMoney, Align::Right, 8.5));
    l.detail.push_back(d);
    l.summary.push_back(totals(BandKind::Summary, QStringLiteral("Total R$ => "), kMoney));
    return l;
}

// Builds the cheque listing. The caption and field choose between grouping by due date and
// grouping by settlement date.
Layout cheque(const QString &groupCaption, const QString &groupField) {
    // Six columns across the letter width. The client code and the value are right-aligned.
    const std::vector<Col> cols{{0, 18, Align::Right},    {20, 69}, {91, 28}, {121, 22}, {145, 22},
                                {169, 26.9, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Pagina : ")));
    l.columnHeader.push_back(form::titles(
        cols, {"Codigo", "Nome do Cliente", "Nº Cheque", "Dt.Emissão", "Dt.Quitação", "Valor R$"}));
    Group g;
    g.field = groupField;
    g.headers.push_back(groupHeader(groupCaption, groupField));
    // Subtotal of Valor for each date group, under a rule the width of the value column.
    g.footers.push_back(
        form::band(BandKind::GroupFooter, 7,
                   {hline(cols[5].x, 0.4, cols[5].w, 0.25),
                    form::labelBefore(cols[5], 35, QStringLiteral("Sub-Total => ")),
                    sum(cols[5].x, 0.5, cols[5].w, "Valor", kMoney, {}, Align::Right, 8.5, true)}));
    l.groups.push_back(g);
    l.detail.push_back(form::row(
        cols, {"CodigoCliente", "Nome", "NumeroCheque", "DataEmissao", "DataQuitacao", "Valor"},
        {{}, {}, {}, {}, {}, kMoney}));
    // The grand summary prints the number of rows listed (RowCount) beside its label, plus the sum
    // of Valor.
    l.summary.push_back(
        form::band(BandKind::Summary, 7,
                   {hline(cols[5].x, 0.4, cols[5].w, 0.25),
                    label(0, 0.5, 45, QStringLiteral("Quantidade de Notas => "), 8.5, true),
                    sys(ItemKind::RowCount, 45, 0.5, 20, {}, 8.5, Align::Right),
                    sum(cols[5].x, 0.5, cols[5].w, "Valor", kMoney, {}, Align::Right, 8.5, true)}));
    return l;
}

}  // namespace

// One ReportDef is reused for five forms. Each block overwrites name, sql, caption and layout, and
// push_back stores the state at that moment, so flags set earlier (fiscal) carry into later forms
// until they are changed.
void addCardAndCheque(std::vector<ReportDef> &d) {
    ReportDef r;
    r.fiscal = true;
    r.name = QStringLiteral("TRptCartaoQuitado01");
    r.sql = kCartaoQuitadoSql;
    r.caption = QStringLiteral(
        "Relatório de Vendas Com Cartão de Crédito ou e Debito já Quitado no Período: ");
    // These layouts ignore RunData. No prepare step is set, so the card forms print only their
    // main query.
    r.layout = [](const RunData &) {
        return card(QStringLiteral("Vencimento"), QStringLiteral("DataVenc"),
                    QStringLiteral("Data de Quitação => "), QStringLiteral("DataQuitacao"),
                    QStringLiteral("TotalPg"));
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptCartaoEmissao");
    r.sql = kCartaoEmissaoSql;
    r.caption = QStringLiteral("Relatório de Vendas Com Cartão Por Data de Emissão no Período: ");
    r.layout = [](const RunData &) {
        return card(QStringLiteral("Vencimento"), QStringLiteral("DataVenc"),
                    QStringLiteral("Data de Emissão => "), QStringLiteral("DataEmissao"),
                    QStringLiteral("Valor"));
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptCartaoVencimento");
    r.sql = kCartaoVencimentoSql;
    r.caption =
        QStringLiteral("Relatório de Vendas Com Cartão Por Data de Vencimento no Período: ");
    r.layout = [](const RunData &) {
        return card(QStringLiteral("Emissão"), QStringLiteral("DataEmissao"),
                    QStringLiteral("Data de Vencimento => "), QStringLiteral("DataVenc"),
                    QStringLiteral("Valor"));
    };
    d.push_back(r);

    // Reset because r is reused: the two cheque forms do not honour the fiscal filter, while the
    // card forms above do.
    r.fiscal = false;
    r.name = QStringLiteral("TRptCheque");
    r.sql = kChequeSql;
    r.caption = QStringLiteral("Relatório de Contas a Receber em Abertos com Cheque no Período: ");
    r.layout = [](const RunData &) {
        return cheque(QStringLiteral("Data de Vencimento => "), QStringLiteral("DataVenc"));
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptChequeQ");
    r.sql = kChequeQSql;
    r.caption = QStringLiteral("Relatório de Contas a Receber Quitados com Cheque no Período: ");
    r.layout = [](const RunData &) {
        return cheque(QStringLiteral("Data de Quitação => "), QStringLiteral("DataQuitacao"));
    };
    d.push_back(r);
}

}  // namespace reports
