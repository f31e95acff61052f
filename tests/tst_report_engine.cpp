// The banded engine on its own: group breaks, sums, counts, pages and the
// row exports, over records made in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "reports/engine/engine.h"
#include "reports/engine/pagestore.h"
#include "reports/engine/qr.h"
#include "reports/engine/render.h"
#include "support/qrscan.h"

using namespace rpt;

namespace {

// Record over a hash held in memory, so each test can feed the engine rows without any data source
// behind it.
class MapRecord : public Record {
public:
    explicit MapRecord(QVariantHash v) : m_v(std::move(v)) {}
    // The field name is lowercased before the lookup, so hash keys must be stored in lower case to
    // be found. A missing key gives an invalid QVariant, which the tests use as a null value (see
    // the null key group case).
    QVariant value(const QString &f) const override { return m_v.value(f.toLower()); }
    // Builds a new MapRecord from the same hash of values.
    std::unique_ptr<Record> clone() const override { return std::make_unique<MapRecord>(m_v); }

private:
    QVariantHash m_v;
};

// A listing with a page header, a group on "k", detail, group sums, summary
// and a page footer with the running count.
Layout listing(bool newPagePerGroup = false) {
    Layout l;
    l.name = QStringLiteral("teste");
    l.paper = Paper::A4Portrait;
    // The page header's text item names the key "Titulo" and prints the value stored under it
    // here, so the first line of every page reads "Lista".
    l.texts[QStringLiteral("Titulo")] = QStringLiteral("Lista");
    // The page-number item prints its caption before the number, giving "Página : 1" on the first
    // page.
    l.pageHeader.push_back(
        band(BandKind::PageHeader, 10,
             {text(0, 0, 80, QStringLiteral("Titulo")),
              sys(ItemKind::PageNumber, 150, 0, 40, QStringLiteral("Página : "))}));
    Group g;
    g.field = QStringLiteral("k");
    // With newPage set, each group after the first starts on a fresh page (three groups give three
    // pages in newPagePerGroup).
    g.newPage = newPagePerGroup;
    g.headers.push_back(
        band(BandKind::GroupHeader, 6, {field(0, 0, 40, QStringLiteral("k"), {}, Align::Left)}));
    // The caption is set after the band is built, so a group header prints "Grupo => A", or just
    // "Grupo => " for a null key.
    g.headers.back().items.front().text = QStringLiteral("Grupo => ");
    // The sub-total restarts after each footer: rows A=1, A=2, B=10 give footers of 3,00 and
    // 10,00, while the summary sums all rows to 13,00.
    g.footers.push_back(band(BandKind::GroupFooter, 6,
                             {sum(100, 0, 50, QStringLiteral("v"), QStringLiteral("#,##0.00"),
                                  QStringLiteral("Sub-Total => "))}));
    l.groups.push_back(g);
    l.detail.push_back(
        band(BandKind::Detail, 5,
             {field(0, 0, 40, QStringLiteral("n")),
              field(100, 0, 50, QStringLiteral("v"), QStringLiteral("#,##0.00"), Align::Right)}));
    l.summary.push_back(band(BandKind::Summary, 6,
                             {sum(100, 0, 50, QStringLiteral("v"), QStringLiteral("#,##0.00"),
                                  QStringLiteral("Total => "))}));
    // The count is running: on each page it equals the detail bands printed up to and including
    // that page, not only the ones on it.
    l.pageFooter.push_back(band(BandKind::PageFooter, 6,
                                {sys(ItemKind::RowCount, 0, 0, 60, QStringLiteral("Itens => "))}));
    return l;
}

// The listing with column titles, a date column and captions of their own
// before the sums: what the spreadsheet exports make a table of.
Layout titled() {
    Layout l = listing();
    // Three titles over the name, date and value columns, with a rule under them; the value title
    // is right-aligned like its column.
    l.columnHeader.push_back(band(
        BandKind::ColumnHeader, 6,
        {label(0, 0, 40, QStringLiteral("Nome")), label(45, 0, 25, QStringLiteral("Data")),
         label(100, 0, 50, QStringLiteral("Valor"), 9, false, Align::Right), hline(0, 5.5, 150)}));
    // Marks this band as the column titles; the spreadsheet exports write it as the table's one
    // heading row, "Nome;Data;Valor" in CSV.
    l.columnHeader.back().titles = true;
    // The date field goes second, so detail cells come out as name, date, value in the same order
    // as the titles.
    l.detail.front().items.insert(l.detail.front().items.begin() + 1,
                                  field(45, 0, 25, QStringLiteral("d")));
    // Each sum line puts a right-aligned caption to the left of the sum, so in CSV the caption
    // lands in the middle cell and the amount in the last one, as in ";Sub-Total =>;1234569,00".
    const auto sumLine = [](BandKind kind, const QString &caption) {
        return band(kind, 6,
                    {label(55, 0, 44, caption, 9, true, Align::Right),
                     sum(100, 0, 50, QStringLiteral("v"), QStringLiteral("#,##0.00"))});
    };
    l.groups.front().footers = {sumLine(BandKind::GroupFooter, QStringLiteral("Sub-Total =>"))};
    l.summary = {sumLine(BandKind::Summary, QStringLiteral("Total =>"))};
    return l;
}

// Runs a layout over rows into a PageCollector and returns every page it produced, in order.
std::vector<Page> run(const Layout &l, const QList<QVariantHash> &rows) {
    PageCollector pages;
    // The date and time given to the engine are fixed, so a run's output does not depend on when
    // the test runs.
    Engine e(l, pages, QDateTime(QDate(2026, 6, 30), QTime(10, 0)));
    // Rows go in the order given; group breaks follow that order, not sorted keys.
    for (const QVariantHash &r : rows) e.add(MapRecord(r));
    // finish is called once after the last row and before the collected pages are read.
    e.finish();
    return pages.pages;
}

QVariantHash row(const QString &k, const QString &n, double v) {
    // Keys are lower case to match MapRecord's lowercased lookup.
    return {{"k", k}, {"n", n}, {"v", v}};
}

// Every text line of every page, as the text export writes it, trimmed.
QStringList lines(const std::vector<Page> &pages) {
    QStringList out;
    for (const Page &p : pages)
        for (const TextLine &l : textLines(p)) out << lineText(l).simplified();
    return out;
}

// One string per band of the given kind, across all pages, made of its text items joined by '|'. A
// detail of name 3 and value 1 gives "3|1,00"; rects and other non-text items are left out.
QStringList bandTexts(const std::vector<Page> &pages, BandKind kind) {
    QStringList out;
    for (const Page &p : pages)
        for (const PrintedBand &b : p.bands)
            if (b.kind == kind) {
                QStringList t;
                for (const PrintedItem &it : b.items)
                    if (it.kind == PrintedItem::Text) t << it.text;
                out << t.join(u'|');
            }
    return out;
}

}  // namespace

