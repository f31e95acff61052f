// The overdue notice: front (one letter per client) and back (an
// addressing panel per open installment).
#include "core/brformat.h"
#include "core/routines.h"
#include "core/settings.h"
#include "reports/forms.h"
#include "reports/frame.h"
#include "receivables/installments.h"

namespace reports {

using namespace rpt;

namespace {

// Open installments due in the period, ordered by name then due date. The front groups on
// CodigoCliente. Nfce, Pago and NFCancelada are selected for the fiscal filter and for
// dueOnPrintDate.
const QString kAtrasoSql = QStringLiteral(
    "SELECT Controle, CodigoNota, Contro, CodigoCliente, Nome, CodigoFilial, Controles, "
    "iCodTitulotlan, bdeParcelatlan, bateParcelatlan, DataEmissao, DataVenc, DataQuitacao, "
    "dInativotLan, Data1Carta, Data2Carta, Valor, Desconto, sValJurostlan, sValDescontotlan, "
    "Cartorio, Carta01, Carta02, Condicao, Diferenca, Obs, Tipo, Fechada, Opcao, Total, TotalPg, "
    "Nfce, Pago, NFCancelada FROM Receber WHERE   (DataVenc >=:DataI)   AND  (DataVenc <=:DataF)  "
    "AND  "
    "(DataQuitacao IS NULL)  Order By Nome,DataVenc");
// The back side reads the same rows in the same order, so its panels follow the letters.
const QString kVersoAtrasoSql = QStringLiteral(
    "SELECT * FROM Receber WHERE (DataVenc >=:DataI)  AND  (DataVenc <=:DataF)  AND  (DataQuitacao "
    "IS NULL)   Order By Nome,DataVenc");
// Address columns of the clients the back side prints, read before the
// letters stream, since no other statement may run while they do.
const QString kVersoClientesSql = QStringLiteral(
    "SELECT Codigocliente, Endereco, Numero, Complemento, Bairro, Cidade, Cep FROM cliente WHERE "
    "Codigocliente IN (SELECT CodigoCliente FROM Receber WHERE (DataVenc >=:DataI)  AND  (DataVenc "
    "<=:DataF)  AND  (DataQuitacao IS NULL)) ORDER BY Contador");

constexpr double kWidth = 190;
// Height added to the letter's footer when PIX data exists.
constexpr double kPixBlock = 40;  // what the PIX lines take under the total
constexpr int kPixChunk = 90;     // characters of "copia e cola" a line

// The amount due on the print date of a listed installment still owed
// (not cancelled, not refinanced, above zero), rounded to the cent.
Expr dueOnPrintDate(const QDate &printDate, double jurosDia) {
    // The result is summed over a client's rows by the *OfSum items, giving that client's total
    // due on the print date.
    return [printDate, jurosDia](const Record &r) {
        auto is = [&r](const char *col, const char *flag) {
            return r.value(QString::fromLatin1(col))
                       .toString()
                       .trimmed()
                       .compare(QLatin1String(flag), Qt::CaseInsensitive) == 0;
        };
        const double valor = r.value(QStringLiteral("Valor")).toDouble();
        const double desconto = r.value(QStringLiteral("Desconto")).toDouble();
        // Cancelled, refinanced or valueless rows count as 0, so they add nothing to the sum.
        // Example: Valor 50 with Desconto 50 gives 0.
        if (is("NfCancelada", "S") || is("Pago", "F") || !(RoundDecimals(2, valor - desconto) > 0))
            return QVariant(0.0);
        // receivables::dueOf computes the amount from DataVenc up to printDate at jurosDia. Its
        // mtotalPg is rounded to the cent.
        return QVariant(RoundDecimals(
            2, receivables::dueOf(valor, desconto, r.value(QStringLiteral("DataVenc")).toDate(),
                                 printDate, jurosDia)
                   .mtotalPg));
    };
}

// The lines under the total: the amount due with interest on the print
// date and its PIX code, the transaction id and the "copia e cola" text.
std::vector<Item> pixBlock(const pix::Merchant &merchant, const QDate &printDate) {
    const Expr due = dueOnPrintDate(printDate, cr::settings().jurosDia);
    // The txid is "CL", then the client's code, then the print date as yyyyMMdd. The record
    // pointer may be null, and then the code part is left out.
    auto txid = [printDate](const Record *r) {
        return QStringLiteral("CL") +
               (r ? keyText(r->value(QStringLiteral("CodigoCliente"))) : QString()) +
               printDate.toString(QStringLiteral("yyyyMMdd"));
    };
    // Empty when the total is under one cent or when building the payload fails. Every item below
    // tests this to decide whether it prints.
    auto payload = [merchant, txid](double total, const Record *r) {
        const qint64 cents = pix::toCents(total);
        return cents > 0 ? pix::payload(merchant, cents, txid(r)).value_or(QString()) : QString();
    };
    std::vector<Item> items{
        textOfSum(
            0, 8, kWidth, due,
            [printDate](double total, const Record *) {
                // Prints nothing when the total is zero, so a client owing nothing gets no amount
                // line.
                return pix::toCents(total) > 0
                           ? QStringLiteral("Para pagamento em %1 (com juros): R$ %2")
                                 .arg(br::formatDate(printDate),
                                      br::formatFloat(QStringLiteral("#,##0.00"),
                                                      RoundDecimals(2, total)))
                           : QString();
            },
            10, true),
        qrOfSum(0, 14, 32, due, payload),
        textOfSum(
            36, 16, kWidth - 36, due,
            [payload, txid](double total, const Record *r) {
                // The payload is rebuilt for each item from the same total and record, so every
                // item agrees on whether a code exists. pix::txId gives the form of the txid that
                // is printed.
                return payload(total, r).isEmpty()
                           ? QString()
                           : QStringLiteral("Transação: ") + pix::txId(txid(r));
            },
            8.5),
        textOfSum(
            36, 22, kWidth - 36, due,
            [payload](double total, const Record *r) {
                return payload(total, r).isEmpty() ? QString()
                                                   : QStringLiteral("PIX copia e cola:");
            },
            8, true)};
    // Three lines of 90 characters at y 26, 29.6 and 33.2, beside the QR code.
    for (int i = 0; i < 3; ++i)
        items.push_back(textOfSum(
            36, 26 + i * 3.6, kWidth - 36, due,
            [payload, i](double total, const Record *r) {
                return payload(total, r).mid(i * kPixChunk, kPixChunk);
            },
            7));
    return items;
}

// One letter per client: a group on CodigoCliente whose header opens the letter and whose footer
// closes it with the total.
Layout atraso(const RunData &data) {
    Layout l;
    l.paper = Paper::A4Portrait;
    l.pageHeader.push_back(form::band(
        BandKind::PageHeader, 16,
        {text(0, 1, 140, kCompany, {}, 16, true),
         sys(ItemKind::Date, 140, 1, 50, {}, 10, Align::Right), hline(0, 12, kWidth, 0.4)}));
    Group g;
    g.field = QStringLiteral("CodigoCliente");
    // Each client's letter starts on a new page.
    g.newPage = true;
    Band h = form::band(
        BandKind::GroupHeader, 44,
        {field(0, 4, kWidth, QStringLiteral("Nome"), {}, Align::Left, 11, true),
         label(0, 14, kWidth, QStringLiteral("Ref. Prestação Vencida"), 11, true, Align::Center),
         label(0, 24, kWidth,
               QStringLiteral("Comunicamos ao Sr. (a) que a prestação de sua compra, está em "
                              "atraso desde"),
               10),
         label(10, 36, 40, QStringLiteral("Nº do Título"), 9.5, true),
         label(55, 36, 30, QStringLiteral("Dt.Emissão"), 9.5, true),
         label(90, 36, 30, QStringLiteral("Vencimento "), 9.5, true),
         label(130, 36, 35, QStringLiteral("Valor R$"), 9.5, true, Align::Right),
         hline(10, 42, 155, 0.25)});
    // Item 0 is the Nome field, and its text prints as a prefix before the name.
    h.items[0].text = QStringLiteral("Sr(a) : ");
    g.headers.push_back(h);
    Band footer = form::band(
        BandKind::GroupFooter, 112,
        {hline(130, 1, 35, 0.3),
         sum(130, 2, 35, QStringLiteral("Valor"), QStringLiteral("#,##0.00"), {}, Align::Right, 10,
             true),
         label(0, 16, kWidth,
               QStringLiteral(
                   "Solicitamos sua especial atenção para o ocorrido, pois a pontualidade faz o "
                   "bom crédito."),
               10),
         label(0, 24, kWidth, QStringLiteral("Contamos com a sua presença o mais breve possível."),
               10),
         label(0, 38, kWidth, QStringLiteral("Atenciosamente"), 10),
         label(0, 62, kWidth, QStringLiteral("________________________________________________"),
               10, false, Align::Center),
         label(0, 68, kWidth, QStringLiteral("Dep. de Crédito e Cobrança"), 10, false,
               Align::Center),
         label(0, 104, kWidth,
               QStringLiteral(
                   "Nota: Ao recebimento deste Aviso, já estiver pago, queira desconsiderá-lo."),
               8.5)});
    // The total goes under "Valor R$", the fourth cell of the title line.
    footer.items[1].sheetColumn = 3;
    // data.pix is set by prepareAtraso. The footer grows from 112 to 152, and every item after the
    // rule and the sum moves down 40: "Atenciosamente" from 38 to 78, the closing note from 104 to
    // 144.
    if (data.pix) {
        // Room under the total; what followed it moves down.
        footer.height += kPixBlock;
        for (size_t i = 2; i < footer.items.size(); ++i) footer.items[i].mm.translate(0, kPixBlock);
        // The PIX items use y 8 to about 36, the space freed between the sum at 2 and the first
        // moved text, now at 56.
        for (Item &it : pixBlock(*data.pix, data.printDate)) footer.items.push_back(std::move(it));
    }
    g.footers.push_back(footer);
    l.groups.push_back(g);
    l.detail.push_back(
        form::band(BandKind::Detail, 5.5,
                   {field(10, 0.5, 40, QStringLiteral("CodigoNota"), {}, Align::Left, 10),
                    field(55, 0.5, 30, QStringLiteral("DataEmissao"), {}, Align::Left, 10),
                    field(90, 0.5, 30, QStringLiteral("DataVenc"), {}, Align::Left, 10),
                    field(130, 0.5, 35, QStringLiteral("Valor"), QStringLiteral("#,##0.00"),
                          Align::Right, 10)}));
    return l;
}

// The back side: one page per open installment, addressed to the row's client, with the shop as
// sender.
Layout versoAtraso(const RunData &data) {
    // The client record behind a row, found by its code.
    auto client = [clients = data.clients](const Record &r, const char *col) {
        return clients.value(keyText(r.value(QStringLiteral("CodigoCliente"))))
            .value(QString::fromLatin1(col));
    };
    auto company = [&data](const char *col) {
        return data.company.value(QString::fromLatin1(col)).toString();
    };
    // The comma and house number are added only when the shop has a number.
    const QString street =
        company("endereco") +
        (company("numero").isEmpty() ? QString() : QStringLiteral(", ") + company("numero"));
    // The separator is always printed, even when district or city is empty.
    const QString district = company("bairro") + QStringLiteral(" - ") + company("cidade");

    Layout l;
    l.paper = Paper::A4Portrait;
    // The sender: the name line prints the row's name, the rest is the shop.
    l.pageHeader.push_back(
        form::band(BandKind::PageHeader, 40,
                   {field(20, 10, 150, QStringLiteral("Nome"), {}, Align::Left, 11, true),
                    label(20, 17, 150, street, 10), label(20, 23, 150, district, 10),
                    label(20, 29, 150, company("tel1"), 10)}));
    // One 11 pt line of the address panel, with its label printed before the value.
    auto line = [](double y, Expr e, const QString &prefix, double x = 20, double w = 150) {
        Item it = exprField(x, y, w, std::move(e), {}, Align::Left, 11);
        it.text = prefix;
        return it;
    };
    Band d = form::band(
        BandKind::Detail, 200,
        {line(
             150, [](const Record &r) { return r.value(QStringLiteral("Nome")); },
             QStringLiteral("Ilmo(a) Sr.(a) ")),
         line(
             158,
             [client](const Record &r) {
                 // The comma is always printed here, even when the client has no number.
                 return QVariant(client(r, "endereco").toString() + QStringLiteral(", ") +
                                 client(r, "numero").toString());
             },
             QStringLiteral("Endereço : ")),
         line(
             166, [client](const Record &r) { return client(r, "complemento"); },
             QStringLiteral("Complemento : ")),
         line(
             174, [client](const Record &r) { return client(r, "bairro"); }, {}, 20, 80),
         line(
             174, [client](const Record &r) { return client(r, "cidade"); }, {}, 105, 65),
         line(182, [client](const Record &r) { return client(r, "cep"); }, {})});
    // The detail band fills the rest of the page, so each installment gets a page of its own.
    d.fillPage = true;
    l.detail.push_back(d);
    return l;
}

// The shop's PIX data, when the letters carry a code; the day they are
// printed, which the amount due is computed to.
void prepareAtraso(cr::Connection &, const ReportRequest &req, RunData &data) {
    // The amount due and the txid date both come from the day the run started.
    data.printDate = req.now.date();
    data.pix = pix::merchantFromSettings(data.company.value(QStringLiteral("nome")).toString(),
                                         data.company.value(QStringLiteral("cidade")).toString());
}

// Client addresses are read up front and looked up per row by versoAtraso. keyText normalises the
// code, so 6048.0 and "6048" meet on the same key, and the first row for a key is the one kept.
void prepareVerso(cr::Connection &conn, const ReportRequest &req, RunData &data) {
    cr::Params p;
    p.set(QStringLiteral("DataI"), req.dataI);
    p.set(QStringLiteral("DataF"), req.dataF);
    for (const QVariantHash &c : allRows(conn, kVersoClientesSql, p)) {
        const QString key = keyText(c.value(QStringLiteral("codigocliente")));
        if (!data.clients.contains(key)) data.clients.insert(key, c);
    }
}

}  // namespace

// r is reused, so the back side inherits fiscal = true and hasTitle = false from the front.
void addLetters(std::vector<ReportDef> &d) {
    ReportDef r;
    r.fiscal = true;
    r.hasTitle = false;
    r.name = QStringLiteral("TRptAtraso");
    r.sql = kAtrasoSql;
    r.prepare = prepareAtraso;
    r.layout = atraso;
    d.push_back(r);

    r.name = QStringLiteral("TRptVersoAtraso");
    r.sql = kVersoAtrasoSql;
    r.prepare = prepareVerso;
    r.layout = versoAtraso;
    d.push_back(r);
}

}  // namespace reports
