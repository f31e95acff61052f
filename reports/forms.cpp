/*
 * Holds the registry of report definitions and small helpers for building them. all builds the
 * list once, on first use, from six adder functions, and findReport and reportNames read it.
 * firstRow and allRows turn query results into hashes keyed by lower-cased column name, and the
 * form namespace makes the common bands: column titles, detail rows and a page header.
 */
#include "reports/forms.h"

#include "reports/frame.h"

namespace reports {

namespace {
const std::vector<ReportDef> &all() {
    // The static local is built once, on first call; the adders' order is the order reportNames
    // lists.
    static const std::vector<ReportDef> defs = [] {
        std::vector<ReportDef> d;
        addListings(d);
        addLetters(d);
        addCardAndCheque(d);
        addReceipts(d);
        addSummaries(d);
        addCarne(d);
        return d;
    }();
    return defs;
}

QVariantHash toHash(const cr::ResultSet &rs, int row) {
    QVariantHash h;
    for (int c = 0; c < rs.columns.size(); ++c) {
        const QString name = rs.columns[c].name.toLower();
        // Keys are lower-cased and the first column wins: a later ID after id is dropped.
        if (!h.contains(name)) h.insert(name, rs.rows[row].value(c, rs.columns[c]));
    }
    return h;
}
}  // namespace

const ReportDef *findReport(const QString &name) {
    // Exact, case-sensitive match; the returned pointer stays valid because the static list never
    // changes after it is built.
    for (const ReportDef &d : all())
        if (d.name == name) return &d;
    return nullptr;
}

QStringList reportNames() {
    QStringList n;
    for (const ReportDef &d : all()) n << d.name;
    return n;
}

QVariantHash firstRow(cr::Connection &conn, const QString &sql, const cr::Params &params) {
    const cr::ResultSet rs = conn.select(sql, params);
    // An empty result gives an empty hash rather than an error.
    return rs.rows.isEmpty() ? QVariantHash() : toHash(rs, 0);
}

QList<QVariantHash> allRows(cr::Connection &conn, const QString &sql, const cr::Params &params) {
    const cr::ResultSet rs = conn.select(sql, params);
    QList<QVariantHash> out;
    for (int i = 0; i < rs.rows.size(); ++i) out << toHash(rs, i);
    return out;
}

QString keyText(const QVariant &v) { return rpt::formatValue(v, QString()); }

namespace form {

using namespace rpt;

Band titles(const std::vector<Col> &cols, const QStringList &texts, bool framed, BandKind kind) {
    Band b = band(kind, 6.5, {});
    b.titles = true;
    // Only as many labels as both columns and texts provide; they sit 0.8 mm down in bold 8.5 pt.
    for (size_t i = 0; i < cols.size() && int(i) < texts.size(); ++i)
        b.items.push_back(
            label(cols[i].x, 0.8, cols[i].w, texts[int(i)], 8.5, true, cols[i].align));
    if (framed) {
        b.framed = true;
    } else {
        // The rule ends at the last column's right edge, so an unframed title band needs at least
        // one column.
        const double right = cols.back().x + cols.back().w;
        b.items.push_back(hline(0, 6, right, 0.25));
    }
    return b;
}

Band row(const std::vector<Col> &cols, const QStringList &fields, const QStringList &masks) {
    Band b = band(BandKind::Detail, 4.6, {});
    for (size_t i = 0; i < cols.size() && int(i) < fields.size(); ++i)
        b.items.push_back(field(cols[i].x, 0.3, cols[i].w, fields[int(i)], masks.value(int(i)),
                                cols[i].align, 8.5));
    return b;
}

Band pageHeader(double width, ItemKind dateKind, const QString &datePrefix,
                const QString &pagePrefix, bool framed) {
    // The title line has the whole width to itself, so its period always
    // shows; the date and the page number share the first line.
    const double in = framed ? 2 : 0;
    // For a 190 mm framed header the company takes 86 mm from 2 mm, the date 90 to 146 mm, the
    // page number 148 to 188 mm, and the title line spans 2 to 188 mm.
    Band b = band(BandKind::PageHeader, framed ? 15 : 14,
                  {text(in, 1, width - 102 - in, kCompany, {}, 12, true),
                   sys(dateKind, width - 100, 1.5, 56, datePrefix, 9, Align::Right),
                   sys(ItemKind::PageNumber, width - 42, 1.5, 42 - in, pagePrefix, 9, Align::Right),
                   text(in, 7.5, width - 2 * in, kTitle, {}, 10, true)});
    if (framed) {
        b.items.push_back(rect(0, 0, width, 14));
    } else {
        b.items.push_back(hline(0, 13.5, width, 0.4));
    }
    return b;
}

Item labelBefore(const Col &valueCol, double labelWidth, const QString &textValue, bool bold) {
    // The label ends 1 mm before the value column: a column at 50 mm with a 20 mm label gives 29
    // to 49 mm, right-aligned.
    return label(valueCol.x - labelWidth - 1, 0.5, labelWidth, textValue, 8.5, bold, Align::Right);
}

}  // namespace form

}  // namespace reports
