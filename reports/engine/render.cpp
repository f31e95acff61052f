/*
 * Turns laid-out report pages into files in seven formats and gets them to disk without leaving
 * partial output. paintPage draws a page's items through a QPainter and serves both the PDF sink
 * and the SVG writer; the text, RTF, CSV, XML-sheet and XLSX sinks instead flatten each page into
 * text lines or table rows. Every sink is driven begin, then page for each page, then end, and
 * makeWriter picks one by format. exportToFile chooses how the bytes reach the path: staged and
 * renamed over an ordinary file, or built whole and copied into a device, FIFO or descriptor, with
 * XLSX always written by libxlsxwriter to a file path of its own.
 */
#include "reports/engine/render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTemporaryFile>
#include <QTextStream>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/routines.h"
#include "reports/engine/qr.h"

namespace rpt {

namespace {

// The single font family used both for measuring and for painting, so widths from textWidthMm and
// glyphs drawn by paintPage come from the same face at the same size and weight.
QFont fontFor(const PrintedItem &it) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(it.pt);
    f.setBold(it.bold);
    return f;
}

}  // namespace

// Device-independent: the advance is converted with the metrics' own DPI, so an advance of 96 at
// 96 dpi gives 25.4 mm, and paintPage can compare it with roomMm in millimetres whatever the
// output device.
double textWidthMm(const PrintedItem &it) {
    if (it.text.isEmpty()) return 0;
    // Building fonts and metrics per item is what a long PDF spends its time
    // on: one metrics object per size and weight.
    thread_local QHash<QPair<double, bool>, std::shared_ptr<QFontMetricsF>> cache;
    // operator[] inserts an empty pointer on the first lookup of a size and weight, which the test
    // below then fills.
    auto &fm = cache[qMakePair(it.pt, it.bold)];
    if (!fm) {
        QFont f = fontFor(it);
        // Without hinting the advances are not adjusted to the pixel grid of the metrics'
        // resolution, keeping the millimetre width close to what a high-resolution device draws.
        f.setHintingPreference(QFont::PreferNoHinting);
        fm = std::make_shared<QFontMetricsF>(f);
    }
    // Device pixels to millimetres, whatever the metrics' own resolution.
    return fm->horizontalAdvance(it.text) * 25.4 / fm->fontDpi();
}

// A boxed item loses 2 mm, one millimetre of padding per side, matching the inner rectangle
// paintPage shrinks by dpmm at each edge: a 30 mm box leaves 28 mm.
double roomMm(const PrintedItem &it) { return it.boxed ? it.mm.width() - 2 : it.mm.width(); }

