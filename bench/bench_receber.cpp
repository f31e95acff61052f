// Figures for the main window: a 10,000-row search result refreshed once
// on the window's thread against the plain client fetch of the same query,
// and painting one screen of rows at the end of a 100,000-row result
// against one at the start. With a 1,000,000-installment database, the
// live list: server CPU of one open window idle and under writes, the time
// from a change written elsewhere to the row shown, and the longest time
// the window does not answer, for the refresh on the window's thread
// (before) and the background refresh (after).
//   bench_receber PORT DB100K [DB1M]
#include <unistd.h>

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench/plainclient.h"
#include "core/settings.h"
#include "data/connectionfactory.h"
#include "data/tdm.h"
#include "receivables/ui/tfrmreceber.h"
#include "widgets/dbgrid.h"

using namespace cr;

namespace {
// Server CPU time (ms) from /proc: the server runs on this machine.
double serverCpuMs(qint64 pid) {
    // When the server's stat file cannot be opened, this returns 0.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray all = f.readAll();
    // The command name is in parentheses and may hold spaces, so the split starts two bytes past
    // the last ')', skipping ") ", and the state field becomes index 0.
    const QList<QByteArray> parts = all.mid(all.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15, 12 and 13 after the name.
    const double ticks = parts.value(11).toDouble() + parts.value(12).toDouble();
    // Clock ticks to milliseconds: 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Filled by liveList for one window and one search.
struct LiveFigures {
    double idleCpu = 0, loadCpu = 0;     // percent of a core
    double showMedian = 0, showMax = 0;  // ms from a write to the row shown
    double freezeMax = 0;                // ms the event loop did not turn
};

// Runs the event loop for `ms`, noting the longest gap between turns.
void runFor(int ms, double *freezeMax) {
    QElapsedTimer t;
    t.start();
    QElapsedTimer gap;
    gap.start();
    while (t.elapsed() < ms) {
        // Each turn handles events for at most 5 ms and then sleeps 2 ms, so every gap measured
        // includes the sleep. freezeMax only grows, so callers reset it when a phase should start
        // afresh.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double g = gap.nsecsElapsed() / 1e6;
        if (g > *freezeMax) *freezeMax = g;
        gap.restart();
        QThread::msleep(2);
    }
}

void openMainWindow(TfrmReceber &w) {
    // The operator name passed is "BENCH"; the result is not checked.
    w.initialize("BENCH");
    w.resize(1366, 768);
    w.show();
}

// The letter search "M", or a client code as typed.
void search(TfrmReceber &w, bool letter, const QString &code) {
    if (letter) {
        w.letterSearch(QLatin1Char('M'));
    } else {
        // The code path fills the search field and clicks the button named BtnPorCodigo, as an
        // operator would.
        w.edtLocalizar->setText(code);
        w.button("BtnPorCodigo")->click();
    }
}

// Runs four phases in order: 3 s to settle, 20 s idle, 20 s under writes from another connection,
// then five timed changes to the row in view. Server CPU is the CPU time spent over 20000 ms
// divided by 200, a percentage of one core; 400 ms gives 2 %.
LiveFigures liveList(TfrmReceber &w, Connection &writer, qint64 pid, const QString &outsideWhere) {
    LiveFigures f;
    Dataset *ds = w.data()->MyReceber;
    // Makes the first row current, so inside is that row's Controle and the later polling reads
    // the same row.
    ds->setCurrentRow(0);
    runFor(3000, &f.freezeMax);  // settles after the search
    // Discards the gaps seen while the search settles.
    f.freezeMax = 0;
    double c0 = serverCpuMs(pid);
    runFor(20000, &f.freezeMax);
    f.idleCpu = (serverCpuMs(pid) - c0) / 200.0;

    const qint64 inside = ds->field("Controle").asInteger();
    // The smallest Controle matching outsideWhere, a row the caller picks so that it lies outside
    // the result shown; the query must return a row.
    const ResultSet o = writer.select("SELECT MIN(Controle) FROM receber WHERE " + outsideWhere);
    const qint64 outside = o.rows[0].value(0, o.columns[0]).toLongLong();
    int n = 0;
    // Each write sets usuario to BENCH1 through BENCH9 and then BENCH0, so consecutive writes
    // never store the same value.
    auto touch = [&](qint64 controle) {
        writer.execute(QStringLiteral("UPDATE receber SET usuario = '%1' WHERE Controle = %2")
                           .arg(QStringLiteral("BENCH%1").arg(++n % 10))
                           .arg(controle));
    };
    QTimer out, in;
    QObject::connect(&out, &QTimer::timeout, [&] { touch(outside); });
    QObject::connect(&in, &QTimer::timeout, [&] { touch(inside); });
    out.start(5000);
    // The run below lasts 20 s, so the 30 s timer does not fire; the inside row is written once,
    // by the call below, while the outside row is written about four times.
    in.start(30000);
    touch(inside);
    c0 = serverCpuMs(pid);
    runFor(20000, &f.freezeMax);
    f.loadCpu = (serverCpuMs(pid) - c0) / 200.0;
    out.stop();
    in.stop();

    QList<double> shown;
    for (int i = 0; i < 5; ++i) {
        const int row = ds->currentRow();
        const QString want = QStringLiteral("SHOW%1").arg(i);
        QElapsedTimer t;
        t.start();
        writer.execute(QStringLiteral("UPDATE receber SET usuario = '%1' WHERE Controle = %2")
                           .arg(want)
                           .arg(inside));
        // Polls the dataset's copy of the current row until the new value appears; a change never
        // shown is recorded as about 30000 ms.
        while (ds->value(row, "usuario").toString() != want && t.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        shown << t.nsecsElapsed() / 1e6;
        // Leaves 1.5 s between rounds, and counts the gaps in that time towards the longest
        // freeze.
        runFor(1500, &f.freezeMax);
    }
    f.showMedian = bench::median(shown);
    f.showMax = *std::max_element(shown.begin(), shown.end());
    // Puts usuario back to CAIXA on every row the benchmark touched, so the next case starts from
    // the same data.
    writer.execute(
        QStringLiteral("UPDATE receber SET usuario = 'CAIXA' WHERE usuario LIKE 'BENCH%' "
                       "OR usuario LIKE 'SHOW%'"));
    return f;
}

void liveBench(int port, const QString &db) {
    // The data module connects with the settings main gave it, now pointed at the large database;
    // the writer gets a connection of its own, as another workstation would.
    settings().banco = db;
    TDM dm;
    setDM(&dm);
    dm.initialize();
    auto writer = makeConnection(connectionOptions(settings()), QStringLiteral("writer"));
    // The server names its pid file; only an absolute path is opened, and the file exists only
    // when the server runs on this machine. Otherwise pid stays 0 and the live figures are
    // skipped.
    const qint64 pid = [&] {
        const ResultSet r = writer->select("SELECT @@pid_file");
        const QString file = r.rows[0].value(0, r.columns[0]).toString();
        QFile f(file.startsWith('/') ? file : QString());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }();
    if (pid <= 0) {
        std::printf("live list   server process not found: skipped\n");
        return;
    }
    (void)port;
    // A client code with about 20 installments.
    const ResultSet cr = writer->select(
        "SELECT CodigoCliente FROM receber GROUP BY CodigoCliente "
        "HAVING COUNT(*) BETWEEN 15 AND 60 LIMIT 1");
    // The query must find such a client; its code is typed for the client-code search.
    const QString code = cr.rows[0].value(0, cr.columns[0]).toString();
    struct Case {
        const char *name;
        bool letter;
        QString outside;
    };
    // Each outside condition matches rows that its search leaves out: names starting with A for
    // the letter M, and any other client code for the code search.
    const QList<Case> cases{{"letter M", true, "Nome LIKE 'A%'"},
                            {"client code", false, "CodigoCliente <> " + code}};
    // Time to the first rows painted and to the last row in, whole read
    // (before) and streamed (after), side by side; the median of 3.
    for (const Case &c : cases) {
        // Indexed by the streamed flag: [0] for the whole read, [1] for streaming.
        QList<double> first[2], all[2];
        int rows = 0;
        double longestTurn = 0;  // of the event loop while rows arrive
        for (int round = 0; round < 3; ++round)
            for (const bool streamed : {false, true}) {
                // A static switch, set before each window is built.
                Dataset::setStreaming(streamed);
                TfrmReceber w;
                openMainWindow(w);
                QCoreApplication::processEvents();
                DbGrid *grid = w.findChild<DbGrid *>();
                QElapsedTimer t;
                t.start();
                search(w, c.letter, code);
                // A synchronous repaint, so the first-rows time includes painting the grid.
                if (grid) grid->viewport()->repaint();
                first[streamed] << t.nsecsElapsed() / 1e6;
                // Turns the event loop until the dataset finishes streaming; longestTurn is kept
                // across all rounds and both modes.
                while (w.data()->MyReceber->isStreaming()) {
                    QElapsedTimer turn;
                    turn.start();
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                    longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
                }
                all[streamed] << t.nsecsElapsed() / 1e6;
                // The row count from the last round is the one printed.
                rows = w.data()->MyReceber->rowCount();
                w.close();
            }
        std::printf(
            "search      %-11s rows=%-6d first rows on screen: before=%.0f ms after=%.0f ms   "
            "all rows: before=%.0f ms after=%.0f ms   longest turn meanwhile=%.0f ms\n",
            c.name, rows, bench::median(first[0]), bench::median(first[1]), bench::median(all[0]),
            bench::median(all[1]), longestTurn);
        std::fflush(stdout);
    }
    // Streaming stays on for the live-list figures below.
    Dataset::setStreaming(true);
    // With CR_BENCH_SEARCH_ONLY set, only the search figures are printed.
    if (qEnvironmentVariableIsSet("CR_BENCH_SEARCH_ONLY")) {
        setDM(nullptr);
        return;
    }
    for (const Case &c : cases)
        for (const bool background : {false, true}) {
            // The refresh on the window's thread first ("before"), then the background refresh
            // ("after"); the background refresh stays on afterwards.
            Dataset::setBackgroundRefresh(background);
            TfrmReceber w;
            openMainWindow(w);
            QElapsedTimer t;
            t.start();
            search(w, c.letter, code);
            const double firstRows = t.nsecsElapsed() / 1e6;
            const LiveFigures f = liveList(w, *writer, pid, c.outside);
            std::printf(
                "live list   %-11s rows=%-6d %-6s  search=%.0f ms  server CPU idle=%.1f %%  "
                "under writes=%.1f %%  change shown median=%.0f ms max=%.0f ms  longest "
                "freeze=%.0f ms\n",
                c.name, w.data()->MyReceber->rowCount(), background ? "after" : "before", firstRows,
                f.idleCpu, f.loadCpu, f.showMedian, f.showMax, f.freezeMax);
            std::fflush(stdout);
            w.close();
        }
    Dataset::setBackgroundRefresh(true);
    setDM(nullptr);
}
}  // namespace

namespace {
// The median of 15 synchronous repaints of the grid's viewport.
double paintMs(DbGrid *g) {
    QList<double> t;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer c;
        c.start();
        g->viewport()->repaint();
        t << c.nsecsElapsed() / 1e6;
    }
    return bench::median(t);
}
}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_receber PORT DB100K [DB1M]\n");
        return 2;
    }
    // With CR_BENCH_LIVE_ONLY and a third database, only the live figures are run.
    if (qEnvironmentVariableIsSet("CR_BENCH_LIVE_ONLY") && argc > 3) {
        settings().servidor = "127.0.0.1";
        settings().porta = atoi(argv[1]);
        liveBench(atoi(argv[1]), QString::fromLatin1(argv[3]));
        return 0;
    }
    settings().servidor = "127.0.0.1";
    settings().porta = atoi(argv[1]);
    settings().banco = QString::fromLatin1(argv[2]);
    settings().jurosDia = 0.33;
    TDM dm;
    setDM(&dm);
    dm.initialize();
    TfrmReceber w;
    w.initialize("BENCH");
    w.resize(1366, 768);
    w.show();
    Dataset *ds = w.data()->MyReceber;
    // Automatic refreshes are off, so only the refreshes called below touch these datasets while
    // timing.
    ds->setAutoRefresh(false);
    w.data()->MyAxVendas->setAutoRefresh(false);
    w.data()->MyCaixa->setAutoRefresh(false);

