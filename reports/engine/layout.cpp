/*
 * Builds layouts and prepares them for the spreadsheet exports: paper sizes, item builders, the
 * mapping of text items onto spreadsheet columns, and the formatting of printed values. The
 * builders fill an Item through base, which sizes its box from the font size, and then set their
 * own fields. Derived helpers such as exprField, sumOf and textOfSum call a simpler builder first
 * and then attach expr or sumText. tableColumns finds the titles band, and both tableWidth and
 * assignColumns start from it, falling back to counting items per line when a layout has none.
 */
#include "reports/engine/layout.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "core/brformat.h"

namespace rpt {

// Sizes and margins are in millimetres, and receipt rolls print to the edge with no margin. A
// value outside the enumeration falls through to A4 portrait with 10 mm margins.
PaperSpec paperSpec(Paper paper) {
    switch (paper) {
        case Paper::A4Portrait:
            return {{210, 297}, {10, 10, 10, 10}};
        case Paper::A4Landscape:
            return {{297, 210}, {10, 10, 10, 10}};
        case Paper::LetterPortrait:
            return {{215.9, 279.4}, {10, 10, 10, 10}};
        case Paper::Receipt74x120:
            return {{74, 120}, {0, 0, 0, 0}};
        case Paper::Receipt74x165:
            return {{74, 165}, {0, 0, 0, 0}};
    }
    return {{210, 297}, {10, 10, 10, 10}};
}

// Named sizes map to the standard page sizes. Receipts get a custom size built from paperSpec's
// millimetres with ExactMatch, so Qt does not snap them to a nearby standard size. Margins are
// zero here because they are kept only in paperSpec.
QPageLayout pageLayout(Paper paper) {
    const QMarginsF none;
    switch (paper) {
        case Paper::A4Portrait:
            return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, none);
        case Paper::A4Landscape:
            return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, none);
        case Paper::LetterPortrait:
            return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, none);
        default: {
            const QSizeF mm = paperSpec(paper).sizeMm;
            return QPageLayout(
                QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                QPageLayout::Portrait, none);
        }
    }
}

// Returns an empty string for a value outside the enumeration.
QString bandKindName(BandKind kind) {
    switch (kind) {
        case BandKind::PageHeader:
            return QStringLiteral("PageHeader");
        case BandKind::Title:
            return QStringLiteral("Title");
        case BandKind::ColumnHeader:
            return QStringLiteral("ColumnHeader");
        case BandKind::GroupHeader:
            return QStringLiteral("GroupHeader");
        case BandKind::Detail:
            return QStringLiteral("Detail");
        case BandKind::GroupFooter:
            return QStringLiteral("GroupFooter");
        case BandKind::Summary:
            return QStringLiteral("Summary");
        case BandKind::PageFooter:
            return QStringLiteral("PageFooter");
    }
    return {};
}

namespace {
// The height comes from the font size: points times 0.3528 mm per point times 1.45. A 9 pt item is
// therefore about 9 × 0.3528 × 1.45 ≈ 4.6 mm tall, and the width is the caller's.
Item base(ItemKind kind, double x, double y, double w, double pt) {
    Item it;
    it.kind = kind;
    it.mm = QRectF(x, y, w, pt * 0.3528 * 1.45);
    it.pt = pt;
    return it;
}
}  // namespace

Band band(BandKind kind, double height, std::vector<Item> items) {
    Band b;
    b.kind = kind;
    b.height = height;
    b.items = std::move(items);
    return b;
}

Item label(double x, double y, double w, const QString &text, double pt, bool bold, Align align) {
    Item it = base(ItemKind::Label, x, y, w, pt);
    it.text = text;
    it.bold = bold;
    it.align = align;
    return it;
}

Item field(double x, double y, double w, const QString &name, const QString &mask, Align align,
           double pt, bool bold) {
    Item it = base(ItemKind::Field, x, y, w, pt);
    it.field = name;
    it.mask = mask;
    it.align = align;
    it.bold = bold;
    return it;
}

Item exprField(double x, double y, double w, Expr expr, const QString &mask, Align align, double pt,
               bool bold) {
    // Starts from a field with an empty name; the expression set after it is what supplies the
    // value.
    Item it = field(x, y, w, QString(), mask, align, pt, bold);
    it.expr = std::move(expr);
    return it;
}

