/*
 * Turns a laid-out page into rows for the text and spreadsheet exports. textLines groups each
 * band's text items into lines by their top, tableRows places them into fixed-width rows of cells
 * by their column, and lineText lays one line out as characters. Bands are handled one at a time,
 * so a line never mixes items of two bands, and within each band lines come out top to bottom.
 */
#include "reports/engine/page.h"

#include <algorithm>
#include <cmath>

namespace rpt {

std::vector<TextLine> textLines(const Page &page) {
    std::vector<TextLine> out;
    for (const PrintedBand &band : page.bands) {
        std::vector<TextLine> lines;
        for (const PrintedItem &it : band.items) {
            if (it.kind != PrintedItem::Text || it.text.isEmpty() || it.drawing) continue;
            // Tops are rounded to the half millimetre (12.26 becomes 12.5) before lines within 1
            // mm of each other are merged.
            const double y = std::round(it.mm.top() * 2) / 2;
            auto found = std::find_if(lines.begin(), lines.end(),
                                      [&](const TextLine &l) { return std::fabs(l.y - y) < 1.0; });
            if (found == lines.end()) {
                // Every line starts at the page's origin, so lineText counts character columns
                // from the inside of the left margin.
                lines.push_back({y, page.originMm.x(), {}});
                found = lines.end() - 1;
            }
            found->items.push_back(&it);
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const TextLine &a, const TextLine &b) { return a.y < b.y; });
        for (TextLine &l : lines) {
            std::stable_sort(l.items.begin(), l.items.end(),
                             [](const PrintedItem *a, const PrintedItem *b) {
                                 return a->mm.left() < b->mm.left();
                             });
            out.push_back(std::move(l));
        }
    }
    return out;
}

bool inTable(const PrintedBand &band, int pageNumber, bool listing) {
    if (!listing) return true;
    switch (band.kind) {
        case BandKind::PageFooter:
            return false;
        case BandKind::PageHeader:
        case BandKind::ColumnHeader:
        case BandKind::Title:
            return pageNumber == 1;
        default:
            return true;
    }
}

std::vector<TableRow> tableRows(const Page &page, int width, bool listing) {
    std::vector<TableRow> out;
    for (const PrintedBand &band : page.bands) {
        if (!inTable(band, page.number, listing)) continue;
        std::vector<std::pair<double, TableRow>> lines;
        for (const PrintedItem &it : band.items) {
            if (it.kind != PrintedItem::Text || it.column < 0 || it.drawing) continue;
            const double y = it.mm.top();
            auto found = std::find_if(lines.begin(), lines.end(),
                                      [&](const auto &l) { return std::fabs(l.first - y) < 1.0; });
            if (found == lines.end()) {
                // Each row has width cells, at least one. An item whose column is past the last
                // cell lands in the last one.
                lines.push_back({y, TableRow(size_t(std::max(width, 1)))});
                found = lines.end() - 1;
            }
            TableCell &cell = found->second[size_t(std::min(it.column, width - 1))];
            const QString t = it.text.trimmed();
            // The first item in a cell keeps its typed value. A later non-empty item joins the
            // text with a space and drops the value, so "12" then "kg" gives the text "12 kg" with
            // no number.
            if (cell.text.isEmpty() && !cell.value.isValid()) {
                cell.text = t;
                cell.value = it.raw;
            } else if (!t.isEmpty()) {
                // Two items under one title share the cell as text.
                cell.text = cell.text.isEmpty() ? t : cell.text + u' ' + t;
                cell.value = QVariant();
            }
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &l : lines) out.push_back(std::move(l.second));
    }
    return out;
}

QString lineText(const TextLine &line, double mmPerChar) {
    QString out;
    for (const PrintedItem *it : line.items) {
        const QString t = it->text.simplified();
        const QRectF r = it->mm.translated(-line.left, 0);
        // Columns count from the line's left edge in units of mmPerChar. At 2 mm per character, a
        // left-aligned item at 20 mm starts at column 10, and a right-aligned "123" ending at 40
        // mm starts at 20 − 3 = 17.
        int col = int(std::lround(r.left() / mmPerChar));
        if (it->align == Align::Right)
            col = int(std::lround(r.right() / mmPerChar)) - int(t.size());
        else if (it->align == Align::Center)
            col = int(std::lround(r.center().x() / mmPerChar)) - int(t.size()) / 2;
        // Never let a text run into the one before it.
        if (!out.isEmpty()) col = std::max(col, int(out.size()) + 1);
        // Once text exists, col is at least out.size() + 1, and on an empty line it is at least 0.
        // The space padding is therefore never a negative count.
        col = std::max(col, 0);
        out += QString(col - out.size(), u' ');
        out += t;
    }
    return out;
}

}  // namespace rpt
