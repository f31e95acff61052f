// Figures for the dataset layer: open and refresh of SELECT * FROM receber
// through a dataset bound to a grid, against the plain client library
// fetching the same query, and resident memory across many refreshes.
//   bench_dataset PORT DB10K DB100K [REFRESHES]
#include <mysql.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <algorithm>
#include <cstdio>

#include "bench/plainclient.h"
#include "data/connectionfactory.h"
#include "data/dataset.h"
#include "widgets/datasetmodel.h"

using namespace cr;

namespace {
const char *kSql = "SELECT * FROM receber";

// Reads /proc/self/statm, whose second field is the count of resident pages, and converts it to
// KiB; with 4096-byte pages, 5000 pages give 20000 KiB.
long residentKb() {
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// The members are built in declaration order, so the model is built after the dataset it is given
// and the view after the model; they are destroyed in reverse order.
struct Bound {
    Dataset ds;
    DatasetModel model;
    QTableView view;
    explicit Bound(Connection *c) : ds(c), model(&ds) {
        ds.setSql(QString::fromLatin1(kSql));
        model.setColumns({{"Condição", "Condicao", ""},
                          {"Nº. Controles", "Controles", ""},
                          {"Nº Nota", "CodigoNota", ""},
                          {"Dt.Vencimento", "DataVenc", ""},
                          {"Nome do Cliente", "Nome", ""},
                          {"Parcela R$", "Valor", "#,##0.00"},
                          {"Total R$", "Total", "#,##0.00"}});
        view.setModel(&model);
        view.resize(1200, 700);
        view.show();
    }
};

// Opens the dataset once and times it, then runs reps rounds of plain stored fetch, plain
// streaming fetch and dataset refresh, and prints the medians side by side; with memory set it
// refreshes further and compares resident memory with the figure taken after open.
void run(int port, const QString &db, int reps, int refreshes, bool memory) {
    cr::ConnectionOptions opts;
    opts.host = QStringLiteral("127.0.0.1");
    opts.port = port;
    opts.database = db;
    const auto connPtr = cr::makeConnection(opts, QStringLiteral("bench_") + db);
    cr::Connection &conn = *connPtr;
    conn.open();
    const QByteArray dbName = db.toUtf8();
    bench::PlainClient plain(port, dbName.constData());

    const long rssBefore = residentKb();
    Bound b(&conn);
    QElapsedTimer t;
    t.start();
    b.ds.open();
    // Lets the model and view handle the dataset's signals, so the time includes bringing the grid
    // up to date.
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    const long rssOpen = residentKb();
    const int rows = b.ds.rowCount();

    QList<double> tPlain, tStream, tRefresh;
    for (int i = 0; i < reps; ++i) {
        tPlain << plain.fetchMs(kSql);
        tStream << plain.streamMs(kSql);
        t.restart();
        b.ds.refresh();
        QCoreApplication::processEvents();
        tRefresh << t.nsecsElapsed() / 1e6;
    }
    const double p = bench::median(tPlain), st = bench::median(tStream),
                 r = bench::median(tRefresh);
    std::printf(
        "%-8s rows=%d  open=%.1f ms  plain stored fetch=%.1f ms  plain streaming=%.1f ms  "
        "dataset refresh=%.1f ms  ratio refresh/stored=%.2f  refresh/streaming=%.2f  "
        "(median of %d)\n",
        qPrintable(db), rows, openMs, p, st, r, r / p, r / st, reps);

    if (memory) {
        for (int i = 0; i < refreshes; ++i) {
            b.ds.refresh();
            QCoreApplication::processEvents();
        }
        const long rssAfter = residentKb();
        std::printf(
            "%-8s resident memory: before=%ld KiB  after open=%ld KiB  after %d refreshes=%ld KiB"
            "  growth since open=%.2f %%\n",
            qPrintable(db), rssBefore, rssOpen, refreshes + reps, rssAfter,
            100.0 * (rssAfter - rssOpen) / rssOpen);
    }
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char **argv) {
    // The view is really shown, so an offscreen platform is needed on a machine with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_dataset PORT DB10K DB100K [REFRESHES]\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const int refreshes = argc > 4 ? atoi(argv[4]) : 1000;
    // The first database takes 21 timed rounds plus refreshes - 21 more, so the default of 1000
    // gives 1000 refreshes in all; the second is timed in 7 rounds with no memory pass.
    run(port, QString::fromLatin1(argv[2]), 21, refreshes - 21, true);
    run(port, QString::fromLatin1(argv[3]), 7, 0, false);
    return 0;
}
