// Figures for the report engine: the open-installments listing by issue
// date (the listing that selects the most generated rows) exported to PDF,
// CSV and XLSX headless, and laid out whole as the preview does, from two
// databases, each run in a child process of its own so that the peak
// resident memory (VmHWM) of one does not hide the other's. The preview is
// timed both ways: pages shown as they are laid out (a thread of its own)
// and the whole-report path (every page laid out before the first shows).
//   bench_reports PORT DB10K DB100K [DB1M]
// With DB1M only the preview is timed there; BENCH_SKIP_OLD=1 leaves out the
// whole-report path on it.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "data/connectionfactory.h"
#include "reports/frame.h"
#include "reports/pageproducer.h"

namespace {

long statusKb(const char *key) {
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}
long peakKb() { return statusKb("VmHWM:"); }

// Counts detail rows and pages on their way to the PDF writer.
class Counting : public rpt::PageSink {
public:
    explicit Counting(rpt::PageSink &next) : m_next(next) {}
    void begin(const rpt::Layout &l) override { m_next.begin(l); }
    void page(rpt::Page &&p) override {
        ++pages;
        for (const rpt::PrintedBand &b : p.bands) rows += b.kind == rpt::BandKind::Detail;
        m_next.page(std::move(p));
    }
    void end() override { m_next.end(); }
    long rows = 0, pages = 0;

private:
    rpt::PageSink &m_next;
};

struct Figures {
    long rows = 0, pages = 0, peakKb = 0, pdfKb = 0, residentKb = 0;
    double seconds = 0;
    double firstPage = 0;  // the preview's first page painted
    double firstRow = 0;   // the server's first row on the preview's session
    char error[200] = {};
};

enum class Mode { Pdf, Csv, Xlsx, Preview, Progressive };

void paintFirst(const rpt::Page &first) {
    QImage img(QSize(794, 1123), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    rpt::paintPage(painter, first);
}

Figures runOne(int port, const char *db, Mode mode) {
    Figures fig;
    int argc = 1;
    char name[] = "bench_reports";
    char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(mode == Mode::Csv    ? "aberto.csv"
                                      : mode == Mode::Xlsx ? "aberto.xlsx"
                                                           : "aberto.pdf");
    try {
        cr::ConnectionOptions opts;
        opts.host = QStringLiteral("127.0.0.1");
        opts.port = port;
        opts.database = QString::fromLatin1(db);
        const auto connPtr = cr::makeConnection(opts, QStringLiteral("bench"));
        cr::Connection &conn = *connPtr;
        conn.open();
        reports::ReportRequest req;
        req.name = QStringLiteral("TRptResumoRecberAbertoEmissao");
        req.dataI = QDate(2000, 1, 1);
        req.dataF = QDate(2099, 12, 31);
        req.fiscalSetting = QStringLiteral("A");
        if (mode == Mode::Progressive) {
            QElapsedTimer t;
            t.start();
            // From "OK": the form reads what it prints besides its rows, the
            // producer opens its session and streams.
            reports::PageProducer producer(std::make_unique<reports::ReportForm>(conn, req), conn);
            rpt::PageStore pages;
            auto take = [&] {
                for (QByteArray &packed : producer.takePages()) {
                    pages.addPacked(std::move(packed));
                    if (pages.size() == 1) {
                        paintFirst(pages.at(0));
                        fig.firstPage = t.nsecsElapsed() / 1e9;
                    }
                }
            };
            QObject::connect(&producer, &reports::PageProducer::pagesReady, take);
            QObject::connect(&producer, &reports::PageProducer::finished, [&] {
                take();
                fig.seconds = t.nsecsElapsed() / 1e9;
                QCoreApplication::quit();
            });
            // The producer's clock starts here too; its first row is when the
            // server answered on the producer's own session.
            const qint64 startNs = t.nsecsElapsed();
            producer.start();
            QCoreApplication::exec();
            producer.stop();
            if (const std::exception_ptr e = producer.error()) std::rethrow_exception(e);
            fig.firstRow = (startNs + producer.firstRowNs()) / 1e9;
            fig.pages = pages.size();
            fig.rows = producer.form().rowsPrinted();
            fig.peakKb = peakKb();
            return fig;
        }
        QElapsedTimer t;
        t.start();
        reports::ReportForm form(conn, req);
        if (mode == Mode::Preview) {
            // The preview shows its first page once every page is laid out
            // (and kept packed, as the preview keeps them).
            const rpt::PageStore pages = form.store();
            fig.seconds = t.nsecsElapsed() / 1e9;
            paintFirst(pages.at(0));
            fig.firstPage = t.nsecsElapsed() / 1e9;
            // What the process holds while the preview is open.
            malloc_trim(0);
            fig.residentKb = statusKb("VmRSS:");
            fig.pages = pages.size();
            for (int i = 0; i < pages.size(); ++i)
                for (const rpt::PrintedBand &b : pages.at(i).bands)
                    fig.rows += b.kind == rpt::BandKind::Detail;
            fig.peakKb = peakKb();
            return fig;
        }
        const rpt::Format f = mode == Mode::Csv    ? rpt::Format::Csv
                              : mode == Mode::Xlsx ? rpt::Format::Xlsx
                                                   : rpt::Format::Pdf;
        rpt::exportToFile(f, path, [&](rpt::PageSink &sink) {
            Counting counting(sink);
            form.stream(counting);
            fig.rows = counting.rows;
            fig.pages = counting.pages;
        });
        fig.seconds = t.nsecsElapsed() / 1e9;
        fig.pdfKb = QFile(path).size() / 1024;
    } catch (const std::exception &e) {
        std::snprintf(fig.error, sizeof fig.error, "%s", e.what());
    }
    fig.peakKb = peakKb();
    return fig;
}

Figures inChild(int port, const char *db, Mode mode = Mode::Pdf) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const Figures f = runOne(port, db, mode);
        (void)!write(fd[1], &f, sizeof f);
        _exit(0);
    }
    close(fd[1]);
    Figures f;
    if (read(fd[0], &f, sizeof f) != ssize_t(sizeof f))
        std::snprintf(f.error, sizeof f.error, "child failed");
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

// The exports' figures and the whole-report preview's memory.
bool exports(int port, char **argv, const Figures &pvSmall, const Figures &pvLarge) {
    const Figures small = inChild(port, argv[2]);
    const Figures large = inChild(port, argv[3]);
    std::printf("TRptResumoRecberAbertoEmissao to PDF, headless (streamed select, page by page)\n");
    std::printf("%-12s %8s %7s %9s %10s %10s\n", "database", "rows", "pages", "seconds", "peak MB",
                "PDF MB");
    for (const auto &[db, f] : {std::pair{argv[2], small}, std::pair{argv[3], large}}) {
        if (f.error[0]) {
            std::printf("%-12s error: %s\n", db, f.error);
            return false;
        }
        std::printf("%-12s %8ld %7ld %9.2f %10.1f %10.1f\n", db, f.rows, f.pages, f.seconds,
                    f.peakKb / 1024.0, f.pdfKb / 1024.0);
    }
    const double timeRatio = small.seconds > 0 ? large.seconds / small.seconds : 0;
    const double rowRatio = small.rows > 0 ? double(large.rows) / small.rows : 0;
    const double memRatio = small.peakKb > 0 ? double(large.peakKb) / small.peakKb : 0;
    std::printf(
        "rows ratio %.2fx; time ratio %.2fx (goal <= 11x); peak memory ratio %.2fx (goal <= 2x)\n",
        rowRatio, timeRatio, memRatio);

    // The same rows as spreadsheets, and the preview's layout of every page.
    const Figures csv = inChild(port, argv[3], Mode::Csv);
    const Figures xlsx = inChild(port, argv[3], Mode::Xlsx);
    std::printf("\n%-24s %8s %9s %10s %10s\n", "same listing", "rows", "seconds", "peak MB",
                "file MB");
    for (const auto &[what, f] :
         {std::pair{"CSV (large)", csv}, std::pair{"XLSX (large)", xlsx},
          std::pair{"preview (small)", pvSmall}, std::pair{"preview (large)", pvLarge}}) {
        if (f.error[0]) {
            std::printf("%-24s error: %s\n", what, f.error);
            return false;
        }
        std::printf("%-24s %8ld %9.2f %10.1f %10.1f\n", what, f.rows, f.seconds, f.peakKb / 1024.0,
                    f.pdfKb / 1024.0);
    }
    std::printf("PDF time / CSV time (large) %.2fx (goal <= 4x)\n",
                csv.seconds > 0 ? large.seconds / csv.seconds : 0);
    std::printf(
        "preview: first page shown after %.2f s (small) / %.2f s (large); resident memory with "
        "every page laid out %.1f MB / %.1f MB: large/small %.2fx (goal <= 1.5x); peak while "
        "laying out large/small %.2fx\n",
        pvSmall.firstPage, pvLarge.firstPage, pvSmall.residentKb / 1024.0,
        pvLarge.residentKb / 1024.0,
        pvSmall.residentKb > 0 ? double(pvLarge.residentKb) / pvSmall.residentKb : 0,
        pvSmall.peakKb > 0 ? double(pvLarge.peakKb) / pvSmall.peakKb : 0);

    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_reports PORT DB10K DB100K\n");
        return 1;
    }
    const int port = std::atoi(argv[1]);
    // BENCH_ONLY=preview times the previews alone.
    const bool previewOnly = qgetenv("BENCH_ONLY") == "preview";
    const Figures pvSmall = inChild(port, argv[2], Mode::Preview);
    const Figures pvLarge = inChild(port, argv[3], Mode::Preview);
    if (!previewOnly && !exports(port, argv, pvSmall, pvLarge)) return 1;