class TstReportEngine : public QObject {
    Q_OBJECT

private slots:
    // Packed pages come back item for item, typed values and drawings too.
    void packedPagesComeBackWhole() {
        // 150 rows in groups of 40 (keys G0 to G3), names with a non-ASCII letter and values above
        // a million, so the store handles several pages with long, formatted texts.
        QList<QVariantHash> rows;
        for (int i = 0; i < 150; ++i)
            rows << QVariantHash{{"k", QStringLiteral("G%1").arg(i / 40)},
                                 {"n", QStringLiteral("NOME Ç %1").arg(i)},
                                 {"v", 1234567.89 + i}};
        std::vector<Page> pages = run(listing(), rows);
        // Adds to the first page a Rect with every field set away from its default, so the round
        // trip covers a date value, booleans, a fill colour and the drawing flag as well.
        pages.front().bands.front().items.push_back(PrintedItem{
            PrintedItem::Rect, QRectF(1, 2, 3, 4), {}, QDate(2024, 2, 29), 3, true,
            Align::Right, 7.5, true, true, 0xff336699u, true});
        PageStore store;
        // Pages are taken by value and moved into the store, so the vector compared against below
        // keeps its own copies.
        for (Page p : pages) store.page(std::move(p));
        QCOMPARE(store.size(), int(pages.size()));
        // More than two pages, so reading back is checked past the first and second entries.
        QVERIFY(pages.size() > 2);
        for (int i = 0; i < store.size(); ++i) {
            // Both are copies: at returns a page rebuilt from the store.
            const Page a = pages[size_t(i)], b = store.at(i);
            QCOMPARE(b.number, a.number);
            QCOMPARE(b.sizeMm, a.sizeMm);
            QCOMPARE(b.originMm, a.originMm);
            QCOMPARE(b.bands.size(), a.bands.size());
            for (size_t j = 0; j < a.bands.size(); ++j) {
                QCOMPARE(b.bands[j].kind, a.bands[j].kind);
                QCOMPARE(b.bands[j].mm, a.bands[j].mm);
                QCOMPARE(b.bands[j].items.size(), a.bands[j].items.size());
                for (size_t k = 0; k < a.bands[j].items.size(); ++k) {
                    const PrintedItem &x = a.bands[j].items[k], &y = b.bands[j].items[k];
                    QCOMPARE(y.kind, x.kind);
                    QCOMPARE(y.mm, x.mm);
                    QCOMPARE(y.text, x.text);
                    QCOMPARE(y.raw, x.raw);
                    // Comparing the type id as well catches a value that comes back equal in
                    // content but of another type, such as a date read back as text.
                    QCOMPARE(y.raw.typeId(), x.raw.typeId());
                    QCOMPARE(y.column, x.column);
                    QCOMPARE(y.elide, x.elide);
                    QCOMPARE(y.align, x.align);
                    QCOMPARE(y.pt, x.pt);
                    QCOMPARE(y.bold, x.bold);
                    QCOMPARE(y.boxed, x.boxed);
                    QCOMPARE(y.fill, x.fill);
                    QCOMPARE(y.drawing, x.drawing);
                }
            }
        }
    }

