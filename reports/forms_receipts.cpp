// The three receipts on 74 mm paper: the payment receipt by Controle and by
// Controles, and the sale receipt of a note.
#include "core/brformat.h"
#include "reports/forms.h"
#include "reports/frame.h"

namespace reports {

using namespace rpt;

namespace {

// Payment rows whose Controle equals :MNota. This is the only payment query that selects
// numeroautenticacao, the column printed when withAuthentication is true.
const QString kRecibo001Sql = QStringLiteral(
    "Select Controle,Codigonota,Controles,codigocliente,nome,dataEmissao,DataVenc,DescParcela,"
    "Valor,Condicao,tipopagamento,Totalpg,Usuario,numeroautenticacao From Receber Where controle "
    "=:MNota Order By Codigonota");
// The same columns without numeroautenticacao, filtered on Controles instead of Controle.
const QString kRecibo0001Sql = QStringLiteral(
    "Select Controle,Codigonota,Controles,codigocliente,nome,dataEmissao,DataVenc,DescParcela,"
    "Valor,Condicao,tipopagamento,Totalpg,Usuario From Receber Where controles =:MNota Order By "
    "Codigonota");
// The note's receivable rows left-joined with its client, so a row without a matching client still
// comes back. prepareSale keeps only the first row, in data.sale.
const QString kVendaSql = QStringLiteral(
    "select receber.Nomefuncionario,Descparcela,receber.Descparcela,receber.Datavenc,"
    "receber.controles,receber.codigonota,receber.total,receber.valor,receber.desconto,"
    "receber.codigocliente,receber.dataemissao, "
    "cliente.codigocliente,cliente.endereco,cliente.cidade,cliente.bairro,cliente.nome from "
    "Receber "
    "left join cliente on receber.codigocliente =cliente.codigocliente Where receber.codigonota "
    "=:MNota Order by receber.codigonota");
// Item lines of the note. This is the main query of the sale receipt, so each item gives one
// detail band.
const QString kItensSql = QStringLiteral(
    "Select Codigonota,codigoproduto,produto,qt,preco,Data,Codigocliente From Itenssaida Where "
    "Codigonota=:MNota Order By Codigonota");
// All installment rows of the note. prepareSale stores them in data.installments, and saleReceipt
// prints one summary line per row.
const QString kParcelasSql = QStringLiteral(
    "Select Codigonota,Controles,codigocliente,dataEmissao,DataVenc,DescParcela,Valor From Receber "
    "Where codigonota =:MNota Order By Codigonota");

// The reversal receipt reads the log row of the reversal; the reason is on
// its counter-entry in the cash book, or on the bank movement.
const QString kEstornoSql = QStringLiteral(
    "SELECT l.Contador, l.Controle, l.Codigonota, l.CodigoCliente, l.NomeCliente, l.Usuario, "
    "l.DataOperacao, l.Horaalteracao, l.Totalnota, "
    "COALESCE((SELECT c.especie FROM caixa c WHERE c.Tipo = 'ESTORNO' AND c.CodigoNota = "
    "l.Codigonota AND c.Data = l.DataOperacao AND c.Hora = l.Horaalteracao LIMIT 1), "
    "(SELECT b.obs FROM contacorrente b WHERE b.tiposaida = 'Estorno' AND b.codigofornecedor = "
    "l.CodigoCliente AND b.datalancamento = l.DataOperacao LIMIT 1), '') AS Motivo "
    "FROM log l WHERE l.Contador = :MNota AND l.Operacao = 'ESTORNO BAIXA'");

// Width of the receipt paper. Full-width items start at x 1 and span kW-2, so they end at 73.
constexpr double kW = 74;
const QString kMoney = QStringLiteral("#,##0.00");

// Each part is trimmed and blank parts are dropped before joining. For example {"Centro", " ",
// "SP"} with " " gives "Centro SP", so a missing address piece leaves no doubled separator.
QString joined(const QStringList &parts, const QString &sep) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(sep);
}

// Company block: name, street, town line, telephones, a rule below.
Band companyBlock(const RunData &data) {
    // Reads one column of data.company as text by its Latin-1 name; joined drops any that come
    // back blank.
    auto c = [&](const char *col) {
        return data.company.value(QString::fromLatin1(col)).toString();
    };
    return form::band(
        BandKind::PageHeader, 21,
        {text(1, 1, kW - 2, kCompany, {}, 11, true, Align::Center),
         label(1, 7, kW - 2, c("endereco"), 7, false, Align::Center),
         label(1, 10.5, kW - 2, joined({c("cidade"), c("bairro"), c("estado"), c("cep")}, " "), 7,
               false, Align::Center),
         label(1, 14, kW - 2, joined({c("tel1"), c("tel2")}, "  "), 7, false, Align::Center),
         hline(1, 19, kW - 2, 0.3)});
}

// Shared by both payment receipts; withAuthentication only decides whether the authentication line
// at y 85 is added.
Layout paymentReceipt(const RunData &data, bool withAuthentication) {
    Layout l;
    l.paper = Paper::Receipt74x120;
    l.maxRows = 1;  // several rows of one Controles: the first is the receipt
    l.pageHeader.push_back(companyBlock(data));
    const double pt = 7.5;
    // The helpers fix the 7.5 pt font. Label texts are decoded as UTF-8 because they contain
    // accents, while field names are Latin-1.
    auto lbl = [pt](double x, double y, double w, const char *t, bool bold = false) {
        return label(x, y, w, QString::fromUtf8(t), pt, bold);
    };
    auto fld = [pt](double x, double y, double w, const char *f, const QString &mask = {},
                    Align a = Align::Left, bool bold = false) {
        return field(x, y, w, QString::fromLatin1(f), mask, a, pt, bold);
    };
    // The detail band is 90 tall. Its fixed content ends near y 59 and the rest stays free for the
    // optional authentication line at y 85.
    Band b = form::band(
        BandKind::Detail, 90,
        {label(1, 0, kW - 2, QStringLiteral("Controle de Pagamento"), 9, true, Align::Center),
         lbl(2, 6, 14, "Nº Nota : "),
         fld(16, 6, 24, "Controles"),
         lbl(41, 6, 14, "Dt.Venc : "),
         fld(55, 6, 18, "DataVenc"),
         lbl(2, 10.5, 15, "Condição : "),
         fld(17, 10.5, 55, "Condicao"),
         lbl(2, 15, 26, "Opção na Compra :"),
         fld(28, 15, 44, "DescParcela"),
         lbl(2, 19.5, 28, "Tipo de Pagamento : "),
         fld(30, 19.5, 42, "tipopagamento"),
         lbl(2, 24, 26, "Resp.Recebimento"),
         fld(28, 24, 44, "Usuario"),
         hline(1, 29.5, kW - 2, 0.3),
         sys(ItemKind::Time, 2, 31, 32, QStringLiteral("Hora : "), pt),
         sys(ItemKind::Date, 36, 31, 36, QStringLiteral("Data : "), pt, Align::Right),
         lbl(2, 35.5, 13, "Codigo : "),
         fld(15, 35.5, 20, "codigocliente"),
         lbl(38, 35.5, 12, "Nome : "),
         fld(2, 40, kW - 4, "nome"),
         hline(1, 45.5, kW - 2, 0.3),
         lbl(2, 47.5, 34, "Valor do Pago R$", true),
         fld(36, 47.5, 36, "Totalpg", kMoney, Align::Right, true),
         hline(1, 53, kW - 2, 0.3),
         label(1, 55, kW - 2, QStringLiteral("Cadastre seu Email "), pt, false, Align::Center),
         label(1, 59, kW - 2, QStringLiteral("Para receber as Promoções"), pt, false,
               Align::Center)});
    if (withAuthentication) {
        // The "Aut.: " caption is put in the field item's text member, and the value comes from
        // numeroautenticacao.
        Item aut = fld(2, 85, 60, "numeroautenticacao");
        aut.text = QStringLiteral("Aut.: ");
        b.items.push_back(aut);
    }
    l.detail.push_back(b);
    return l;
}

// Header and summary values come from data.sale and data.installments, filled by prepareSale. The
// detail rows are the note's items from kItensSql.
Layout saleReceipt(const RunData &data) {
    Layout l;
    l.paper = Paper::Receipt74x165;
    l.roll = true;  // many installments: the ticket grows, its closing lines still print
    l.pageHeader.push_back(companyBlock(data));
    const double pt = 7.5;
    // Formats one column of data.sale with an optional mask for use as fixed label text.
    auto v = [&data](const char *col, const QString &mask = {}) {
        return formatValue(data.sale.value(QString::fromLatin1(col)), mask);
    };
    auto lbl = [pt](double x, double y, double w, const QString &t, bool bold = false,
                    Align a = Align::Left) { return label(x, y, w, t, pt, bold, a); };
    l.title.push_back(form::band(
        BandKind::Title, 33,
        {lbl(2, 0, 14, QStringLiteral("Nº Nota : ")), lbl(16, 0, 24, v("codigonota")),
         lbl(41, 0, 10, QStringLiteral("Data : ")), lbl(51, 0, 21, v("dataemissao")),
         lbl(2, 4.5, 13, QStringLiteral("Codigo : ")), lbl(15, 4.5, 20, v("codigocliente")),
         lbl(38, 4.5, 12, QStringLiteral("Nome : ")), lbl(2, 9, kW - 4, v("nome")),
         lbl(2, 13.5, 16, QStringLiteral("Endereço : ")), lbl(18, 13.5, 54, v("endereco")),
         lbl(2, 18, 16, QStringLiteral("Bai./Cid.:  ")),
         lbl(18, 18, 54, joined({v("bairro"), v("cidade")}, QStringLiteral(" / "))),
         lbl(2, 22.5, 16, QStringLiteral("Vendedor : ")), lbl(18, 22.5, 54, v("nomefuncionario")),
         hline(1, 27.5, kW - 2, 0.3), lbl(2, 28.5, 10, QStringLiteral("Cod."), true),
         lbl(12, 28.5, 60, QStringLiteral("Descrição do Produto"), true)}));
    // Each item takes two lines: code and product at y 0, then quantity, unit price and line total
    // at y 4.2.
    l.detail.push_back(
        form::band(BandKind::Detail, 9,
                   {field(2, 0, 10, QStringLiteral("codigoproduto"), {}, Align::Left, pt),
                    field(12, 0, 60, QStringLiteral("produto"), {}, Align::Left, pt),
                    lbl(2, 4.2, 8, QStringLiteral("Qt.: ")),
                    field(10, 4.2, 10, QStringLiteral("qt"), kMoney, Align::Right, pt),
                    lbl(22, 4.2, 12, QStringLiteral("Pr.Unit.")),
                    field(33, 4.2, 12, QStringLiteral("preco"), kMoney, Align::Right, pt),
                    lbl(46, 4.2, 13, QStringLiteral("Toal R$ : ")),
                    exprField(
                        57, 4.2, 15,
                        [](const Record &r) {
                            // The line total is computed from the record rather than read from it.
                            // For example, Qt 3 and Preco 2.5 give 7.5 before the money mask is
                            // applied.
                            return QVariant(r.value(QStringLiteral("Preco")).toDouble() *
                                            r.value(QStringLiteral("Qt")).toDouble());
                        },
                        kMoney, Align::Right, pt)}));

    // total and desconto are read as doubles to print the amount due. For example, 100 and 5 give
    // 95, shown with kMoney.
    const double total = data.sale.value(QStringLiteral("total")).toDouble();
    const double desconto = data.sale.value(QStringLiteral("desconto")).toDouble();
    // The height starts at 0 and is set once all installment and closing lines have been appended.
    Band s = form::band(
        BandKind::Summary, 0,
        {hline(1, 0.5, kW - 2, 0.3), lbl(2, 1.5, 40, QStringLiteral("Total Produtos R$ ")),
         lbl(42, 1.5, 30, v("total", kMoney), false, Align::Right),
         lbl(2, 6, 40, QStringLiteral("Desconto R$")),
         lbl(42, 6, 30, v("desconto", kMoney), false, Align::Right),
         lbl(2, 10.5, 40, QStringLiteral("Total a Pagar R$ "), true),
         lbl(42, 10.5, 30, br::formatFloat(kMoney, total - desconto), true, Align::Right),
         hline(1, 15.5, kW - 2, 0.3), lbl(2, 16.5, 18, QStringLiteral("Dt.Venc."), true),
         lbl(20, 16.5, 30, QStringLiteral("Desc.Parcela(s)"), true),
         lbl(50, 16.5, 22, QStringLiteral("Valor R$"), true, Align::Right)});
    // One line per installment under the three titles; a long plan name
    // is the one thing shortened.
    double y = 21;
    // Installment lines start at y 21, under the titles at 16.5, and each takes 4 units. With
    // three installments they print at 21, 25 and 29, leaving y at 33.
    for (const QVariantHash &p : data.installments) {
        s.items.push_back(
            lbl(2, y, 18, br::formatDate(p.value(QStringLiteral("datavenc")).toDate())));
        s.items.push_back(lbl(20, y, 30, p.value(QStringLiteral("descparcela")).toString()));
        s.items.back().elide = true;
        // The installment value uses its own "###,##0.00" mask rather than kMoney.
        s.items.push_back(lbl(50, y, 22,
                              br::formatFloat(QStringLiteral("###,##0.00"),
                                              p.value(QStringLiteral("valor")).toDouble()),
                              false, Align::Right));
        y += 4;
    }
    y += 2;
    for (const char *t :
         {"Obrigado pela preferencia", "VOLTE SEMPRE", "NAO VALE COMO CUPOM FISCAL"}) {
        s.items.push_back(lbl(1, y, kW - 2, QString::fromLatin1(t), true, Align::Center));
        y += 4;
    }
    // The height covers the last line plus one unit, which is 48 in the example, so the band
    // always fits its content.
    s.height = y + 1;
    l.summary.push_back(s);
    return l;
}

// Like the payment receipts, only one row is used and it shows the reversal columns selected by
// kEstornoSql.
Layout reversalReceipt(const RunData &data) {
    Layout l;
    l.paper = Paper::Receipt74x120;
    l.maxRows = 1;
    l.pageHeader.push_back(companyBlock(data));
    const double pt = 7.5;
    auto lbl = [pt](double x, double y, double w, const char *t, bool bold = false) {
        return label(x, y, w, QString::fromUtf8(t), pt, bold);
    };
    auto fld = [pt](double x, double y, double w, const char *f, const QString &mask = {},
                    Align a = Align::Left, bool bold = false) {
        return field(x, y, w, QString::fromLatin1(f), mask, a, pt, bold);
    };
    // A detail band 62 tall whose content ends with the closing notice at y 53.
    l.detail.push_back(form::band(
        BandKind::Detail, 62,
        {label(1, 0, kW - 2, QStringLiteral("Comprovante de Estorno"), 9, true, Align::Center),
         lbl(2, 6, 22, "Parcela (Controle) : "),
         fld(24, 6, 20, "Controle"),
         lbl(45, 6, 10, "Nota : "),
         fld(55, 6, 17, "Codigonota"),
         lbl(2, 10.5, 13, "Codigo : "),
         fld(15, 10.5, 20, "CodigoCliente", QStringLiteral("#####")),
         fld(2, 15, kW - 4, "NomeCliente"),
         hline(1, 20, kW - 2, 0.3),
         lbl(2, 22, 34, "Valor Estornado R$", true),
         fld(36, 22, 36, "Totalnota", kMoney, Align::Right, true),
         hline(1, 27.5, kW - 2, 0.3),
         lbl(2, 29.5, 12, "Motivo :"),
         fld(2, 34, kW - 4, "Motivo"),
         lbl(2, 40, 12, "Data : "),
         fld(14, 40, 20, "DataOperacao"),
         lbl(38, 40, 10, "Hora : "),
         fld(48, 40, 24, "Horaalteracao"),
         lbl(2, 44.5, 26, "Resp. pelo Estorno : "),
         fld(28, 44.5, 44, "Usuario"),
         hline(1, 50, kW - 2, 0.3),
         label(1, 53, kW - 2, QStringLiteral("NAO VALE COMO CUPOM FISCAL"), pt, true,
               Align::Center)}));
    return l;
}

// :MNota is bound once to req.nota and reused by both queries. data.sale keeps the first row of
// the note and data.installments keeps all its installment rows, which saleReceipt then reads.
void prepareSale(cr::Connection &conn, const ReportRequest &req, RunData &data) {
    cr::Params p;
    p.set(QStringLiteral("MNota"), req.nota);
    data.sale = firstRow(conn, kVendaSql, p);
    data.installments = allRows(conn, kParcelasSql, p);
}

}  // namespace

// One ReportDef is reused, so byNote and hasTitle apply to all four receipts. noteIsNumber is set
// true only for the first and reset to false right after its push. prepare is assigned only before
// the last push, so the three earlier copies never get prepareSale.
void addReceipts(std::vector<ReportDef> &d) {
    ReportDef r;
    r.byNote = true;
    r.hasTitle = false;
    r.name = QStringLiteral("TRptRecibo001");
    r.sql = kRecibo001Sql;
    r.layout = [](const RunData &data) { return paymentReceipt(data, true); };
    r.noteIsNumber = true;
    d.push_back(r);
    r.noteIsNumber = false;

    r.name = QStringLiteral("TRptRecibo0001");
    r.sql = kRecibo0001Sql;
    r.layout = [](const RunData &data) { return paymentReceipt(data, false); };
    d.push_back(r);

    r.name = QStringLiteral("TRptComprovanteEstorno");
    r.sql = kEstornoSql;
    r.layout = reversalReceipt;
    d.push_back(r);

    r.name = QStringLiteral("TRptReciboNotas001");
    r.sql = kItensSql;
    r.prepare = prepareSale;
    r.layout = saleReceipt;
    d.push_back(r);
}

}  // namespace reports