Item text(double x, double y, double w, const QString &key, const QString &prefix, double pt,
          bool bold, Align align) {
    Item it = base(ItemKind::Text, x, y, w, pt);
    it.field = key;
    it.text = prefix;
    it.bold = bold;
    it.align = align;
    return it;
}

Item sys(ItemKind kind, double x, double y, double w, const QString &prefix, double pt,
         Align align) {
    Item it = base(kind, x, y, w, pt);
    it.text = prefix;
    it.align = align;
    return it;
}

Item sum(double x, double y, double w, const QString &name, const QString &mask,
         const QString &prefix, Align align, double pt, bool bold) {
    Item it = base(ItemKind::Sum, x, y, w, pt);
    it.field = name;
    it.mask = mask;
    it.text = prefix;
    it.align = align;
    it.bold = bold;
    return it;
}

Item sumOf(double x, double y, double w, Expr expr, const QString &mask, Align align, double pt,
           bool bold) {
    Item it = sum(x, y, w, QString(), mask, QString(), align, pt, bold);
    it.expr = std::move(expr);
    return it;
}

Item hline(double x, double y, double w, double thickness) {
    Item it;
    it.kind = ItemKind::Line;
    it.mm = QRectF(x, y, w, 0);
    it.pt = thickness;  // a line's thickness in millimetres
    return it;
}

Item rect(double x, double y, double w, double h) {
    Item it;
    it.kind = ItemKind::Rect;
    it.mm = QRectF(x, y, w, h);
    // Outlines are 0.3 thick, the same as hline's default thickness.
    it.pt = 0.3;
    return it;
}

Item qr(double x, double y, double side, Expr payload) {
    Item it;
    it.kind = ItemKind::Qr;
    // Sides under 25 mm are raised to 25, so a request for 20 gives a 25 × 25 square; larger sides
    // are kept.
    side = std::max(side, 25.0);
    it.mm = QRectF(x, y, side, side);
    it.expr = std::move(payload);
    // Marked as a drawing, so isText leaves it out of spreadsheet columns and text lines.
    it.drawing = true;
    return it;
}

Item qrOfSum(double x, double y, double side, Expr summed, Item::SumText payload) {
    Item it = qr(x, y, side, std::move(summed));
    it.sumText = std::move(payload);
    return it;
}

Item textOfSum(double x, double y, double w, Expr summed, Item::SumText textOf, double pt,
               bool bold, Align align) {
    // Starts from a Sum item with no mask or prefix, so sumText produces the whole printed text.
    Item it = sumOf(x, y, w, std::move(summed), QString(), align, pt, bold);
    it.sumText = std::move(textOf);
    return it;
}

namespace {

// A drawing's labels take no spreadsheet column.
bool isText(const Item &it) {
    // Lines, rectangles and QR codes are never text, and neither is any item flagged as a drawing.
    return it.kind != ItemKind::Line && it.kind != ItemKind::Rect && it.kind != ItemKind::Qr &&
           !it.drawing;
}

// Every band of a layout, const or not, groups last.
template <typename L, typename F>
void forEachBand(L &l, F f) {
    // The fixed sections are visited first in the order listed, then each group's headers and
    // footers, outermost group first. tableColumns depends on this order when it picks the first
    // titles band.
    for (auto *bands :
         {&l.pageHeader, &l.title, &l.columnHeader, &l.detail, &l.summary, &l.pageFooter})
        for (auto &b : *bands) f(b);
    for (auto &g : l.groups) {
        for (auto &b : g.headers) f(b);
        for (auto &b : g.footers) f(b);
    }
}

// The text items of a band by line (tops within a millimetre), each line
// left to right.
template <typename B>
auto linesOf(B &b) {
    using ItemPtr = decltype(&b.items.front());
    std::vector<std::vector<ItemPtr>> lines;
    for (auto &it : b.items) {
        if (!isText(it)) continue;
        // An item joins the first line whose first item's top is within 1 mm of its own: tops at
        // 20.0 and 20.8 share a line, 20.0 and 21.2 do not. Comparing only against the first item
        // keeps a line from drifting as items are added.
        auto found = std::find_if(lines.begin(), lines.end(), [&](const auto &l) {
            return std::fabs(l.front()->mm.top() - it.mm.top()) < 1.0;
        });
        if (found == lines.end())
            lines.push_back({&it});
        else
            found->push_back(&it);
    }
    // stable_sort keeps items with equal left edges in their band order.
    for (auto &l : lines)
        std::stable_sort(l.begin(), l.end(),
                         [](ItemPtr a, ItemPtr b) { return a->mm.left() < b->mm.left(); });
    return lines;
}

}  // namespace

