// The payment booklet (carnê): one slip per installment of a note, three
// to an A4 page, each with the shop's stub and the client's part carrying
// the PIX code of its amount.
#include <QRegularExpression>
#include <algorithm>

#include "core/brformat.h"
#include "core/routines.h"
#include "core/settings.h"
#include "reports/carne.h"
#include "reports/forms.h"
#include "reports/frame.h"

namespace reports {

using namespace rpt;

namespace {

// Read only for the company name and city handed to the PIX merchant.
const QString kCompanySql = QStringLiteral("select * from configuracao");
// Every installment of one note, by due date with Controle as tie-break. noteSlips numbers the
// installments in this order.
const QString kNotaSql = QStringLiteral(
    "SELECT Controle, CodigoNota, CodigoCliente, Nome, DataEmissao, DataVenc, DataQuitacao, "
    "Valor, Desconto, Pago, NFCancelada, Condicao FROM Receber WHERE CodigoNota = :MNota "
    "ORDER BY DataVenc, Controle");
// The notes of the installments asked for, before each note is read whole
// for the numbering. The IN list holds one named parameter per key.
const QString kNotasDasParcelasSql =
    QStringLiteral("SELECT DISTINCT CodigoNota FROM Receber WHERE Controle IN (%1)");

constexpr double kSlip = 92;    // three to the 277 mm an A4 page holds
constexpr double kStub = 50;    // the shop's stub, left of the cut
constexpr double kClient = 56;  // where the client's part starts
constexpr double kQrSide = 38;  // the code, quiet zone included
// Three such lines hold the first 240 characters of the payload.
constexpr int kChunk = 80;      // characters of "copia e cola" a line

// One printed slip. It holds fields read from a Receber row, plus the "i/n" installment text and a
// situacao that stays empty while an amount is owed. It also carries the interest line and the PIX
// payload.
struct Slip {
    qint64 controle = 0;
    QString nota, cliente, nome, parcela, situacao, juros, payload;
    QDate emissao, venc;
    double valor = 0;
};

// Compares after trimming and ignoring case, so " s " matches "S". A null value converts to an
// empty string, which never equals a one-letter flag.
bool is(const QVariant &v, const char *flag) {
    return v.toString().trimmed().compare(QLatin1String(flag), Qt::CaseInsensitive) == 0;
}

// The kept installments of one note (in due-date order), numbered among
// those that are not "DPC" remainders of a partial payment.
std::vector<Slip> noteSlips(cr::Connection &conn, const QString &nota, bool *anyOpen,
                            const QList<qint64> *only) {
    cr::Params p;
    p.set(QStringLiteral("MNota"), nota);
    const QList<QVariantHash> rows = allRows(conn, kNotaSql, p);
    // Rows flagged NFCancelada "S" or Pago "F" are dropped before counting. They neither print nor
    // take an installment number.
    QList<QVariantHash> kept;
    for (const QVariantHash &r : rows)
        if (!is(r.value(QStringLiteral("nfcancelada")), "S") &&
            !is(r.value(QStringLiteral("pago")), "F"))
            kept << r;
    // A remainder is a row whose Condicao starts with "DPC", ignoring case and leading spaces.
    auto remainder = [](const QVariantHash &r) {
        return r.value(QStringLiteral("condicao"))
            .toString()
            .trimmed()
            .startsWith(QStringLiteral("DPC"), Qt::CaseInsensitive);
    };
    // The denominator of "i/n": the number of kept rows that are not remainders.
    const int n = int(std::count_if(kept.cbegin(), kept.cend(),
                                    [&](const QVariantHash &r) { return !remainder(r); }));
    std::vector<Slip> out;
    int i = 0;
    for (const QVariantHash &r : kept) {
        // A remainder carries the number of the installment it is left of.
        if (!remainder(r)) ++i;
        Slip s;
        s.controle = r.value(QStringLiteral("controle")).toLongLong();
        // The chosen-rows filter runs after numbering, so a chosen slip keeps its number within
        // the whole note. Example: choosing only the third of four rows still prints 3/4.
        if (only && !only->contains(s.controle)) continue;
        s.nota = r.value(QStringLiteral("codigonota")).toString();
        s.cliente = keyText(r.value(QStringLiteral("codigocliente")));
        s.nome = r.value(QStringLiteral("nome")).toString();
        // With kept rows A, B (DPC) and C, n is 2 and the slips read 1/2, 1/2 and 2/2. The max
        // calls cover a remainder before any numbered row (i is 0) and a note of remainders only
        // (n is 0); both print as 1/1.
        s.parcela = QStringLiteral("%1/%2").arg(std::max(i, 1)).arg(std::max({n, i, 1}));
        s.emissao = r.value(QStringLiteral("dataemissao")).toDate();
        s.venc = r.value(QStringLiteral("datavenc")).toDate();
        // The amount shown and encoded is Valor minus Desconto, rounded to two decimals.
        s.valor = RoundDecimals(2, r.value(QStringLiteral("valor")).toDouble() -
                                       r.value(QStringLiteral("desconto")).toDouble());
        // Settled rows print PAGO. Any unsettled row sets *anyOpen, even one worth nothing, so
        // anyOpen must point at a bool. An open row with nothing to pay gets a message instead of
        // a code.
        if (!r.value(QStringLiteral("dataquitacao")).isNull())
            s.situacao = QStringLiteral("PAGO");
        else {
            *anyOpen = true;
            if (s.valor <= 0) s.situacao = QStringLiteral("Sem valor a pagar");
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Empty for zero, negative or NaN rates; the negated comparison also rejects NaN. The rate prints
// with up to four decimals.
QString interestLine(double jurosDia) {
    if (!(jurosDia > 0)) return {};
    return QStringLiteral("Após o vencimento: juros de %1% ao dia")
        .arg(br::formatFloat(QStringLiteral("0.####"), jurosDia));
}

// With no PIX key in the settings, returns nullopt without touching the database. Otherwise the
// merchant is built from the company's name and city.
std::optional<pix::Merchant> shopMerchant(cr::Connection &conn) {
    if (cr::settings().pix.chave.trimmed().isEmpty()) return std::nullopt;
    const QVariantHash company = firstRow(conn, kCompanySql);
    return pix::merchantFromSettings(company.value(QStringLiteral("nome")).toString(),
                                     company.value(QStringLiteral("cidade")).toString());
}

// Two modes. With no controles, every kept installment of req.nota is printed. Otherwise it prints
// only the chosen Controle values, which may span several notes.
cr::ResultSet computeCarne(cr::Connection &conn, const ReportRequest &req) {
    bool anyOpen = false;
    std::vector<Slip> slips;
    if (req.controles.isEmpty()) {
        slips = noteSlips(conn, req.nota, &anyOpen, nullptr);
    } else {
        // One named placeholder per key, so three keys give "IN (:k0, :k1, :k2)" with each value
        // bound to its own parameter. An empty list never reaches this branch.
        cr::Params p;
        QStringList holders;
        for (int i = 0; i < req.controles.size(); ++i) {
            holders << QStringLiteral(":k%1").arg(i);
            p.append(QStringLiteral("k%1").arg(i), req.controles[i]);
        }
        for (const QVariantHash &n :
             allRows(conn, kNotasDasParcelasSql.arg(holders.join(QStringLiteral(", "))), p)) {
            // Each note is still read whole so that numbering counts all its installments.
            // noteSlips then keeps only the chosen rows, which are appended to slips.
            std::vector<Slip> more = noteSlips(
                conn, n.value(QStringLiteral("codigonota")).toString(), &anyOpen, &req.controles);
            std::move(more.begin(), more.end(), std::back_inserter(slips));
        }
        // Slips gathered from several notes are merged into one order: due date, then Controle.
        std::stable_sort(slips.begin(), slips.end(), [](const Slip &a, const Slip &b) {
            return a.venc != b.venc ? a.venc < b.venc : a.controle < b.controle;
        });
    }
    // If no printed row is open, the run stops with NotFound, whose message names the note or the
    // chosen rows. A booklet made only of paid slips is refused.
    if (!anyOpen)
        throw NotFound((req.controles.isEmpty()
                            ? QStringLiteral("A nota %1 não tem parcela em aberto.").arg(req.nota)
                            : QStringLiteral("Nenhuma das parcelas escolhidas está em aberto."))
                           .toStdString());

    const std::optional<pix::Merchant> merchant = shopMerchant(conn);
    // Computed once for the run. Only owed slips carry it.
    const QString juros = interestLine(cr::settings().jurosDia);
    cr::ResultSet rs;
    using cr::ColType;
    // The value list passed to fromVariants below follows this column order one for one.
    const std::vector<std::pair<const char *, ColType>> cols{
        {"Controle", ColType::Int},         {"CodigoNota", ColType::String},
        {"CodigoCliente", ColType::String}, {"Nome", ColType::String},
        {"Parcela", ColType::String},       {"DataEmissao", ColType::Date},
        {"DataVenc", ColType::Date},        {"Valor", ColType::Double},
        {"Situacao", ColType::String},      {"Juros", ColType::String},
        {"Pix", ColType::String},           {"TxId", ColType::String}};
    for (const auto &[name, type] : cols) {
        cr::ColumnMeta m;
        m.name = QString::fromLatin1(name);
        m.type = type;
        rs.columns << m;
    }
    for (Slip &s : slips) {
        // Owed means open with a positive amount. Only owed slips get a payload, and only when a
        // merchant exists; a failed payload becomes an empty string. TxId is set only when a
        // payload exists, so the code, transaction line and "copia e cola" text blank out
        // together.
        const bool owed = s.situacao.isEmpty();
        if (owed && merchant)
            s.payload = pix::payload(*merchant, pix::toCents(s.valor),
                                     QStringLiteral("CR%1").arg(s.controle))
                            .value_or(QString());
        rs.rows << cr::Row::fromVariants(
            rs.columns, {s.controle, s.nota, s.cliente, s.nome, s.parcela, s.emissao, s.venc,
                         s.valor, s.situacao, owed ? juros : QString(), s.payload,
                         s.payload.isEmpty() ? QString() : QStringLiteral("CR%1").arg(s.controle)});
    }
    return rs;
}

// Each record fills one detail band kSlip high; 3 × 92 = 276, so three fit on the page.
Layout carne(const RunData &) {
    Layout l;
    l.paper = Paper::A4Portrait;
    const double w = 190;
    // The client's part starts at x 56 and is 134 wide. The QR code takes its right 38, and the
    // text beside the code stops 2 short of it.
    const double cw = w - kClient;  // the client's part
    auto f = [](const char *name) { return QString::fromLatin1(name); };
    // A field item that prints a fixed prefix before the value. An empty prefix prints the value
    // alone.
    auto labelled = [&](double x, double y, double width, const char *prefix, const char *name,
                        double pt = 8.5, bool bold = false, const QString &mask = {}) {
        Item it = field(x, y, width, f(name), mask, Align::Left, pt, bold);
        it.text = QString::fromUtf8(prefix);
        return it;
    };
    // Expr for the i-th 80-character slice of Pix. Slices past the end of the text come out empty.
    auto chunk = [](int i) {
        return [i](const Record &r) {
            return QVariant(r.value(QStringLiteral("Pix")).toString().mid(i * kChunk, kChunk));
        };
    };
    const QString money = QStringLiteral("#,##0.00");
    Band b = band(BandKind::Detail, kSlip, {});
    b.items = {
        // The stub the shop keeps.
        text(0, 2, kStub - 2, kCompany, {}, 8, true),
        label(0, 7, kStub - 2, QStringLiteral("Canhoto"), 7),
        labelled(0, 13, kStub - 2, "Cliente: ", "CodigoCliente", 8),
        labelled(0, 18, kStub - 2, "", "Nome", 8),
        labelled(0, 24, kStub - 2, "Nota: ", "CodigoNota", 8),
        labelled(0, 29, kStub - 2, "Parcela: ", "Parcela", 8),
        labelled(0, 35, kStub - 2, "Vencimento: ", "DataVenc", 8),
        labelled(0, 41, kStub - 2, "Valor R$ ", "Valor", 9, true, money),
        labelled(0, 47, kStub - 2, "", "Situacao", 10, true),
        label(0, 53, kStub - 2, QStringLiteral("Recebido em ____/____/______"), 7.5),
        label(0, 58, kStub - 2, QStringLiteral("______________________________"), 7.5),
        label(0, 61.5, kStub - 2, QStringLiteral("Assinatura"), 7),
        // The client's part.
        text(kClient, 2, cw - kQrSide - 2, kCompany, {}, 11, true),
        label(kClient, 8.5, cw - kQrSide - 2, QStringLiteral("Carnê de pagamento"), 8.5),
        labelled(kClient, 15, cw - kQrSide - 2, "Cliente: ", "Nome", 9, true),
        labelled(kClient, 20.5, cw - kQrSide - 2, "Código: ", "CodigoCliente", 9),
        labelled(kClient, 26, 45, "Nota: ", "CodigoNota", 9),
        labelled(kClient + 46, 26, 40, "Parcela: ", "Parcela", 9, true),
        labelled(kClient, 31.5, 45, "Emissão: ", "DataEmissao", 9),
        labelled(kClient + 46, 31.5, 48, "Vencimento: ", "DataVenc", 9, true),
        labelled(kClient, 39, cw - kQrSide - 2, "Valor R$ ", "Valor", 13, true, money),
        labelled(kClient, 47, cw - kQrSide - 2, "", "Juros", 8.5),
        labelled(kClient, 53, cw - kQrSide - 2, "", "Situacao", 14, true),
        qr(w - kQrSide, 1, kQrSide, [](const Record &r) { return r.value(QStringLiteral("Pix")); }),
        exprField(
            w - kQrSide, 40, kQrSide,
            [](const Record &r) {
                // A blank TxId leaves the line blank rather than printing the bare prefix.
                const QString tx = r.value(QStringLiteral("TxId")).toString();
                return QVariant(tx.isEmpty() ? tx : QStringLiteral("Transação: ") + tx);
            },
            {}, Align::Center, 7.5),
        exprField(
            kClient, 62, cw,
            [](const Record &r) {
                // The heading prints only when a payload exists.
                return QVariant(r.value(QStringLiteral("Pix")).toString().isEmpty()
                                    ? QString()
                                    : QStringLiteral("PIX copia e cola:"));
            },
            {}, Align::Left, 7.5, true),
    };
    // Three payload lines at y 66, 69.6 and 73.2.
    for (int i = 0; i < 3; ++i)
        b.items.push_back(exprField(kClient, 66 + i * 3.6, cw, chunk(i), {}, Align::Left, 7));
    // The cuts: between stub and client's part, and under the slip.
    Item cut;
    // A zero-width rectangle, which draws a vertical dash at x 52 (kStub + 2).
    cut.kind = ItemKind::Line;
    cut.pt = 0.2;
    // Dashes 2.5 long, starting every 4 from y 1 while y < 89: 22 dashes, the last from 85 to
    // 87.5.
    for (double y = 1; y < kSlip - 3; y += 4) {
        cut.mm = QRectF(kStub + 2, y, 0, 2.5);
        b.items.push_back(cut);
    }
    // The horizontal cut at y 90.5: dashes 2.5 long every 4 from x 0 while x < 190, which makes 48
    // dashes.
    for (double x = 0; x < w; x += 4) b.items.push_back(hline(x, kSlip - 1.5, 2.5, 0.2));
    l.detail.push_back(b);
    return l;
}

}  // namespace

// Leaves controles empty, so computeCarne prints the whole note.
ReportRequest carneForNote(const QString &codigoNota) {
    ReportRequest r;
    r.name = kCarneReport;
    r.nota = codigoNota;
    return r;
}

// With an empty list, computeCarne falls back to reading by r.nota instead.
ReportRequest carneForRows(const QList<qint64> &controles) {
    ReportRequest r;
    r.name = kCarneReport;
    r.controles = controles;
    return r;
}

// A PIX code for one amount taken at the counter. It is nullopt when the amount comes to zero
// cents or less, or when no merchant is configured. The txid has the same form the booklet uses
// for this installment.
std::optional<QString> counterPayload(cr::Connection &conn, double amountDue, qint64 controle) {
    const qint64 cents = pix::toCents(amountDue);
    if (cents <= 0) return std::nullopt;
    const std::optional<pix::Merchant> m = shopMerchant(conn);
    if (!m) return std::nullopt;
    return pix::payload(*m, cents, QStringLiteral("CR%1").arg(controle));
}

// compute replaces the main query. byNote makes the request carry a note, and pdfOnly keeps the
// booklet off spreadsheet and text export.
void addCarne(std::vector<ReportDef> &d) {
    ReportDef r;
    r.name = kCarneReport;
    r.hasTitle = false;
    r.byNote = true;
    r.pdfOnly = true;
    r.jobTitle = QStringLiteral("Carnê");
    r.compute = computeCarne;
    r.layout = carne;
    d.push_back(r);
}

}  // namespace reports