    // The issue-date search whose period holds the first 10,000 rows.
    const QString where = "(NfCancelada <>\"S\")  and ((Pago <> \"F\") or (Pago is null))";
    // One query returns the first issue date, the date of the 10,000th row (OFFSET 9999 counts
    // from zero) and the last date, among rows not cancelled and not paid. Every row dated on the
    // 10,000th row's date falls in the period, so the result can hold more than 10,000 rows when
    // dates repeat.
    const ResultSet first = dm.MyConnection1->select(
        "SELECT MIN(DataEmissao), (SELECT DataEmissao FROM receber WHERE " + where +
        " ORDER BY DataEmissao LIMIT 1 OFFSET 9999), MAX(DataEmissao) FROM receber WHERE " + where);
    const QDate d0 = first.rows[0].value(0, first.columns[0]).toDate();
    const QDate d10k = first.rows[0].value(1, first.columns[1]).toDate();
    const QDate dEnd = first.rows[0].value(2, first.columns[2]).toDate();

    bench::PlainClient plain(atoi(argv[1]), argv[2]);

    w.DTI->setDate(d0);
    w.DTF->setDate(d10k);
    w.button("BtnPorEmissao")->click();
    QCoreApplication::processEvents();
    // Expands the dataset's SQL with its parameters, so the plain client runs the exact text of
    // the search.
    const QByteArray sql = dm.MyConnection1->expand(ds->sql(), ds->params()).toUtf8();
    QList<double> tPlain, tRefresh;
    // Each round runs one plain fetch, then a refresh, an event pass and a repaint, so the second
    // figure covers the time until the grid is up to date.
    for (int i = 0; i < 15; ++i) {
        tPlain << plain.fetchMs(sql);
        QElapsedTimer t;
        t.start();
        ds->refresh();
        QCoreApplication::processEvents();
        w.DBGrid1->viewport()->repaint();
        tRefresh << t.nsecsElapsed() / 1e6;
    }
    const double p = bench::median(tPlain), r = bench::median(tRefresh);
    std::printf(
        "main list   rows=%d  plain fetch=%.1f ms  window refresh to grid up to date=%.1f ms"
        "  ratio=%.2f  (median of 15)\n",
        ds->rowCount(), p, r, r / p);

    // Extending the period to the last date selects every open row of the database.
    w.DTF->setDate(dEnd);
    w.button("BtnPorEmissao")->click();
    QCoreApplication::processEvents();
    QScrollBar *bar = w.DBGrid1->verticalScrollBar();
    // One screen painted at the top and one at the bottom of the same result; a ratio near 1 means
    // painting cost does not depend on the scroll position.
    bar->setValue(bar->minimum());
    QCoreApplication::processEvents();
    const double top = paintMs(w.DBGrid1);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const double bottom = paintMs(w.DBGrid1);
    std::printf(
        "main list   rows=%d  paint one screen at the start=%.2f ms  at the end=%.2f ms"
        "  ratio end/start=%.2f\n",
        ds->rowCount(), top, bottom, bottom / top);
    w.close();
    setDM(nullptr);
    // The data module is detached first, because liveBench builds and installs its own.
    if (argc > 3) liveBench(atoi(argv[1]), QString::fromLatin1(argv[3]));
    return 0;
}