// Items are drawn band by band in list order, so later items paint over earlier ones; pen, brush
// and font are tracked so they are only set when they change.
void paintPage(QPainter &p, const Page &page) {
    // Millimetres to device pixels; at the PDF sink's 300 dpi this is about 11.81 px per mm, at
    // the SVG writer's 96 dpi about 3.78.
    const double dpmm = p.device()->logicalDpiX() / 25.4;
    auto px = [dpmm](const QRectF &mm) {
        return QRectF(mm.x() * dpmm, mm.y() * dpmm, mm.width() * dpmm, mm.height() * dpmm);
    };
    // Paired with the restore at the end, so render hints, pen, brush and font set here do not
    // leak into the caller's painter, which the SVG writer reuses page after page.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    struct FontOnDevice {
        QFont font;
        double baseline = 0;  // from the box's middle to the baseline, device pixels
    };
    QHash<QPair<double, bool>, FontOnDevice> fonts;
    // Compared before each text so setFont runs only when size or weight actually changed.
    std::optional<QFont> current;  // the painter's font since the first text
    // Every non-text branch clears this because it leaves its own pen (or whatever paintQr set),
    // so the next text resets a plain black pen.
    bool blackPen = false;  // the text pen is set; lines and boxes set their own
    for (const PrintedBand &band : page.bands)
        for (const PrintedItem &it : band.items) {
            const QRectF r = px(it.mm);
            switch (it.kind) {
                case PrintedItem::Line:
                    // The item's pt value is multiplied by dpmm here, with a one-pixel floor: 0.25
                    // at 300 dpi gives about 2.95 px.
                    pen.setWidthF(std::max(1.0, it.pt * dpmm));
                    p.setPen(pen);
                    blackPen = false;
                    p.drawLine(r.topLeft(), r.bottomRight());
                    break;
                case PrintedItem::Rect:
                    // Rectangles get a fixed 0.3 mm outline, about 3.54 px at 300 dpi; a zero fill
                    // leaves the inside unpainted.
                    pen.setWidthF(std::max(1.0, 0.3 * dpmm));
                    p.setPen(pen);
                    blackPen = false;
                    p.setBrush(it.fill ? QBrush(QColor::fromRgba(it.fill)) : QBrush(Qt::NoBrush));
                    p.drawRect(r);
                    break;
                case PrintedItem::Qr:
                    paintQr(p, r, it.text.toUtf8());
                    blackPen = false;
                    break;
                case PrintedItem::Text: {
                    // The frame is drawn before the empty-text check, so an empty boxed field
                    // still shows its box.
                    if (it.boxed) {
                        pen.setWidthF(std::max(1.0, 0.25 * dpmm));
                        p.setPen(pen);
                        blackPen = false;
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(r);
                    }
                    if (it.text.isEmpty()) break;
                    // One font and one set of device metrics per size and
                    // weight: building them per item is most of a PDF's cost.
                    const auto key = qMakePair(it.pt, it.bold);
                    // This cache lives for one call only, since the baseline is measured on the
                    // painter's device and differs between PDF and SVG.
                    auto cached = fonts.find(key);
                    if (cached == fonts.end()) {
                        FontOnDevice fd;
                        fd.font = fontFor(it);
                        const QFontMetricsF m(fd.font, p.device());
                        // Half of ascent minus descent: added to the box's vertical middle, it
                        // centres the glyphs between ascender and descender. With ascent 40 and
                        // descent 10 px the baseline sits 15 px below the middle.
                        fd.baseline = (m.ascent() - m.descent()) / 2;
                        cached = fonts.insert(key, fd);
                    }
                    // Copied, so shrinking a too-long text below changes only this item's font and
                    // not the cached one.
                    QFont f = cached->font;
                    double baseline = cached->baseline;
                    const QRectF inner = it.boxed ? r.adjusted(dpmm, 0, -dpmm, 0) : r;
                    QString shown = it.text;
                    double need = textWidthMm(it);
                    const double room = roomMm(it);
                    // The 0.05 mm tolerance keeps rounding noise between the two measurements from
                    // eliding or shrinking text that already fits.
                    if (need > room + 0.05) {
                        if (it.elide) {
                            // Elided against the inner width in device pixels plus half a pixel;
                            // need is then remeasured in millimetres so alignment uses the
                            // shortened text's width.
                            shown = QFontMetricsF(f, p.device())
                                        .elidedText(it.text, Qt::ElideRight, inner.width() + 0.5);
                            need = QFontMetricsF(f, p.device()).horizontalAdvance(shown) / dpmm;
                        } else {
                            // Scaled by room over need, never below 0.3 of the item's size: a 10
                            // pt text needing 40 mm in 30 mm of room is set at 7.5 pt, and need is
                            // taken as the room.
                            f.setPointSizeF(it.pt * std::max(0.3, room / need));
                            need = room;
                            const QFontMetricsF m(f, p.device());
                            // The smaller font has a smaller ascent and descent, so the baseline
                            // offset is remeasured to keep the text centred.
                            baseline = (m.ascent() - m.descent()) / 2;
                        }
                    }
                    if (!current || !(f == *current)) {
                        p.setFont(f);
                        current = f;
                    }
                    if (!blackPen) {
                        p.setPen(Qt::black);
                        blackPen = true;
                    }
                    // Placed by hand from the measured width: drawing at a
                    // point skips the text layout a rectangle would cost.
                    const double w = need * dpmm;
                    // With inner spanning 100 to 400 px and w of 120 px, Right starts at 280,
                    // Center at 190 and any other alignment at 100.
                    const double x = it.align == Align::Right    ? inner.right() - w
                                     : it.align == Align::Center ? inner.center().x() - w / 2
                                                                 : inner.left();
                    // drawText at a point places the baseline at that y, hence the middle plus the
                    // baseline offset.
                    p.drawText(QPointF(x, inner.center().y() + baseline), shown);
                    break;
                }
            }
        }
    p.restore();
}