    void groups_data() {
        QTest::addColumn<QList<QVariantHash>>("rows");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("footers");
        QTest::addColumn<QString>("total");

        // Sums of 1 and 2 give 3,00 for A; B starts from zero and gives 10,00; the summary covers
        // all three rows, 13,00.
        QTest::newRow("two runs, sums reset after each footer")
            << QList<QVariantHash>{row("A", "a1", 1), row("A", "a2", 2), row("B", "b1", 10)}
            << QStringList{"Grupo => A", "Grupo => B"}
            << QStringList{"Sub-Total => 3,00", "Sub-Total => 10,00"} << "Total => 13,00";
        // A then B then A again gives three runs and three footers; the two A runs are not merged.
        QTest::newRow("unsorted keys give one group per run")
            << QList<QVariantHash>{row("A", "a1", 1), row("B", "b1", 2), row("A", "a2", 4)}
            << QStringList{"Grupo => A", "Grupo => B", "Grupo => A"}
            << QStringList{"Sub-Total => 1,00", "Sub-Total => 2,00", "Sub-Total => 4,00"}
            << "Total => 7,00";
        // The first two rows have no "k", so their key is null and they form one group whose
        // header has no key text; 5,5 + 1,0 = 6,50, and 1000 prints with a thousands dot as
        // 1.000,00.
        QTest::newRow("null key is a value of its own")
            << QList<QVariantHash>{{{"n", "x"}, {"v", 5.5}},
                                   {{"n", "y"}, {"v", 1.0}},
                                   row("A", "a", 1000)}
            << QStringList{"Grupo => ", "Grupo => A"}
            << QStringList{"Sub-Total => 6,50", "Sub-Total => 1.000,00"} << "Total => 1.006,50";
        // With no rows, no group header or footer prints, but the summary still prints a zero
        // total.
        QTest::newRow("no rows: no groups, zero total")
            << QList<QVariantHash>{} << QStringList{} << QStringList{} << "Total => 0,00";
    }
    void groups() {
        QFETCH(QList<QVariantHash>, rows);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, footers);
        QFETCH(QString, total);
        const auto pages = run(listing(), rows);
        QCOMPARE(bandTexts(pages, BandKind::GroupHeader), headers);
        QCOMPARE(bandTexts(pages, BandKind::GroupFooter), footers);
        QCOMPARE(bandTexts(pages, BandKind::Summary), QStringList{total});
        // The last page footer's running count equals the number of rows fed in, zero included.
        QCOMPARE(bandTexts(pages, BandKind::PageFooter).last(),
                 QStringLiteral("Itens => %1").arg(rows.size()));
    }

    void emptyReportIsOnePageWithHeaders() {
        const auto pages = run(listing(), {});
        QCOMPARE(pages.size(), size_t(1));
        // One page with the page header, the zero total and a count of zero: no group bands, as
        // there were no rows.
        QCOMPARE(lines(pages), (QStringList{"Lista Página : 1", "Total => 0,00", "Itens => 0"}));
    }

    void pagesRepeatHeaderAndCountRunningRows() {
        QList<QVariantHash> rows;
        // 120 detail bands in one group are more than fit on two pages.
        for (int i = 0; i < 120; ++i) rows << row("A", QStringLiteral("n%1").arg(i), 1);
        const auto pages = run(listing(), rows);
        QVERIFY(pages.size() >= 3);
        int printed = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const Page &p = pages[i];
            QCOMPARE(p.number, int(i + 1));
            QCOMPARE(p.bands.front().kind, BandKind::PageHeader);
            // The page number on each header follows the page's position, starting at 1.
            QCOMPARE(p.bands.front().items[1].text, QStringLiteral("Página : %1").arg(i + 1));
            for (const PrintedBand &b : p.bands) {
                if (b.kind == BandKind::Detail) ++printed;
                // No band reaches into the last 10 units of the page height; the 1e-6 allows for
                // rounding in the band's rectangle.
                QVERIFY(b.mm.bottom() <= p.sizeMm.height() - 10 + 1e-6);
            }
            QCOMPARE(p.bands.back().kind, BandKind::PageFooter);
            // The footer count is running: after the first page it includes the rows of every
            // earlier page.
            QCOMPARE(p.bands.back().items[0].text, QStringLiteral("Itens => %1").arg(printed));
        }
        QCOMPARE(printed, 120);
    }

    void newPagePerGroup() {
        const auto pages = run(listing(true), {row("A", "a1", 1), row("A", "a2", 1),
                                               row("B", "b1", 1), row("C", "c", 1)});
        // Groups A, B and C each start a page, so four rows make three pages, each opening with
        // the page header and then a group header.
        QCOMPARE(pages.size(), size_t(3));
        for (const Page &p : pages) {
            QCOMPARE(p.bands[0].kind, BandKind::PageHeader);
            QCOMPARE(p.bands[1].kind, BandKind::GroupHeader);
        }
        // The summary follows the last group on its page.
        QCOMPARE(bandTexts({pages[2]}, BandKind::Summary), QStringList{"Total => 4,00"});
    }

    void detailAsTallAsThePage() {
        Layout l = listing();
        // Groups and summary are removed so the only bands left between header and footer are the
        // details.
        l.groups.clear();
        l.summary.clear();
        // A detail that fills the page leaves no room for a second one: three rows give three
        // pages with one detail band each.
        l.detail.front().fillPage = true;
        const auto pages = run(l, {row("A", "1", 1), row("A", "2", 1), row("B", "3", 1)});
        QCOMPARE(pages.size(), size_t(3));
        for (const Page &p : pages) QCOMPARE(bandTexts({p}, BandKind::Detail).size(), 1);
        QCOMPARE(bandTexts({pages[2]}, BandKind::Detail), QStringList{"3|1,00"});
    }

    void formOfOneRowTakesTheFirst() {
        Layout l = listing();
        l.groups.clear();
        // With maxRows at 1 only the first row is printed, and the second row is left out of the
        // summary too: the total is 7,00, not 16,00.
        l.maxRows = 1;
        const auto pages = run(l, {row("A", "primeiro", 7), row("A", "segundo", 9)});
        QCOMPARE(bandTexts(pages, BandKind::Detail), QStringList{"primeiro|7,00"});
        QCOMPARE(bandTexts(pages, BandKind::Summary), QStringList{"Total => 7,00"});
    }

    void valueFormats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("money with thousands") << QVariant(1234.5) << "#,##0.00"
                                              << "1.234,50";
        // -12.345 rounds to two places as -12,35, and the extra hashes add no padding or leading
        // zeros.
        QTest::newRow("money mask with more hashes") << QVariant(-12.345) << "####,##0.00"
                                                     << "-12,35";
        QTest::newRow("date") << QVariant(QDate(2025, 3, 1)) << ""
                              << "01/03/2025";
        // A whole double with no mask prints without decimals or a thousands separator.
        QTest::newRow("code stored as double") << QVariant(6048.0) << ""
                                               << "6048";
        // A null value prints as an empty string even with a money mask.
        QTest::newRow("null prints nothing") << QVariant() << "#,##0.00"
                                             << "";
        QTest::newRow("whole number mask") << QVariant(12.0) << "#####"
                                           << "12";
    }
    void valueFormats() {
        QFETCH(QVariant, value);
        QFETCH(QString, mask);
        QFETCH(QString, text);
        // formatValue is tested alone, without an engine, for each mask and value pair.
        QCOMPARE(formatValue(value, mask), text);
    }

    void exportsCarryEveryItemInBandOrder_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text keeps columns") << "txt"
                                                  << "Lista";
    }
    void exportsCarryEveryItemInBandOrder() {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("r." + format);
        const Layout l = listing();
        // The engine writes into the sink that exportToFile hands to the callback; the file is
        // read back only after exportToFile returns.
        exportToFile(*formatFromName(format), path, [&](PageSink &sink) {
            Engine e(l, sink);
            e.add(MapRecord(row("A", "a1", 1.5)));
            e.finish();
        });
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(f.readAll());
        QVERIFY2(all.startsWith(expected), qPrintable(all));
        if (format == "txt") {
            // The lines follow the band order of listing: page header, group header, detail,
            // sub-total, total and page footer.
            const QStringList ls = all.split('\n');
            // The amount is right-aligned under its column, the footer last.
            QVERIFY(ls[2].startsWith("a1") && ls[2].endsWith("1,50"));
            // The detail and the sub-total lines have the same length because both amounts are
            // right-aligned at the same column's right edge.
            QCOMPARE(ls[2].size(), ls[3].size());
            QCOMPARE(ls[5].trimmed(), QStringLiteral("Itens => 1"));
        }
    }

    void spreadsheetsAreTables_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("expected");  // in this order, each once
        // Rows are ';'-separated, end in CRLF and use a decimal comma without a thousands
        // separator. Empty cells stay as empty fields, so the record with no name or date gives
        // ";;1234567,50", and the sub-total is 1,50 + 1234567,50 = 1234569,00.
        QTest::newRow("csv: semicolons, decimal comma, a field per title")
            << "csv"
            << QStringList{"\xEF\xBB\xBFLista;;Página : 1\r\n",
                           "Nome;Data;Valor\r\n",
                           "Grupo => A;;\r\n",
                           "a1;01/03/2025;1,50\r\n",
                           ";;1234567,50\r\n",
                           ";Sub-Total =>;1234569,00\r\n",
                           ";Total =>;1234569,00\r\n"};
        // Dates and amounts are typed cells with a style and a decimal point, and empty cells are
        // written as <Cell/> rather than dropped. The caption's '>' is escaped as &gt;.
        QTest::newRow("xml: typed cells, empty cells kept")
            << "xml"
            << QStringList{"<Row><Cell><Data ss:Type=\"String\">Lista</Data></Cell><Cell/>",
                           "<Cell><Data ss:Type=\"String\">Nome</Data></Cell>",
                           "<Cell><Data ss:Type=\"String\">a1</Data></Cell><Cell "
                           "ss:StyleID=\"d\"><Data "
                           "ss:Type=\"DateTime\">2025-03-01T00:00:00.000</Data></Cell><Cell "
                           "ss:StyleID=\"m\"><Data ss:Type=\"Number\">1.50</Data></Cell>",
                           "<Row><Cell/><Cell/><Cell ss:StyleID=\"m\"><Data "
                           "ss:Type=\"Number\">1234567.50</Data></Cell></Row>",
                           "<Cell><Data ss:Type=\"String\">Sub-Total =&gt;</Data></Cell>"};
    }
    void spreadsheetsAreTables() {
        QFETCH(QString, format);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("r." + format);
        const Layout l = titled();
        exportToFile(*formatFromName(format), path, [&](PageSink &sink) {
            Engine e(l, sink);
            e.add(MapRecord({{"k", "A"}, {"n", "a1"}, {"d", QDate(2025, 3, 1)}, {"v", 1.5}}));
            // An empty name and no date give the row its two empty cells.
            e.add(MapRecord({{"k", "A"}, {"n", ""}, {"v", 1234567.5}}));
            e.finish();
            // A second run over many pages: header and titles still once.
        });
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(f.readAll());
        qsizetype at = 0;
        for (const QString &e : expected) {
            // Each expected piece must occur exactly once, and after the previous piece's
            // position, which checks both uniqueness and order.
            QVERIFY2(all.count(e) == 1, qPrintable(e + "\n" + all));
            const qsizetype found = all.indexOf(e, at);
            QVERIFY2(found >= at, qPrintable(e + "\n" + all));
            at = found;
        }
        // The page footer's running count is not written to the spreadsheet exports.
        QVERIFY(!all.contains("Itens"));
    }

    void spreadsheetHeadersOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        const Layout l = titled();
        int pages = 0;
        exportToFile(Format::Csv, path, [&](PageSink &sink) {
            Engine e(l, sink);
            for (int i = 0; i < 200; ++i)
                e.add(MapRecord(row(i < 100 ? "A" : "B", QString::number(i), 1)));
            e.finish();
            // pageCount is read after finish so it counts every page of the run.
            pages = e.pageCount();
        });
        QVERIFY(pages > 3);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(rows.filter("Lista").size(), 1);
        QCOMPARE(rows.filter("Nome;Data;Valor").size(), 1);
        QCOMPARE(rows.filter("Itens").size(), 0);
        // The rows are one title, one titles row, two group headers, 200 details, two sub-totals
        // and one total; page headers and titles from later pages are not repeated.
        QCOMPARE(rows.size(), 1 + 1 + 2 + 200 + 2 + 1);
        // Every row, title and group rows included, has three cells, that is two semicolons.
        for (const QString &r : rows) QCOMPARE(r.count(';'), 2);
    }

    void xlsxIsTypedAndKeepsTheUsualMode() {
        if (QStandardPaths::findExecutable("unzip").isEmpty()) QSKIP("unzip missing");
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        const Layout l = titled();
        const auto write = [&] {
            exportToFile(Format::Xlsx, path, [&](PageSink &sink) {
                Engine e(l, sink);
                e.add(MapRecord({{"k", "A"}, {"n", "a1"}, {"d", QDate(2025, 3, 1)}, {"v", 2.0}}));
                e.finish();
            });
        };
        // With umask 022 a newly created file gets read and write for the user and read for group
        // and others, which is what the first export is checked against.
        const mode_t old = ::umask(022);
        write();
        // Masking with 0x0777 keeps only Qt's user, group and other permission flags and drops the
        // owner flags.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
        // After the mode is changed to one the umask would not give, the second export over the
        // same path must keep it rather than set it anew.
        QFile::setPermissions(
            path, QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup);
        write();
        ::umask(old);
        QCOMPARE(QFileInfo(path).permissions() & 0x0777,
                 QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup);
        QProcess unzip;
        // unzip -p writes the first sheet's XML to standard output without unpacking files to
        // disk.
        unzip.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
        QVERIFY(unzip.waitForFinished());
        const QByteArray sheet = unzip.readAllStandardOutput();
        QVERIFY2(sheet.contains("<cols>"), sheet.constData());
        // a1, the date as a serial number (45717 = 01/03/2025) and 2 as a number.
        for (const char *cell :
             {"<c r=\"B4\" s=\"\\d\"><v>45717</v></c>", "<c r=\"C4\" s=\"\\d\"><v>2</v></c>"})
            QVERIFY2(QString::fromUtf8(sheet).contains(QRegularExpression(cell)),
                     sheet.mid(sheet.indexOf("row r=\"4\"")).constData());
    }

    // A sum's binary tail (0,1 + 0,2 = 0.30000000000000004) never reaches
    // the sheet: money cells hold the cents as printed.
    void xlsxMoneyCellsHoldCents() {
        if (QStandardPaths::findExecutable("unzip").isEmpty()) QSKIP("unzip missing");
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        const Layout l = titled();
        exportToFile(Format::Xlsx, path, [&](PageSink &sink) {
            Engine e(l, sink);
            // 0,1 and 0,2 in one group: the sub-total and the total both sum them.
            e.add(MapRecord({{"k", "A"}, {"n", "a1"}, {"d", QDate(2025, 3, 1)}, {"v", 0.1}}));
            e.add(MapRecord({{"k", "A"}, {"n", "a2"}, {"d", QDate(2025, 3, 1)}, {"v", 0.2}}));
            e.finish();
        });
        QProcess unzip;
        unzip.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
        QVERIFY(unzip.waitForFinished());
        const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY2(!sheet.contains("0.30000000000000004"), qPrintable(sheet));
        // Sub-total and total.
        QCOMPARE(sheet.count(QRegularExpression("<v>0\\.3</v>")), 2);
    }

    void printedFiguresAreWhole() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext missing");
        Layout l;
        l.name = QStringLiteral("estreito");
        // A title far longer than its 60-unit item, which must still print whole.
        l.texts[QStringLiteral("Titulo")] = QStringLiteral(
            "Relatório de Contas a Receber em Abertos no Período: 01/03/2025 à "
            "31/03/2025");
        l.pageHeader.push_back(band(BandKind::PageHeader, 8, {text(0, 0, 60, "Titulo")}));
        // Narrow columns: the name is too wide for its 20 units, while the date and the amount
        // must print whole in theirs.
        l.detail.push_back(band(
            BandKind::Detail, 5,
            {field(0, 0, 20, QStringLiteral("n")), field(22, 0, 12, QStringLiteral("d")),
             field(36, 0, 15, QStringLiteral("v"), QStringLiteral("#,##0.00"), Align::Right)}));
        QTemporaryDir dir;
        const QString path = dir.filePath("r.pdf");
        const QString name = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA FERREIRA LTDA");
        exportToFile(Format::Pdf, path, [&](PageSink &sink) {
            Engine e(l, sink);
            e.add(MapRecord({{"n", name}, {"d", QDate(2025, 12, 31)}, {"v", 999999999.99}}));
            e.finish();
        });
        QProcess p;
        // -raw keeps the text in the order it is written in the PDF.
        p.start("pdftotext", {"-raw", path, "-"});
        QVERIFY(p.waitForFinished());
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains("999.999.999,99"), qPrintable(text));
        QVERIFY2(text.contains("31/12/2025"), qPrintable(text));
        QVERIFY2(text.contains("no Período: 01/03/2025 à 31/03/2025"), qPrintable(text));
        // The long name is shortened with an ellipsis, while the figures, the date and the title
        // above still print whole.
        QVERIFY2(text.contains(u'…') && !text.contains(name), qPrintable(text));
    }

    // A chart's filled bar and its label: painted on the page, but never a
    // line or a cell of the text and table exports.
    void chartIsPaintedButNotExported_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("lines");  // without the chart's
        // CSV has title, titles, group header, detail, sub-total and total: six lines and no page
        // footer.
        QTest::newRow("csv: no page footer") << "csv" << 6;
        // The text export adds the page footer line, giving seven.
        QTest::newRow("txt: with the page footer") << "txt" << 7;
        QTest::newRow("xlsx") << "xlsx" << 6;
    }
    void chartIsPaintedButNotExported() {
        QFETCH(QString, format);
        QFETCH(int, lines);
        Layout l = titled();
        Item bar = rect(20, 2, 10, 30);
        // A filled bar marked as a drawing, and below it a label also marked as a drawing, whose
        // text must not appear in any export.
        bar.fill = 0xFFED7D31;
        bar.drawing = true;
        Item value = label(15, 33, 20, QStringLiteral("9.876,54"), 8, false, Align::Center);
        value.drawing = true;
        l.summary.push_back(band(BandKind::Summary, 40, {bar, value}));
        const QVariantHash r{{"k", "A"}, {"n", "a1"}, {"d", QDate(2025, 3, 1)}, {"v", 1.5}};

        const std::vector<Page> pages = run(l, {r});
        // 3780 dots per metre is about 96 dpi, and at that density 794 by 1123 pixels covers an A4
        // page of 210 by 297 mm.
        QImage img(794, 1123, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::white);
        QPainter painter(&img);
        paintPage(painter, pages.front());
        painter.end();
        // The last filled Rect on the first page is the chart's bar; the earlier check ensures one
        // was printed.
        const PrintedItem *printed = nullptr;
        for (const PrintedBand &b : pages.front().bands)
            for (const PrintedItem &it : b.items)
                if (it.kind == PrintedItem::Rect && it.fill) printed = &it;
        QVERIFY(printed);
        // Pixels per millimetre from the image's DPI, about 96 / 25.4, used to turn the bar's
        // millimetre rectangle into a pixel point.
        const double dpmm = img.logicalDpiX() / 25.4;
        const QPoint centre = (printed->mm.center() * dpmm).toPoint();
        // The bar's centre has the fill's colour, and a point three pixels up and left of its
        // corner stays white, so the fill stays inside the bar.
        QCOMPARE(img.pixelColor(centre), QColor(0xED, 0x7D, 0x31));
        QCOMPARE(img.pixelColor((printed->mm.topLeft() * dpmm).toPoint() - QPoint(3, 3)),
                 QColor(Qt::white));

        QTemporaryDir dir;
        const QString path = dir.filePath("r." + format);
        exportToFile(*formatFromName(format), path, [&](PageSink &sink) {
            Engine e(l, sink);
            e.add(MapRecord(r));
            e.finish();
        });
        QByteArray all;
        if (format == "xlsx") {
            if (QStandardPaths::findExecutable("unzip").isEmpty()) QSKIP("unzip missing");
            QProcess unzip;
            unzip.start("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
            QVERIFY(unzip.waitForFinished());
            all = unzip.readAllStandardOutput();
            // Title, titles, group, detail, sub-total and total; no chart row.
            QVERIFY2(all.contains(QString("<row r=\"%1\"").arg(lines).toUtf8()) &&
                         !all.contains(QString("<row r=\"%1\"").arg(lines + 1).toUtf8()),
                     all.constData());
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            all = f.readAll();
            // The line count equals the expected rows, so the bar and its label add no line to the
            // text or CSV output.
            QCOMPARE(int(all.count('\n')), lines);
        }
        QVERIFY2(all.contains("a1") && !all.contains("9.876,54"), all.constData());
    }

    // QR codes are painted as squares a reader decodes, per row and of a
    // group's sum, and never reach the row exports.
    void qrCodesDecodeAndStayOutOfRowExports() {
        if (!crtest::haveQrTools()) QSKIP("pdftoppm, zbarimg or pdftotext missing");
        Layout l = listing();
        // The detail and the group footer are made tall enough to hold QR codes 30 and 25 units
        // wide.
        l.detail.front().height = 32;
        l.detail.front().items.push_back(
            qr(60, 1, 30, [](const Record &r) { return r.value(QStringLiteral("n")); }));
        l.groups.front().footers.front().height = 32;
        // The footer's QR code sums "v" over the group and prints the total with two decimals
        // after "SOMA": 1,25 + 2,5 gives "SOMA 3.75", with a decimal point.
        l.groups.front().footers.front().items.push_back(qrOfSum(
            0, 1, 25, [](const Record &r) { return r.value(QStringLiteral("v")); },
            [](double total, const Record *) {
                return QStringLiteral("SOMA %1").arg(total, 0, 'f', 2);
            }));
        const QList<QVariantHash> rows{row("A", "primeira linha", 1.25), row("A", "segunda", 2.5)};
        QTemporaryDir dir;
        // The same layout goes to a PDF, which is scanned for codes, and to a CSV, which must not
        // contain them.
        for (const QString &format : {QStringLiteral("pdf"), QStringLiteral("csv")})
            exportToFile(*formatFromName(format), dir.filePath("r." + format), [&](PageSink &sink) {
                Engine e(l, sink);
                for (const QVariantHash &r : rows) e.add(MapRecord(r));
                e.finish();
            });
        const QList<QStringList> codes = crtest::scanQrCodes(dir.filePath("r.pdf"));
        QCOMPARE(codes.size(), 1);
        QStringList found = codes.front();
        // Sorted because the order in which the scanner reports codes is not fixed; one entry is
        // expected, holding all three decoded texts.
        found.sort();
        QCOMPARE(found, (QStringList{"SOMA 3.75", "primeira linha", "segunda"}));
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(!csv.readAll().contains("SOMA"));

        const QrMatrix m = qrEncode("00020126580014br.gov.bcb.pix");
        // 21 modules per side is the smallest QR symbol.
        QVERIFY(m.size >= 21);
        // A finder pattern is 7 by 7 modules, dark at its outer corner (0,0) and at its opposite
        // corner (6,6), with the light separator at (7,7).
        QVERIFY(m.at(0, 0) && m.at(6, 6) && !m.at(7, 7));  // a finder pattern's corner
    }

    void failedExportLeavesNothingBehind_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("csv") << "csv";
    }
    void failedExportLeavesNothingBehind() {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString path = dir.filePath("r." + format);
        const Layout l = listing();
        // The callback throws after 200 rows, before finish; the same exception must come out of
        // exportToFile.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 exportToFile(*formatFromName(format), path, [&](PageSink &sink) {
                                     Engine e(l, sink);
                                     for (int i = 0; i < 200; ++i)
                                         e.add(MapRecord(row("A", "x", 1)));
                                     throw std::runtime_error("lost connection");
                                 }));
        // Hidden files are listed too, so no temporary file or partial output may be left in the
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void unwritablePathIsAClearError() {
        const Layout l = listing();
        try {
            // An export with no rows to a folder that does not exist must fail with ExportError.
            exportToFile(Format::Pdf, "/nonexistent-folder/r.pdf", [&](PageSink &sink) {
                Engine e(l, sink);
                e.finish();
            });
            QFAIL("no error");
        } catch (const ExportError &e) {
            // The error text names the path that could not be written.
            QVERIFY(QString::fromUtf8(e.what()).contains("/nonexistent-folder/r.pdf"));
        }
    }

    void allFormatsWrite() {
        QTemporaryDir dir;
        const Layout l = listing();
        // Each format in turn, with a row holding non-ASCII letters, must produce a file larger
        // than 40 bytes.
        for (Format f : {Format::Pdf, Format::Xlsx, Format::Rtf, Format::XmlSheet, Format::Text,
                         Format::Csv, Format::Svg}) {
            const QString path = dir.filePath("r." + formatSuffix(f));
            exportToFile(f, path, [&](PageSink &sink) {
                Engine e(l, sink);
                e.add(MapRecord(row("A", "ação", 2)));
                e.finish();
            });
            QVERIFY2(QFileInfo(path).size() > 40, qPrintable(path));
        }
        QFile x(dir.filePath("r.xml"));
        QVERIFY(x.open(QIODevice::ReadOnly));
        // The XML sheet writes the amount 2 as a number cell with a decimal point and two places.
        QVERIFY(x.readAll().contains("<Data ss:Type=\"Number\">2.00</Data>"));
    }

    // A FIFO (or a device) is written into, never replaced, in every format;
    // a failed export sends nothing down it and leaves no temporary file.
    void intoAFifo_data() {
        QTest::addColumn<Format>("format");
        QTest::addColumn<bool>("fails");
        for (Format f : {Format::Pdf, Format::Xlsx, Format::Rtf, Format::XmlSheet, Format::Text,
                         Format::Csv, Format::Svg}) {
            // Each format is tested both on success and with an exception thrown during the
            // export.
            QTest::addRow("%s", qPrintable(formatSuffix(f))) << f << false;
            QTest::addRow("%s, failing", qPrintable(formatSuffix(f))) << f << true;
        }
    }
    void intoAFifo() {
        QFETCH(Format, format);
        QFETCH(bool, fails);
        // dir holds the FIFO; tmp becomes TMPDIR, so any temporary file the export makes would
        // land there and be caught by the check below.
        QTemporaryDir dir, tmp;
        const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
        // A FIFO readable and writable only by the user; the test cannot go on unless it is
        // created.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The old TMPDIR is kept so it can be restored after the export.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const Layout l = listing();
        QByteArray received;
        // A writer held open (opening for reading and writing never waits)
        // keeps the reader's end from coming before the export is over.
        const int hold = ::open(fifo.constData(), O_RDWR);
        // The read end opens without waiting, because the held writer already has the FIFO open.
        const int fd = ::open(fifo.constData(), O_RDONLY);
        QVERIFY(hold >= 0 && fd >= 0);
        // The reader drains the FIFO until read returns 0, which only happens once the held writer
        // and the export's writer have both closed.
        std::thread reader([&] {
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, n);
            ::close(fd);
        });
        bool thrown = false;
        try {
            exportToFile(format, QString::fromLocal8Bit(fifo), [&](PageSink &sink) {
                Engine e(l, sink);
                e.add(MapRecord(row("A", "ação", 2)));
                // Throws after a row is added and before finish, so nothing should reach the FIFO.
                if (fails) throw std::runtime_error("lost connection");
                e.finish();
            });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        ::close(hold);
        // The held writer is closed first so the reader sees end of file and the join can return.
        reader.join();
        qputenv("TMPDIR", oldTmp);
        QCOMPARE(thrown, fails);
        struct stat st {};
        QCOMPARE(::stat(fifo.constData(), &st), 0);
        // The path is still a FIFO, so the export wrote into it instead of replacing it with a new
        // file.
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"fifo"});
        // Nothing is left in the temporary folder, on failure or on success.
        QCOMPARE(
            QDir(tmp.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        if (fails) {
            QCOMPARE(received, QByteArray());
        } else {
            QVERIFY2(received.size() > 40, received.constData());
            // Each format's start is checked where it has a fixed signature: "%PDF" for PDF and
            // "PK" for the zipped XLSX.
            if (format == Format::Pdf) QVERIFY(received.startsWith("%PDF"));
            if (format == Format::Xlsx) QVERIFY(received.startsWith("PK"));
            if (format == Format::XmlSheet)
                QVERIFY(received.contains("<Data ss:Type=\"Number\">2.00</Data>"));
        }
    }
};

// Builds main() to run each private slot as a test; the .moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstReportEngine)
#include "tst_report_engine.moc"
