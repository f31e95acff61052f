#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <vector>

#include "reports/engine/layout.h"

namespace rpt {

// What a laid-out page holds: bands in printing order with their items at
// absolute positions (millimetres from the paper's top-left corner).
struct PrintedItem {
    enum Kind { Text, Line, Rect, Qr } kind = Text;  // Qr: `text` is the code's content
    QRectF mm;
    QString text;
    QVariant raw;     // typed value behind the text: double (money), qint64, QDate
    int column = -1;  // spreadsheet column
    // A text value (a name, a condition) may be shortened with "…" where the
    // paper cannot hold it; figures, dates, captions and titles never are.
    bool elide = false;
    Align align = Align::Left;
    double pt = 9;
    bool bold = false;
    bool boxed = false;
    quint32 fill = 0;      // Rect: ARGB fill, 0 = none
    bool drawing = false;  // a chart's part: left out of the row exports
};

struct PrintedBand {
    BandKind kind = BandKind::Detail;
    QRectF mm;
    std::vector<PrintedItem> items;
};

struct Page {
    int number = 0;
    QSizeF sizeMm;
    QPointF originMm;  // top-left corner inside the margins
    std::vector<PrintedBand> bands;
};

// One line of text in band order: the text items that share a band and a
// baseline, left to right. Text, CSV and the spreadsheet exports are made
// of these.
struct TextLine {
    double y = 0;
    double left = 0;  // where column 0 is
    std::vector<const PrintedItem *> items;
};
std::vector<TextLine> textLines(const Page &page);
// The spreadsheet exports: a table of `width` cells a row, one row per line
// of a band. In a listing (a layout with column titles) the page header
// and column titles come once, on the first page, and page footers never;
// in a document (letters, receipts) every page keeps them, each page being
// a document of its own.
struct TableCell {
    QString text;
    QVariant value;  // as PrintedItem::raw; invalid for a text
};
using TableRow = std::vector<TableCell>;
bool inTable(const PrintedBand &band, int pageNumber, bool listing = true);
std::vector<TableRow> tableRows(const Page &page, int width, bool listing = true);

// The line as plain text with items at their columns (`mmPerChar` wide).
QString lineText(const TextLine &line, double mmPerChar = 2.0);

}  // namespace rpt