// --- format names

std::optional<Format> formatFromName(const QString &n) {
    // section with -1 keeps the text after the last dot, so both "Relatorio.Final.PDF" and a bare
    // "pdf" give "pdf"; with no dot the whole lower-cased name is compared.
    const QString s = n.toLower().section(u'.', -1);
    if (s == u"pdf") return Format::Pdf;
    if (s == u"xlsx") return Format::Xlsx;
    if (s == u"rtf") return Format::Rtf;
    if (s == u"xml") return Format::XmlSheet;
    // Two spellings map to Text; Svg is recognised here although makeWriter returns no sink for
    // it.
    if (s == u"txt" || s == u"texto") return Format::Text;
    if (s == u"csv") return Format::Csv;
    if (s == u"svg") return Format::Svg;
    return std::nullopt;
}

QString formatSuffix(Format f) {
    switch (f) {
        case Format::Pdf:
            return QStringLiteral("pdf");
        case Format::Xlsx:
            return QStringLiteral("xlsx");
        case Format::Rtf:
            return QStringLiteral("rtf");
        case Format::XmlSheet:
            return QStringLiteral("xml");
        case Format::Text:
            return QStringLiteral("txt");
        case Format::Csv:
            return QStringLiteral("csv");
        case Format::Svg:
            return QStringLiteral("svg");
    }
    // Reached only for a value outside the enumeration; every listed format returns inside the
    // switch.
    return {};
}

QString formatFilter(Format f) {
    switch (f) {
        case Format::Pdf:
            return QStringLiteral("Arquivo PDF (*.pdf)");
        case Format::Xlsx:
            return QStringLiteral("Planilha Excel (*.xlsx)");
        case Format::Rtf:
            return QStringLiteral("Rich Text (*.rtf)");
        case Format::XmlSheet:
            return QStringLiteral("Planilha XML (*.xml)");
        case Format::Text:
            return QStringLiteral("Texto (*.txt)");
        case Format::Csv:
            return QStringLiteral("CSV (*.csv)");
        case Format::Svg:
            return QStringLiteral("SVG (*.svg)");
    }
    // Same switch shape as formatSuffix: an unlisted value gives an empty filter.
    return {};
}

