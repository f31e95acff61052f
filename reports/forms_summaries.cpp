// The computing reports' forms (summary, receipts per client and month,
// the monthly chart, the released-interest comparison, the two reports of
// the menu's former empty items) and the per-client listing.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/brformat.h"
#include "core/settings.h"
#include "reports/computations.h"
#include "reports/forms.h"
#include "reports/frame.h"

namespace reports {

namespace {
// The title these reports' preview and print job have always carried.
const QString kPercVenda = QStringLiteral("Perc. de Venda");
}  // namespace

using namespace rpt;
using form::Col;

namespace {

// kMoney formats detail values. The two longer masks are used for totals: kTotalMask for subtotals
// and count lines, kGridMask for the annual grid's sums.
const QString kMoney = QStringLiteral("#,##0.00");
const QString kTotalMask = QStringLiteral("###,##0.00");
const QString kGridMask = QStringLiteral("##,##0.00");

// Printable widths in millimetres, each paired with its paper below: A4 landscape, A4 portrait and
// letter portrait. Every layout's last column ends on its paper's width.
constexpr double kLandscape = 277;
constexpr double kPortrait = 190;
constexpr double kLetter = 195.9;

// Selects a client's open installments (no Dataquitacao) due within the period, skipping
// installment code -1, cancelled notes and anything outside CREDIARIO. It is ordered by due date,
// then name. Its named parameters are bound by ReportForm::params, which binds the client code
// because this form's definition sets byClient.
const QString kIndividualSql = QStringLiteral(
    "Select * from receber Where (codigoCliente =:Mnome) and ((dataVenc>=:DataI) and "
    "(dataVenc<=:DataF)) and (Dataquitacao is null) and (codigoparcela <> -1) and (NfCancelada <> "
    "\"S\" ) and (Aplicacao='CREDIARIO') Order By DataVenc,Nome");

// A bold caption captionWidth millimetres wide, with the group's field printed right after it in a
// 100 mm box, on a 6.5 mm band.
Band groupHeader(const QString &caption, const QString &fieldName, double captionWidth = 45) {
    return form::band(BandKind::GroupHeader, 6.5,
                      {label(0, 1, captionWidth, caption, 9, true),
                       field(captionWidth, 1, 100, fieldName, {}, Align::Left, 9, true)});
}

// A caption right-aligned before the first value column and a sum under
// each of `cols`, with a rule above them.
Band sumLine(BandKind kind, const std::vector<Col> &cols, const QStringList &fields,
             const QString &caption, const QString &mask = kMoney, double labelWidth = 40) {
    // cols must hold at least one column, because front() places the caption. fields is read in
    // parallel with cols, so it needs at least as many entries. Each column gets a thin rule at
    // 0.4 mm and its bold sum just below it.
    Band b = form::band(kind, 7, {form::labelBefore(cols.front(), labelWidth, caption)});
    for (size_t i = 0; i < cols.size(); ++i) {
        b.items.push_back(hline(cols[i].x, 0.4, cols[i].w, 0.25));
        b.items.push_back(
            sum(cols[i].x, 0.5, cols[i].w, fields[int(i)], mask, {}, Align::Right, 8.5, true));
    }
    return b;
}

// "Total de Itens Listados => " with the count of lines, then the sum.
Band countAndSum(const Col &valueCol, const QString &caption, const QString &fieldName,
                 const QString &mask) {
    // The rule runs from the left margin to the right edge of the value column. The caption takes
    // 0 to 50 mm, and the row count is right-aligned in 50 to 70 mm on the same line as the sum.
    return form::band(
        BandKind::Summary, 7,
        {hline(0, 0.4, valueCol.x + valueCol.w, 0.25), label(0, 1, 50, caption, 8.5, true),
         sys(ItemKind::RowCount, 50, 1, 20, {}, 8.5, Align::Right),
         sum(valueCol.x, 1, valueCol.w, fieldName, mask, {}, Align::Right, 8.5, true)});
}

// --- TRptResumoNovo

Layout summary(const RunData &) {
    // The debit column ends at 152 + 38 = 190, the full A4 portrait width.
    const std::vector<Col> cols{{0, 110}, {112, 38, Align::Right}, {152, 38, Align::Right}};
    Layout l;
    l.paper = Paper::A4Portrait;
    Band head = form::pageHeader(kPortrait, ItemKind::Date, QStringLiteral("Dta : "),
                                 QStringLiteral("Pagina :"));
    // The header is built like a page header but retyped as a Title band, and it goes into l.title
    // instead of l.pageHeader.
    head.kind = BandKind::Title;
    l.title.push_back(head);
    l.columnHeader.push_back(form::titles(cols, {"Descrição", "Creditos R$", "Debitos R$"}));
    l.detail.push_back(form::row(cols, {"Tabela", "Creditos", "Debitos"}, {{}, kMoney, kMoney}));
    const auto caption = [&](double y, const char *t) {
        return label(0, y, cols[0].w, QString::fromUtf8(t), 9, true, Align::Right);
    };
    // An empty category (null) counts as zero in the balance.
    const Expr balance = [](const Record &r) {
        return QVariant(r.value(QStringLiteral("Creditos")).toDouble() -
                        r.value(QStringLiteral("Debitos")).toDouble());
    };
    // Three stacked lines in an 18 mm band, at 1, 6 and 12.5 mm. Credits sit under the credit
    // column and debits under the debit column. The balance sits under the credit column again,
    // below a second, heavier rule.
    l.summary.push_back(
        form::band(BandKind::Summary, 18,
                   {hline(0, 0.4, kPortrait, 0.25), caption(1, "Total de Crédito R$"),
                    sum(cols[1].x, 1, cols[1].w, "Creditos", kMoney, {}, Align::Right, 9, true),
                    caption(6, "Total de Débito .R$"),
                    sum(cols[2].x, 6, cols[2].w, "Debitos", kMoney, {}, Align::Right, 9, true),
                    hline(0, 11.5, kPortrait, 0.4), caption(12.5, "Saldo ..................R$"),
                    sumOf(cols[1].x, 12.5, cols[1].w, balance, kMoney, Align::Right, 9, true)}));
    return l;
}

// --- TRptReceberSintetico

Layout synthetic(const RunData &) {
    // The total column ends at 153 + 42.9 = 195.9, which is kLetter.
    const std::vector<Col> cols{{0, 18, Align::Right}, {21, 130}, {153, 42.9, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Emissão: "),
                                            QStringLiteral("Página: ")));
    l.columnHeader.push_back(form::titles(cols, {"Código", "Tipo de Recebimento", "Total R$"}));
    l.detail.push_back(form::row(cols, {"Codigocliente", "descricao", "total"}, {{}, {}, kMoney}));
    l.summary.push_back(countAndSum(cols[2], QStringLiteral("Total de Itens Listados => "),
                                    QStringLiteral("total"), kTotalMask));
    return l;
}

// --- TRptMovimentacaoAnual

Layout annualByMonth(const RunData &) {
    // The code and description columns have titles, but the description and code print only in the
    // group header. The detail band fills just the month/year and total columns.
    const std::vector<Col> cols{
        {0, 18, Align::Right}, {21, 112}, {135, 20}, {157, 38.9, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Emissão: "),
                                            QStringLiteral("Página: ")));
    l.columnHeader.push_back(
        form::titles(cols, {"Código", "Tipo de Recebimento", "Mes/Ano", "Total R$"}));
    // One group per descricao. Its header carries the description and the client code, and its
    // footer carries the subtotal.
    Group g;
    g.field = QStringLiteral("descricao");
    Band h = groupHeader(QStringLiteral("Descrição do Recebimento => "), g.field, 57);
    // back() is the descricao field added by groupHeader. Its width is cut to 135 - 59 = 76 mm and
    // long text is elided, so it stops before the code that starts at the month column.
    h.items.back().elide = true;
    h.items.back().mm.setWidth(cols[2].x - 59);
    // The code field spans from the month column to the right edge: 135 to 195.9 mm, so 60.9 mm
    // wide.
    Item code = field(cols[2].x, 1, cols[3].x + cols[3].w - cols[2].x,
                      QStringLiteral("Codigocliente"), {}, Align::Left, 9, true);
    code.text = QStringLiteral("Código: ");
    h.items.push_back(code);
    g.headers.push_back(h);
    g.footers.push_back(sumLine(BandKind::GroupFooter, {cols[3]}, {"total"},
                                QStringLiteral("Sub Total R$"), kTotalMask));
    l.groups.push_back(g);
    // The detail row joins mes and ano with a slash. Values 3 and 2024 print as "3/2024".
    Band d = form::band(
        BandKind::Detail, 4.6,
        {exprField(
             cols[2].x, 0.3, cols[2].w,
             [](const Record &r) {
                 return QVariant(r.value(QStringLiteral("mes")).toString() + u'/' +
                                 r.value(QStringLiteral("ano")).toString());
             },
             {}, Align::Left, 8.5),
         field(cols[3].x, 0.3, cols[3].w, QStringLiteral("total"), kMoney, Align::Right, 8.5)});
    l.detail.push_back(d);
    // The count and grand total repeat under the total column what the group footers summed per
    // description.
    l.summary.push_back(countAndSum(cols[3], QStringLiteral("Total de Itens Listados => "),
                                    QStringLiteral("total"), kTotalMask));
    return l;
}

// --- TRptMovimentacaoAnualColunas

// A boxed cell as tall as its line.
Item cell(Item it, double h) {
    // The top is forced to 0 and the height to the band's height, so adjacent boxed cells line up
    // in a grid whatever position the item had.
    it.boxed = true;
    it.mm.setTop(0);
    it.mm.setHeight(h);
    return it;
}

Layout annualColumns(const RunData &) {
    // twelve months of 18 mm after the 33 mm name column put the total at 33 + 216 = 249 mm,
    // leaving 277 - 249 = 28 mm for it.
    constexpr double nameW = 33, monthW = 18, h = 5, pt = 6.5;
    const double totalX = nameW + 12 * monthW;
    const double totalW = kLandscape - totalX;
    Layout l;
    l.paper = Paper::A4Landscape;
    // kCompany and kTitle are placeholders. ReportForm's constructor fills them in the layout's
    // texts map with the company name and the title line.
    l.pageHeader.push_back(form::band(
        BandKind::PageHeader, 16,
        {text(0, 1, kLandscape, kCompany, {}, 12, true),
         text(0, 7.5, kLandscape, kTitle, {}, 10, true), hline(0, 13.5, kLandscape, 0.4)}));
    static const char *const months[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                         "Maio",     "Junho",     "Julho",    "Agosto",
                                         "Setembro", "Outubro",   "Novembro", "Dezembro"};
    // The title, row and total bands share height h, so their boxed cells form one grid.
    Band titles = form::band(BandKind::ColumnHeader, h, {});
    titles.titles = true;
    Band row = form::band(BandKind::Detail, h, {});
    Band total = form::band(BandKind::Summary, h, {});
    titles.items.push_back(
        cell(label(0, 0, nameW, QStringLiteral("Tipo de Recebimento"), 7, true), h));
    Item name = cell(field(0, 0, nameW, QStringLiteral("descricao"), {}, Align::Left, pt), h);
    row.items.push_back(name);
    total.items.push_back(cell(label(0, 0, nameW, QStringLiteral("Total R$"), 7, true), h));
    // Column names are zero-padded: m = 0 gives total01 and m = 11 gives total12. The x position
    // steps by 18 mm, so March (m = 2) starts at 69 mm. The months are labelled in calendar order,
    // which is why the definition's compute rejects periods of more than twelve months.
    for (int m = 0; m < 12; ++m) {
        const double x = nameW + m * monthW;
        const QString col = QStringLiteral("total%1").arg(m + 1, 2, 10, QLatin1Char('0'));
        titles.items.push_back(
            cell(label(x, 0, monthW, QString::fromUtf8(months[m]), 7, true, Align::Center), h));
        // A month without payments is null: its cell stays blank.
        row.items.push_back(cell(field(x, 0, monthW, col, kMoney, Align::Right, pt), h));
        // Totals use the narrower grid mask and bold text to fit the 18 mm cells.
        total.items.push_back(
            cell(sum(x, 0, monthW, col, kGridMask, {}, Align::Right, pt, true), h));
    }
    titles.items.push_back(
        cell(label(totalX, 0, totalW, QStringLiteral("Total R$"), 7, true, Align::Center), h));
    row.items.push_back(
        cell(field(totalX, 0, totalW, QStringLiteral("totalgeral"), kMoney, Align::Right, pt), h));
    total.items.push_back(cell(
        sum(totalX, 0, totalW, QStringLiteral("totalgeral"), kGridMask, {}, Align::Right, pt, true),
        h));
    l.columnHeader.push_back(titles);
    l.detail.push_back(row);
    l.summary.push_back(total);
    return l;
}

// --- TRptResumoQuitadoAnual and its chart

// The largest size up to `pt` at which `text` fits `room` millimetres.
double fittedPt(const QString &text, double room, double pt, bool bold = false) {
    // The text is measured at the requested size first, and pt comes back unchanged when it fits.
    PrintedItem probe;
    probe.text = text;
    probe.pt = pt;
    probe.bold = bold;
    const double need = textWidthMm(probe);
    if (need <= room) return pt;
    // Glyph widths do not scale exactly with the size: step down until it fits.
    probe.pt = std::floor(pt * room / need * 10) / 10;
    while (probe.pt > 3 && textWidthMm(probe) > room) probe.pt -= 0.1;
    return probe.pt;
}

Item chartLabel(double x, double y, double w, const QString &t, double pt) {
    // Chart labels are centred and not bold. They are shrunk to the width given, which is a bar's
    // slot, and flagged as drawing like the bars.
    Item it = label(x, y, w, t, fittedPt(t, w, pt), false, Align::Center);
    it.drawing = true;
    return it;
}

// One bar per row (mes01, labelled by descricao), up to twelve a band, all
// bands on one scale, each bar in its own colour with its value above it.
std::vector<Band> chart(const cr::ResultSet &rows, double width) {
    // Twelve fill colours. Bar k takes palette[k % 12], and since every band starts at a multiple
    // of twelve, each band repeats the same colour order.
    static const quint32 palette[] = {0xFF4472C4, 0xFFED7D31, 0xFF70AD47, 0xFFFFC000,
                                      0xFF5B9BD5, 0xFFA5A5A5, 0xFF264478, 0xFF9E480E,
                                      0xFF43682B, 0xFF997300, 0xFF7030A0, 0xFFC00000};
    constexpr int perBand = 12;
    // A 70 mm plot starting 6 mm into the band. The labels use 7 pt before any shrinking.
    constexpr double plotTop = 6, plotH = 70, pt = 7;
    int valueCol = -1, textCol = -1;
    // Column names match case-insensitively; a later duplicate overrides an earlier one.
    for (int c = 0; c < rows.columns.size(); ++c) {
        if (rows.columns[c].name.compare(u"mes01", Qt::CaseInsensitive) == 0) valueCol = c;
        if (rows.columns[c].name.compare(u"descricao", Qt::CaseInsensitive) == 0) textCol = c;
    }
    std::vector<Band> out;
    // With no mes01 column or no rows, the report has no chart bands.
    if (valueCol < 0 || rows.rows.isEmpty()) return out;
    std::vector<double> values;
    for (const cr::Row &r : rows.rows)
        values.push_back(r.value(valueCol, rows.columns[valueCol]).toDouble());
    // Clamping top to at least 0 and bottom to at most 0 keeps the zero line inside the plot. If
    // every value is 0 the range is 0 and no chart is drawn. For example, values 100 and -50 give
    // scale 70 / 150 ≈ 0.467 and zeroY = 6 + 100 × 0.467 ≈ 52.7 mm.
    const double top = std::max(0.0, *std::max_element(values.begin(), values.end()));
    const double bottom = std::min(0.0, *std::min_element(values.begin(), values.end()));
    if (top - bottom <= 0) return out;
    const double scale = plotH / (top - bottom);
    const double zeroY = plotTop + top * scale;
    // Points converted to millimetres (0.3528 mm each) times 1.45 line spacing: at 7 pt this is
    // about 3.58 mm per label line.
    const double labelH = pt * 0.3528 * 1.45;
    // Values of bars below zero go under them: the month labels move down.
    const double monthY = plotTop + plotH + (bottom < 0 ? labelH + 1 : 1);
    // Bars as wide on every band; a few months do not get slivers.
    const double slot = (width - 4) / std::clamp(int(values.size()), 6, perBand);
    // Rows are cut into bands of twelve: thirty rows make bands of 12, 12 and 6, all on the same
    // scale and zero line.
    for (int first = 0; first < int(values.size()); first += perBand) {
        const int n = std::min(perBand, int(values.size()) - first);
        // The height leaves room below the plot for two label lines plus 3 mm.
        Band b = form::band(BandKind::Summary, monthY + 2 * labelH + 3, {});
        // Centres the n slots. Six slots of 16 mm take 96 mm, so they start at 2 + (191.9 - 96) /
        // 2 ≈ 50 mm.
        const double left = 2 + (width - 4 - n * slot) / 2;
        b.items.push_back(hline(2, zeroY, width - 4, 0.3));
        for (int i = 0; i < n; ++i) {
            const int k = first + i;
            const double v = values[size_t(k)];
            const double x = left + i * slot;
            const double barH = std::fabs(v) * scale;
            const double barY = v >= 0 ? zeroY - barH : zeroY;
            // The bar fills the middle 60% of its slot. It rises from the zero line when positive
            // and hangs below it when negative.
            Item bar = rect(x + slot * 0.2, barY, slot * 0.6, barH);
            bar.fill = palette[k % 12];
            bar.drawing = true;
            b.items.push_back(bar);
            // The value label sits just above a positive bar and just below a negative one. That
            // is why negative values push the month labels down.
            const double valueY = v >= 0 ? barY - labelH - 0.3 : barY + barH + 0.3;
            b.items.push_back(chartLabel(x, valueY, slot, br::formatFloat(kMoney, v), pt));
            // "MARÇO/2024" on two lines, the month over its year.
            const QString t = textCol < 0
                                  ? QString()
                                  : rows.rows[k].value(textCol, rows.columns[textCol]).toString();
            const qsizetype slash = t.lastIndexOf(u'/');
            // Text with no slash prints on one line. Otherwise only the part before the last slash
            // goes here.
            b.items.push_back(chartLabel(x, monthY, slot, slash < 0 ? t : t.left(slash), pt));
            if (slash >= 0)
                b.items.push_back(chartLabel(x, monthY + labelH, slot, t.mid(slash + 1), pt));
        }
        out.push_back(b);
    }
    return out;
}

Layout paidByMonth(const RunData &data) {
    const std::vector<Col> cols{{0, 120}, {122, 50, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Emissão: "),
                                            QStringLiteral("Página: ")));
    l.columnHeader.push_back(form::titles(cols, {"Mês de Recebimento", "Total R$"}));
    // Each row's descricao labels a month, and mes01 holds its amount. The chart draws the same
    // two columns.
    l.detail.push_back(form::row(cols, {"descricao", "mes01"}, {{}, kMoney}));
    l.summary.push_back(countAndSum(cols[1], QStringLiteral("Total de Itens Listados => "),
                                    QStringLiteral("mes01"), kTotalMask));
    // The chart is appended to the summary after the count and total. It is drawn only when rows
    // were computed or passed in, and it is sized to the letter width.
    if (data.rows)
        for (Band &b : chart(*data.rows, kLetter)) l.summary.push_back(std::move(b));
    return l;
}

// --- TRptReceberPgJuros

Layout interest(const RunData &) {
    // Ten columns; the last ends at 253 + 24 = 277 mm, the landscape width.
    const std::vector<Col> cols{{0, 56},
                                {58, 21},
                                {81, 20},
                                {103, 20},
                                {125, 26, Align::Right},
                                {153, 26, Align::Right},
                                {181, 15, Align::Right},
                                {198, 26, Align::Right},
                                {226, 25, Align::Right},
                                {253, 24, Align::Right}};
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::DateTime,
                                            QStringLiteral("Data/Hora :  "),
                                            QStringLiteral("Página: ")));
    // DifJurosorig has no title; its empty one keeps it a column of its own.
    l.columnHeader.push_back(form::titles(
        cols, {"Nome do Cliente ", "Nº Nota", "Dt.Emissão", "Vencimento", "Vl.Original",
               "Valor C/Juros", "D.Atraso", "Total Pgto.", "Diferença", ""}));
    Group g;
    // Grouped by payment date. Each date gets a caption and a subtotal of the original value, the
    // total paid and the difference.
    g.field = QStringLiteral("Dataquitacao");
    g.headers.push_back(groupHeader(QStringLiteral("Data de Quitação => "), g.field));
    // The group footers and the grand total share these three columns and fields, so their sums
    // line up.
    const std::vector<Col> summed{cols[4], cols[7], cols[8]};
    const QStringList summedFields{"Valor", "TotalPg", "Diferenca"};
    g.footers.push_back(
        sumLine(BandKind::GroupFooter, summed, summedFields, QStringLiteral("Sub-Total R$ =>")));
    l.groups.push_back(g);
    l.detail.push_back(form::row(
        cols,
        {"Nome", "CodigoNota", "DataEmissao", "DataVenc", "Valor", "valorcomjuros", "Mdias",
         "TotalPg", "Diferenca", "DifJurosorig"},
        {{}, {}, {}, {}, kMoney, kMoney, QStringLiteral("#####"), kMoney, kMoney, kMoney}));
    // The row count shares the grand total's line at y 0.5, to the left of the caption. The count
    // label takes 0 to 56 mm and the count 58 to 79 mm.
    Band s = sumLine(BandKind::Summary, summed, summedFields, QStringLiteral("Valor Total => "));
    s.items.push_back(label(0, 0.5, 56, QStringLiteral("Quant.Listado Vales => "), 8.5, true));
    s.items.push_back(sys(ItemKind::RowCount, 58, 0.5, 21, {}, 8.5, Align::Right));
    l.summary.push_back(s);
    return l;
}