    // Pages shown as they are laid out, beside the whole-report path.
    std::printf("\npreview of the listing, from OK: first page on screen and last page ready\n");
    std::printf("%-18s %8s %7s %11s %11s %13s %11s %11s\n", "database", "rows", "pages",
                "first row s", "1st page s", "page-row s", "last page s", "whole-path s");
    auto line = [](const char *db, const Figures &pr, const Figures *old) {
        if (pr.error[0]) {
            std::printf("%-18s error: %s\n", db, pr.error);
            return false;
        }
        char oldText[32] = "-";
        if (old) std::snprintf(oldText, sizeof oldText, "%.2f", old->firstPage);
        std::printf("%-18s %8ld %7ld %11.2f %11.2f %13.2f %11.2f %11s\n", db, pr.rows, pr.pages,
                    pr.firstRow, pr.firstPage, pr.firstPage - pr.firstRow, pr.seconds, oldText);
        return true;
    };
    if (!line(argv[2], inChild(port, argv[2], Mode::Progressive), &pvSmall)) return 1;
    if (!line(argv[3], inChild(port, argv[3], Mode::Progressive), &pvLarge)) return 1;
    if (argc > 4) {
        const Figures pr = inChild(port, argv[4], Mode::Progressive);
        Figures old;
        const bool withOld = qgetenv("BENCH_SKIP_OLD") != "1";
        if (withOld) old = inChild(port, argv[4], Mode::Preview);
        if (!line(argv[4], pr, withOld ? &old : nullptr)) return 1;
    }
    std::printf(
        "(goal: first page within 0.5 s of the server's first row, at any size; the "
        "whole-report path shows its first page after every page is laid out)\n");
    return 0;
}