namespace {

// One QPdfWriter on the device for the whole export. begin must run first, since it sets the 300
// dpi resolution paintPage reads; the painter starts on the first page, so newPage is only called
// between pages and never adds a blank first page.
class PdfSink : public PageSink {
public:
    explicit PdfSink(QIODevice *dev) : m_writer(dev) {}
    void begin(const Layout &l) override {
        m_writer.setResolution(300);
        m_writer.setPageLayout(pageLayout(l.paper));
        m_writer.setTitle(l.name);
        m_writer.setCreator(QStringLiteral("Manutenção Contas a Receber"));
    }
    void page(Page &&p) override {
        // Roll paper grows with its content: the page takes the size laid out.
        const QSizeF now = m_writer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        // Pages within half a millimetre of the current size keep the layout; any other size gets
        // an exact-match page size with no margins, so it is not rounded to a standard paper size.
        if (std::fabs(now.height() - p.sizeMm.height()) > 0.5 ||
            std::fabs(now.width() - p.sizeMm.width()) > 0.5)
            m_writer.setPageLayout(QPageLayout(
                QPageSize(p.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                QPageLayout::Portrait, QMarginsF()));
        // The layout is changed before begin or newPage, so the page about to start takes the new
        // size.
        if (!m_painter.isActive()) {
            if (!m_painter.begin(&m_writer))
                throw ExportError(QStringLiteral("Não foi possível gerar o PDF."));
        } else {
            m_writer.newPage();
        }
        paintPage(m_painter, p);
    }
    void end() override {
        // Ending the painter finishes the PDF; when no page arrived the painter never started and
        // nothing is ended.
        if (m_painter.isActive()) m_painter.end();
    }

private:
    QPdfWriter m_writer;
    QPainter m_painter;
};

class TextSink : public PageSink {
public:
    explicit TextSink(QIODevice *dev) : m_out(dev) {}
    void page(Page &&p) override {
        // A form feed before every page but the first, so printers and pagers break pages without
        // a trailing feed after the last.
        if (p.number > 1) m_out << "\f\n";
        for (const TextLine &l : textLines(p)) m_out << lineText(l) << '\n';
    }
    void end() override { m_out.flush(); }

private:
    QTextStream m_out;
};

// A cell as Brazilian spreadsheets read it: decimal comma, no thousands
// separator, dates dd/mm/yyyy.
QString cellText(const TableCell &c) {
    // A Double is written with two decimals and a comma: 1234.5 becomes "1234,50". Any other value
    // type falls back to the cell's text.
    switch (c.value.typeId()) {
        case QMetaType::Double:
            return QString::number(c.value.toDouble(), 'f', 2).replace(u'.', u',');
        case QMetaType::LongLong:
            return QString::number(c.value.toLongLong());
        case QMetaType::QDate:
            return c.value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        default:
            return c.text;
    }
}

QString csvField(const QString &t) {
    // Quoted only when the text holds the separator, a quote or a line break; inner quotes are
    // doubled, so a"b becomes "a""b".
    if (!t.contains(u';') && !t.contains(u'"') && !t.contains(u'\n') && !t.contains(u'\r'))
        return t;
    QString q = t;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

class CsvSink : public PageSink {
public:
    explicit CsvSink(QIODevice *dev) : m_out(dev) {}
    // Table width and whether the layout declares listing columns are read once here and passed to
    // tableRows for every page, so begin must precede page.
    void begin(const Layout &l) override {
        m_width = tableWidth(l);
        m_listing = !tableColumns(l).empty();
        // The byte order mark lets spreadsheet programs recognise the file as UTF-8.
        m_out.setGenerateByteOrderMark(true);
    }
    void page(Page &&p) override {
        for (const TableRow &row : tableRows(p, m_width, m_listing)) {
            QStringList cells;
            for (const TableCell &c : row) cells << csvField(cellText(c));
            // Semicolon-separated because the comma is the decimal mark in cellText; rows end with
            // CRLF.
            m_out << cells.join(u';') << "\r\n";
        }
    }
    void end() override { m_out.flush(); }

private:
    QTextStream m_out;
    int m_width = 1;
    bool m_listing = true;
};

QString rtfEscape(const QString &s) {
    QString out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF control characters, so they are prefixed with a backslash.
        if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\' + QString(c);
        else if (u < 128)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(short(u));
    }
    return out;
}

// Positions kept by a fixed-pitch font, like the text export.
class RtfSink : public PageSink {
public:
    explicit RtfSink(QIODevice *dev) : m_out(dev) {}
    // \fs16 counts half-points, so the text is 8 pt; the group opened here is closed only by end,
    // so end is required for a complete document.
    void begin(const Layout &) override {
        m_out << "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n"
                 "\\f0\\fs16\n";
    }
    void page(Page &&p) override {
        // \page starts a new page before each page after the first, as the form feed does in the
        // text export.
        if (p.number > 1) m_out << "\\page\n";
        for (const TextLine &l : textLines(p)) m_out << rtfEscape(lineText(l)) << "\\par\n";
    }
    void end() override {
        m_out << "}\n";
        m_out.flush();
    }

private:
    QTextStream m_out;
};

// toHtmlEscaped replaces <, >, & and the double quote, which also covers attribute values written
// inside double quotes, such as the worksheet name.
QString xmlEscape(const QString &s) { return s.toHtmlEscaped(); }

// Column widths in characters: the title, else the column's width on paper.
std::vector<double> startWidths(const Layout &l, int width) {
    // Columns default to 8 characters; a declared column takes the larger of its title length plus
    // 2 and its paper width over 2.2: "Valor" in a 33 mm column gives max(7, 15) = 15.
    std::vector<double> w(size_t(width), 8);
    const auto cols = tableColumns(l);
    for (size_t i = 0; i < cols.size() && i < w.size(); ++i)
        w[i] = std::max<double>(cols[i].title.size() + 2, cols[i].w / 2.2);
    return w;
}

// SpreadsheetML 2003: what office suites open as an "XML spreadsheet".
class XmlSheetSink : public PageSink {
public:
    explicit XmlSheetSink(QIODevice *dev) : m_out(dev) {}
    // begin writes the prologue, three number styles, the worksheet opening and the column widths;
    // page adds rows and end closes the elements, so all three must run for well-formed XML. The
    // sheet name is cut to 31 characters.
    void begin(const Layout &l) override {
        m_width = tableWidth(l);
        m_listing = !tableColumns(l).empty();
        m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<?mso-application progid=\"Excel.Sheet\"?>\n"
                 "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                 "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                 "<Styles><Style ss:ID=\"m\"><NumberFormat ss:Format=\"#,##0.00\"/></Style>"
                 "<Style ss:ID=\"d\"><NumberFormat ss:Format=\"dd/mm/yyyy\"/></Style>"
                 "<Style ss:ID=\"i\"><NumberFormat ss:Format=\"0\"/></Style></Styles>\n"
              << "<Worksheet ss:Name=\"" << xmlEscape(l.name.left(31)) << "\"><Table>\n";
        // Written before the rows, so sized by the layout, at 6 points a character.
        for (double w : startWidths(l, m_width))
            m_out << "<Column ss:Width=\"" << QString::number(int(w * 6 + 0.5)) << "\"/>";
        // The widths are rounded to whole points: 15 characters give int(90.5) = 90.
        m_out << '\n';
    }
    void page(Page &&p) override {
        for (const TableRow &row : tableRows(p, m_width, m_listing)) {
            m_out << "<Row>";
            for (const TableCell &c : row) {
                switch (c.value.typeId()) {
                    case QMetaType::Double:
                        // Style ids m, d and i refer to the styles declared in begin.
                        m_out << "<Cell ss:StyleID=\"m\"><Data ss:Type=\"Number\">"
                              << FixedDecimalText(2, c.value.toDouble()) << "</Data></Cell>";
                        break;
                    case QMetaType::LongLong:
                        m_out << "<Cell ss:StyleID=\"i\"><Data ss:Type=\"Number\">"
                              << c.value.toLongLong() << "</Data></Cell>";
                        break;
                    case QMetaType::QDate:
                        // A DateTime cell needs a time part, so the ISO date is followed by
                        // midnight.
                        m_out << "<Cell ss:StyleID=\"d\"><Data ss:Type=\"DateTime\">"
                              << c.value.toDate().toString(Qt::ISODate)
                              << "T00:00:00.000</Data></Cell>";
                        break;
                    default:
                        // An empty text still writes an empty cell, keeping later cells in their
                        // columns.
                        if (c.text.isEmpty())
                            m_out << "<Cell/>";
                        else
                            m_out << "<Cell><Data ss:Type=\"String\">" << xmlEscape(c.text)
                                  << "</Data></Cell>";
                }
            }
            m_out << "</Row>\n";
        }
    }
    void end() override {
        m_out << "</Table></Worksheet>\n</Workbook>\n";
        m_out.flush();
    }

private:
    QTextStream m_out;
    int m_width = 1;
    bool m_listing = true;
};

class XlsxSink : public PageSink {
public:
    explicit XlsxSink(const QString &path) {
        lxw_workbook_options opts{};
        // In constant memory mode libxlsxwriter flushes each row as the next begins, so rows must
        // be written in increasing order, as page does; its temporary files go in the target's own
        // folder.
        opts.constant_memory = LXW_TRUE;
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        opts.tmpdir = const_cast<char *>(dir.constData());
        m_path = QFile::encodeName(path);
        m_book = workbook_new_opt(m_path.constData(), &opts);
        // Creation failure is reported at once, before any formats are added to a null workbook.
        if (!m_book) throw ExportError(QStringLiteral("Não foi possível criar a planilha."));
        m_money = workbook_add_format(m_book);
        format_set_num_format(m_money, "#,##0.00");
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_whole = workbook_add_format(m_book);
        format_set_num_format(m_whole, "0");
    }
    // Closes the workbook when end never ran, such as when page generation threw; end clears
    // m_book first, so the workbook is never closed twice.
    ~XlsxSink() override {
        if (m_book) workbook_close(m_book);
    }
    void begin(const Layout &l) override {
        m_width = tableWidth(l);
        m_listing = !tableColumns(l).empty();
        m_widths = std::vector<double>(size_t(m_width), 8);
        m_sheet = workbook_add_worksheet(m_book, l.name.left(31).toUtf8().constData());
        // A name the library refuses gets a second try with nullptr, which lets the library choose
        // the name.
        if (!m_sheet) m_sheet = workbook_add_worksheet(m_book, nullptr);
    }
    void page(Page &&p) override {
        for (const TableRow &row : tableRows(p, m_width, m_listing)) {
            for (size_t col = 0; col < row.size(); ++col) {
                const TableCell &c = row[col];
                const lxw_col_t x = lxw_col_t(col);
                // Estimated display width in characters, used only for column widths; text cells
                // use their own length.
                double chars = c.text.size();
                switch (c.value.typeId()) {
                    case QMetaType::Double:
                        // The cents as printed, not the sum's binary tail.
                        worksheet_write_number(m_sheet, m_row, x,
                                               RoundDecimals(2, c.value.toDouble()), m_money);
                        // The money format adds thousands separators, so a quarter of the length
                        // is added: "1234567,89" is 10 characters, giving 10 + 10/4 = 12 in
                        // integer division.
                        chars = cellText(c).size() + cellText(c).size() / 4;
                        break;
                    case QMetaType::LongLong:
                        worksheet_write_number(m_sheet, m_row, x, double(c.value.toLongLong()),
                                               m_whole);
                        break;
                    case QMetaType::QDate: {
                        const QDate d = c.value.toDate();
                        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                        worksheet_write_datetime(m_sheet, m_row, x, &dt, m_date);
                        chars = 10;
                        break;
                    }
                    default:
                        if (!c.text.isEmpty())
                            worksheet_write_string(m_sheet, m_row, x, c.text.toUtf8().constData(),
                                                   nullptr);
                }
                // A long header line (company, title) is left to spill over.
                if (m_row > 1 && col < m_widths.size())
                    m_widths[col] = std::max(m_widths[col], std::min(chars + 1, 60.0));
            }
            // m_row carries over between pages, so each page's rows continue below the previous
            // page's.
            ++m_row;
        }
    }
    void end() override {
        for (size_t i = 0; i < m_widths.size(); ++i)
            worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), m_widths[i], nullptr);
        // Cleared before closing, so the destructor does not close again even when close fails and
        // this throws.
        lxw_workbook *b = m_book;
        m_book = nullptr;
        const lxw_error err = workbook_close(b);
        if (err != LXW_NO_ERROR)
            throw ExportError(QStringLiteral("Erro ao gravar a planilha: %1")
                                  .arg(QString::fromUtf8(lxw_strerror(err))));
    }

private:
    QByteArray m_path;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_whole = nullptr;
    lxw_row_t m_row = 0;
    int m_width = 1;
    bool m_listing = true;
    std::vector<double> m_widths;
};

}  // namespace