std::vector<TableColumn> tableColumns(const Layout &layout) {
    const Band *titles = nullptr;
    forEachBand(layout, [&](const Band &b) {
        // The first band flagged titles wins, in forEachBand's order. Only when no band is flagged
        // does the first column header stand in.
        if (!titles && b.titles) titles = &b;
    });
    if (!titles && !layout.columnHeader.empty()) titles = &layout.columnHeader.front();
    std::vector<TableColumn> cols;
    // With no titles band the result is an empty list, which sends tableWidth and assignColumns to
    // their per-line fallback.
    if (!titles) return cols;
    // Only labels become columns, so fields or sums in the titles band are ignored. Titles are
    // trimmed, and the columns are then sorted by left edge.
    for (const Item &it : titles->items)
        if (it.kind == ItemKind::Label)
            cols.push_back({it.text.trimmed(), it.mm.left(), it.mm.width()});
    std::stable_sort(cols.begin(), cols.end(),
                     [](const TableColumn &a, const TableColumn &b) { return a.x < b.x; });
    return cols;
}

int tableWidth(const Layout &layout) {
    const auto cols = tableColumns(layout);
    if (!cols.empty()) return int(cols.size());
    // Starts at 1, so a layout with no text still has one cell per row. For example, lines of 3, 5
    // and 2 items give 5.
    int widest = 1;
    forEachBand(layout, [&](const Band &b) {
        for (const auto &line : linesOf(b)) widest = std::max(widest, int(line.size()));
    });
    return widest;
}

void assignColumns(Layout &layout) {
    const auto cols = tableColumns(layout);
    forEachBand(layout, [&](Band &b) {
        for (const auto &line : linesOf(b)) {
            int next = 0;
            for (Item *it : line) {
                if (cols.empty()) {
                    // Without titles, an item takes its sheetColumn when one is set, otherwise the
                    // next place on its line counted from 0. An item with a sheetColumn does not
                    // advance that count.
                    it->column = it->sheetColumn >= 0 ? it->sheetColumn : next++;
                    continue;
                }
                // The probe point sits just inside the aligned edge. A left-aligned item starting
                // exactly at a title's x lands in that column, and a right-aligned item ending
                // exactly where the next title starts stays in the column before it.
                const double at = it->align == Align::Right    ? it->mm.right() - 0.01
                                  : it->align == Align::Center ? it->mm.center().x()
                                                               : it->mm.left() + 0.01;
                int c = 0;
                // The last column starting at or left of the probe wins. With titles at x = 10, 40
                // and 80, a right-aligned total whose right edge is 60 probes 59.99 and gets
                // column 1; a probe left of 10 stays in column 0.
                for (size_t i = 0; i < cols.size(); ++i)
                    if (cols[i].x <= at) c = int(i);
                it->column = c;
            }
        }
    });
}

QString formatValue(const QVariant &v, const QString &mask) {
    // Null or invalid values print as nothing, whatever the mask.
    if (v.isNull() || !v.isValid()) return {};
    // Dates, date-times and times are handled before the mask is looked at, so a mask never
    // applies to them; a date-time prints only its date.
    switch (v.typeId()) {
        case QMetaType::QDate:
            return br::formatDate(v.toDate());
        case QMetaType::QDateTime:
            return br::formatDate(v.toDateTime().date());
        case QMetaType::QTime:
            return br::formatTime(v.toTime());
        default:
            break;
    }
    if (!mask.isEmpty()) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // With a mask, every value is read as a number, and text that does not convert prints as
        // the mask applied to 0.
        return br::formatFloat(mask, ok ? d : 0.0);
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // Codes and counts are stored as doubles: print them without decimals.
        const double d = v.toDouble();
        // A whole double below 1e15 in size prints as an integer, so 1234.0 gives "1234".
        // Fractions, infinities, NaN and larger values go through the two-decimal mask.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return br::formatFloat(QStringLiteral("#,##0.00"), d);
    }
    // Anything else, such as strings and integers, prints through QVariant's own conversion.
    return v.toString();
}

}  // namespace rpt