// --- TRptReceberIndvidualCliente1

Layout individual(const RunData &) {
    // The value column ends at 163 + 32.9 = 195.9 mm, the letter width.
    const std::vector<Col> cols{
        {0, 18, Align::Right}, {21, 110}, {133, 28}, {163, 32.9, Align::Right}};
    Layout l;
    l.paper = Paper::LetterPortrait;
    l.pageHeader.push_back(form::pageHeader(kLetter, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Pagina : ")));
    Group g;
    g.field = QStringLiteral("DataEmissao");
    // Column titles are a group header here, not a column header, so they print again at each
    // emission date, above that date's caption.
    g.headers.push_back(form::titles(cols, {"Codigo", "Nome do Cliente", "Nº Nota", "Valor R$"},
                                     false, BandKind::GroupHeader));
    g.headers.push_back(groupHeader(QStringLiteral("Data de Emissão => "), g.field));
    // The footer sums Valor per emission date. The summary sums it over the whole period, with a
    // wider caption.
    g.footers.push_back(sumLine(BandKind::GroupFooter, {cols[3]}, {"Valor"},
                                QStringLiteral("Total nesta Data =>    "), kMoney, 50));
    l.groups.push_back(g);
    l.detail.push_back(
        form::row(cols, {"CodigoCliente", "Nome", "Controles", "Valor"}, {{}, {}, {}, kMoney}));
    l.summary.push_back(sumLine(BandKind::Summary, {cols[3]}, {"Valor"},
                                QStringLiteral("Total em Todo o Periodo =>    "), kMoney, 60));
    return l;
}

// --- TRptPorTipoPagamento

Layout byPaymentKind(const RunData &) {
    // The total column ends at 156 + 34 = 190 mm, the A4 portrait width.
    const std::vector<Col> cols{{0, 80}, {82, 22}, {106, 24}, {132, 22}, {156, 34, Align::Right}};
    Layout l;
    l.paper = Paper::A4Portrait;
    l.pageHeader.push_back(form::pageHeader(kPortrait, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Página : ")));
    l.columnHeader.push_back(form::titles(
        cols, {"Nome do Cliente", "Nº Nota", "Nº Contr.", "Dt.Quitação", "Total Pgto."}));
    Group g;
    // One group per Grupo value, with its own subtotal of TotalPg and a grand total at the end.
    g.field = QStringLiteral("Grupo");
    g.headers.push_back(groupHeader(QStringLiteral("Tipo de Pagamento => "), g.field));
    g.footers.push_back(
        sumLine(BandKind::GroupFooter, {cols[4]}, {"TotalPg"}, QStringLiteral("Total do Tipo R$")));
    l.groups.push_back(g);
    l.detail.push_back(form::row(cols,
                                 {"Nome", "CodigoNota", "Controles", "DataQuitacao", "TotalPg"},
                                 {{}, {}, {}, {}, kMoney}));
    l.summary.push_back(
        sumLine(BandKind::Summary, {cols[4]}, {"TotalPg"}, QStringLiteral("Total Geral R$")));
    return l;
}

// --- TRptResumoVencimento

Layout aging(const RunData &) {
    std::vector<Col> cols{{0, 18, Align::Right}, {21, 75}};
    // Six money columns 30 mm apart starting at 98 mm. The last one, at 98 + 150 = 248 mm, is 29
    // mm wide so it ends at 277.
    for (int i = 0; i < 6; ++i) cols.push_back({98.0 + i * 30, i < 5 ? 28.0 : 29.0, Align::Right});
    Layout l;
    l.paper = Paper::A4Landscape;
    l.pageHeader.push_back(form::pageHeader(kLandscape, ItemKind::Date, QStringLiteral("Data : "),
                                            QStringLiteral("Página : ")));
    l.columnHeader.push_back(
        form::titles(cols, {"Código", "Cliente", "A vencer", "1 a 30 dias", "31 a 60 dias",
                            "61 a 90 dias", "Mais de 90 dias", "Total R$"}));
    const QStringList money{"AVencer", "Dias30", "Dias60", "Dias90", "Mais90", "Total"};
    // The code and name come first, unmasked, followed by the six money fields in the column
    // order.
    l.detail.push_back(form::row(cols, QStringList{"CodigoCliente", "Nome"} + money,
                                 {{}, {}, kMoney, kMoney, kMoney, kMoney, kMoney, kMoney}));
    // Columns 2 to 7 line up with the six money fields, so each bucket and the overall total get
    // their own sum.
    l.summary.push_back(sumLine(BandKind::Summary, std::vector<Col>(cols.begin() + 2, cols.end()),
                                money, QStringLiteral("Total R$ =>")));
    return l;
}

}  // namespace

// One ReportDef is reused: each push_back stores a copy, and any field not reassigned carries over
// to the next report. Hence the explicit resets of fiscal, jobTitle, captionWithFee and compute
// further down. The two reports below TRptMovimentacaoAnual set no caption, so they keep its
// caption.
void addSummaries(std::vector<ReportDef> &d) {
    ReportDef r;

    r.name = QStringLiteral("TRptResumoNovo");
    r.caption = QStringLiteral("Relatorio Resumido Financeiro no Periodo : ");
    r.layout = summary;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computeSummary(c, q.dataI, q.dataF);
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptReceberSintetico");
    r.jobTitle = kPercVenda;
    r.caption = QStringLiteral("Relatório Sintético das Mensalidades Quitadas no Período: ");
    // With fiscal set, ReportForm maps the fiscal setting to a mode. A setting that maps to none
    // makes the form produce nothing.
    r.fiscal = true;
    r.layout = synthetic;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computeSynthetic(c, q.dataI, q.dataF, q.fiscalSetting);
    };
    d.push_back(r);

    // The annual reports keep no row under a setting other than F, N or A.
    r.fiscal = false;
    r.name = QStringLiteral("TRptMovimentacaoAnual");
    r.jobTitle = kPercVenda;
    r.caption = QStringLiteral("Relatório de Movimentação Anual no Período: ");
    r.layout = annualByMonth;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computeAnnual(c, q.dataI, q.dataF, q.fiscalSetting).byMonth;
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptMovimentacaoAnualColunas");
    r.jobTitle = kPercVenda;
    r.layout = annualColumns;
    // The exception is thrown from compute, which ReportForm's constructor calls, so an over-long
    // period fails at construction before any page exists.
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        // Two Marches would share one column.
        if (spansMoreThanTwelveMonths(q.dataI, q.dataF))
            throw std::invalid_argument(
                QStringLiteral("O período não pode passar de 12 meses.").toStdString());
        return computeAnnual(c, q.dataI, q.dataF, q.fiscalSetting).columns;
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptResumoQuitadoAnual");
    r.jobTitle = kPercVenda;
    r.layout = paidByMonth;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computePaidByMonth(c, q.dataI, q.dataF);
    };
    d.push_back(r);

    // From here on the print job title is empty and the fiscal setting decides again whether a
    // form produces anything.
    r.jobTitle.clear();
    r.fiscal = true;
    r.name = QStringLiteral("TRptReceberPgJuros");
    r.caption = QStringLiteral("Relação Geral de Contas a Receber Quitado com Juros no Período: ");
    // titleText uses this caption instead of caption when the receivables fine setting is above
    // zero.
    r.captionWithFee =
        QStringLiteral("Relação Geral de Contas a Receber Quitado com Juros e Multa no Período: ");
    r.layout = interest;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computeInterest(c, q.dataI, q.dataF, q.fiscalSetting, cr::settings().lateCharges());
    };
    d.push_back(r);
    // Cleared right after the copy so the following reports fall back to caption.
    r.captionWithFee.clear();

    r.name = QStringLiteral("TRptPorTipoPagamento");
    r.caption = QStringLiteral("Recebimentos por Tipo de Pagamento no Periodo: ");
    r.layout = byPaymentKind;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        return computeByPaymentKind(c, q.dataI, q.dataF, q.fiscalSetting);
    };
    d.push_back(r);

    r.name = QStringLiteral("TRptResumoVencimento");
    r.caption = QStringLiteral("Resumo Contas a Receber Por data de Vencimento no Periodo: ");
    r.layout = aging;
    r.compute = [](cr::Connection &c, const ReportRequest &q) {
        // Only the end date is passed; the aging report has no start of period.
        return computeAging(c, q.dataF, q.fiscalSetting);
    };
    d.push_back(r);

    // A plain listing: the setting narrows it by Nfce alone, no test on Pago.
    r.name = QStringLiteral("TRptReceberIndvidualCliente1");
    r.caption = QStringLiteral("Relatorio de Contas a Receber Individual Por Cliente no Periodo: ");
    // With compute reset to null, nothing is precomputed. ReportForm runs this SQL with the period
    // and the client code bound, and filters the rows through rowFilter.
    r.sql = kIndividualSql;
    r.byClient = true;
    r.fiscalNfceOnly = true;
    r.compute = nullptr;
    r.layout = individual;
    d.push_back(r);
}

}  // namespace reports