// Svg gets no sink and returns nullptr: it needs all pages at once and goes through writeSvg,
// which produceInto calls instead.
std::unique_ptr<PageSink> makeWriter(Format f, QIODevice *device, const QString &path) {
    switch (f) {
        case Format::Pdf:
            return std::make_unique<PdfSink>(device);
        case Format::Xlsx:
            return std::make_unique<XlsxSink>(path);
        case Format::Rtf:
            return std::make_unique<RtfSink>(device);
        case Format::XmlSheet:
            return std::make_unique<XmlSheetSink>(device);
        case Format::Text:
            return std::make_unique<TextSink>(device);
        case Format::Csv:
            return std::make_unique<CsvSink>(device);
        case Format::Svg:
            break;
    }
    return nullptr;
}

void writeSvg(const std::vector<Page> &pages, QIODevice *device) {
    // 96 dpi gives about 3.78 px per mm; two A4 pages stacked make a 210 by 594 mm canvas of 794
    // by 2245 pixels.
    constexpr double dpi = 96;
    const double dpmm = dpi / 25.4;
    QSvgGenerator gen;
    gen.setOutputDevice(device);
    gen.setResolution(int(dpi));
    // The canvas is as wide as the widest page and as tall as all pages together.
    double w = 0, h = 0;
    for (const Page &p : pages) {
        w = std::max(w, p.sizeMm.width());
        h += p.sizeMm.height();
    }
    gen.setSize(QSize(int(w * dpmm + 0.5), int(h * dpmm + 0.5)));
    gen.setViewBox(QRectF(0, 0, w * dpmm, h * dpmm));
    QPainter painter(&gen);
    double y = 0;
    // Pages one under the other, each on white with a thin frame.
    for (const Page &p : pages) {
        // save and restore around each page keep the translation from adding up between pages.
        painter.save();
        painter.translate(0, y * dpmm);
        const QRectF sheet(0, 0, p.sizeMm.width() * dpmm, p.sizeMm.height() * dpmm);
        painter.fillRect(sheet, Qt::white);
        painter.setPen(QPen(Qt::lightGray, 1));
        painter.drawRect(sheet);
        // paintPage takes its scale from the generator's resolution set above, so its millimetres
        // match this loop's dpmm.
        paintPage(painter, p);
        painter.restore();
        y += p.sizeMm.height();
    }
    painter.end();
}

namespace {

// Runs the engine into `device`, or into the file `path` for XLSX, which
// libxlsxwriter writes itself.
void produceInto(Format f, QIODevice *device, const QString &path,
                 const std::function<void(PageSink &)> &produce) {
    // SVG holds every page in memory until produce finishes, then draws them in one pass.
    if (f == Format::Svg) {
        PageCollector all;
        produce(all);
        writeSvg(all.pages, device);
        return;
    }
    // The sink lives only for this call; for XLSX its destructor closes a workbook left open when
    // produce throws.
    auto sink = makeWriter(f, device, path);
    produce(*sink);
}

// The file a chain of symbolic links ends at (the path itself when it is
// no link), so that replacing it keeps the links.
QString finalTarget(const QString &path) {
    QFileInfo fi(path);
    // At most 40 hops, so a loop of links ends; the result is where the last hop points.
    for (int depth = 0; depth < 40 && fi.isSymLink(); ++depth) fi.setFile(fi.symLinkTarget());
    return fi.absoluteFilePath();
}

// Whether the output goes into what `path` names instead of replacing it:
// a device, a FIFO or a socket, or an open descriptor reached through
// /dev/stdout, /dev/fd/N or /proc/.../fd/N, whatever it refers to.
bool writesInPlace(const QString &path, bool *regular) {
    struct stat st {};
    *regular = false;
    // stat follows links; a path that does not exist reports neither in-place nor regular, so the
    // normal export creates it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *regular = S_ISREG(st.st_mode);
    if (!*regular) return true;
    QFileInfo fi(path);
    // For a regular file, any hop whose folder resolves under /proc/ means a descriptor link:
    // /dev/stdout leads to /proc/self/fd/1, whose folder resolves to /proc/<pid>/fd.
    for (int depth = 0; depth < 40; ++depth) {
        const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
        if (dir.startsWith(QLatin1String("/proc/"))) return true;
        if (!fi.isSymLink()) return false;
        fi.setFile(fi.symLinkTarget());
    }
    return false;
}

[[noreturn]] void writeFailed(const QString &path, int error) {
    throw ExportError(QStringLiteral("Erro ao gravar \"%1\": %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// The report is made whole in a temporary file first, so a device or a pipe
// gets all of it or nothing; then its bytes are written into the target,
// which is opened, never replaced. Every write and the close are checked:
// a full device fails the export.
void exportInPlace(Format f, const QString &path, bool regular,
                   const std::function<void(PageSink &)> &produce) {
    // Staged in the system temporary folder rather than beside the target, since the target's
    // folder may be /dev or /proc.
    QTemporaryFile stage(QDir::tempPath() + QStringLiteral("/cr-relatorio-XXXXXX"));
    if (!stage.open())
        throw ExportError(
            QStringLiteral("Não é possível gravar em \"%1\": %2").arg(path, stage.errorString()));
    if (f == Format::Xlsx) {
        // libxlsxwriter opens the path itself, so the staging file is closed and only its name is
        // passed.
        stage.close();
        produceInto(f, nullptr, stage.fileName(), produce);
    } else {
        produceInto(f, &stage, {}, produce);
        // Flush and error state are checked before close, so a short staging write fails here
        // rather than copying a truncated report.
        if (!stage.flush() || stage.error() != QFileDevice::NoError)
            throw ExportError(QStringLiteral("Erro ao gravar \"%1\": %2")
                                  .arg(stage.fileName(), stage.errorString()));
        stage.close();
    }
    QFile bytes(stage.fileName());
    if (!bytes.open(QIODevice::ReadOnly))
        throw ExportError(
            QStringLiteral("Erro ao gravar \"%1\": %2").arg(path, bytes.errorString()));
    // A regular file behind /dev/stdout was opened (and emptied or appended
    // to) by whoever runs the export: append, like writing to the descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? O_APPEND : 0));
    if (fd < 0)
        throw ExportError(QStringLiteral("Não é possível gravar em \"%1\": %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // A 64 KiB copy buffer.
    std::vector<char> buf(size_t(1) << 16);
    for (;;) {
        const qint64 n = bytes.read(buf.data(), qint64(buf.size()));
        if (n < 0) {
            ::close(fd);
            throw ExportError(
                QStringLiteral("Erro ao gravar \"%1\": %2").arg(path, bytes.errorString()));
        }
        if (n == 0) break;
        // write may take fewer bytes than asked, so the loop resumes at the first unwritten byte.
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that returns zero is reported as a full device.
                const int e = w < 0 ? errno : ENOSPC;
                ::close(fd);
                writeFailed(path, e);
            }
            done += w;
        }
    }
    // An EINTR from close is not treated as a failure.
    if (::close(fd) != 0 && errno != EINTR) writeFailed(path, errno);
}

}  // namespace

void exportToFile(Format f, const QString &path, const std::function<void(PageSink &)> &produce) {
    const QFileInfo target(path);
    // A folder is rejected before any temporary file is made.
    if (target.isDir())
        throw ExportError(
            QStringLiteral("Não é possível gravar em \"%1\": é uma pasta.").arg(path));
    bool regular = false;
    if (writesInPlace(path, &regular)) {
        exportInPlace(f, path, regular, produce);
        return;
    }
    if (f == Format::Xlsx) {
        const QFileInfo final(finalTarget(path));
        // Created beside the final target, under a hidden name, so the rename stays within one
        // filesystem and replaces the file in one step while leaving symbolic links to it intact.
        QTemporaryFile tmp(final.absolutePath() + QStringLiteral("/.") + final.fileName() +
                           QStringLiteral(".XXXXXX"));
        if (!tmp.open())
            throw ExportError(
                QStringLiteral("Não é possível gravar em \"%1\": %2").arg(path, tmp.errorString()));
        // Closed so libxlsxwriter can open the path itself; until setAutoRemove(false) below, any
        // throw from produce lets the QTemporaryFile remove it.
        tmp.close();
        const QString tmpPath = tmp.fileName();
        produceInto(f, nullptr, tmpPath, produce);
        tmp.setAutoRemove(false);
        // The temporary file is private (0600); the result gets what a new
        // file gets, or keeps the mode of the file it replaces.
        if (final.exists()) {
            QFile::setPermissions(tmpPath, QFile::permissions(final.absoluteFilePath()));
        } else {
            // umask can only be read by setting it, so it is set to zero and restored at once;
            // 0666 under a 022 mask gives 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::chmod(QFile::encodeName(tmpPath).constData(), 0666 & ~mask);
        }
        if (std::rename(QFile::encodeName(tmpPath).constData(),
                        QFile::encodeName(final.absoluteFilePath()).constData()) != 0) {
            // On a failed rename the staged file is removed, since auto-removal is already off.
            QFile::remove(tmpPath);
            throw ExportError(QStringLiteral("Não é possível gravar em \"%1\".").arg(path));
        }
        return;
    }
    // An ordinary file: written beside it and renamed over it at the end
    // (QSaveFile follows symbolic links to the file they name).
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit renames it over the target; if produce
    // throws, commit never runs and the target stays untouched.
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(
            QStringLiteral("Não é possível gravar em \"%1\": %2").arg(path, file.errorString()));
    produceInto(f, &file, path, produce);
    if (!file.commit())
        throw ExportError(
            QStringLiteral("Erro ao gravar \"%1\": %2").arg(path, file.errorString()));
}

void exportPages(Format f, const QString &path, const Layout &layout,
                 const std::vector<Page> &pages) {
    // The standard order every sink expects: begin with the layout, then each page, then end.
    exportToFile(f, path, [&](PageSink &sink) {
        sink.begin(layout);
        // Each page is copied because pages is const while page takes an rvalue.
        for (Page p : pages) sink.page(std::move(p));
        sink.end();
    });
}

}  // namespace rpt
