// Figures for the computing reports on a shop of 1,000,000 installments and
// 1,000,000 cash rows (scripts/bench.sh makes it). For each computation over
// one year: our function against the plain client library replaying the
// very statements it sent (captured through onStatement, the transaction
// and the private scratch tables included), on a session of its own with
// the same modes; which side goes first alternates. Then the headless PDF
// of the annual movement in columns, and the resident memory each
// computation adds over one month against one year, each measured in a
// child process of its own (VmHWM is process-wide). Prints medians side by
// side.
//   bench_summaries PORT DB [RUNS]
// With BENCH_PROFILE set, the costliest statements of each are listed too;
// BENCH_ONLY=interest (a name of the first column) measures that one alone,
// without the PDF.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/plainclient.h"
#include "data/connectionfactory.h"
#include "reports/computations.h"
#include "reports/frame.h"

namespace {

// bench.sh spreads the rows over 2022-01-01 .. 2026-06-30: a calendar year
// holds about a fifth of them (the most a 12-month period can).
const QDate kYearFrom(2025, 1, 1), kYearTo(2025, 12, 31);
const QDate kMonthFrom(2025, 6, 1), kMonthTo(2025, 6, 30);
// A period without rows: runs every code path once before a measure.
const QDate kEmpty(2000, 1, 1);
const QString kFiscal = QStringLiteral("A");  // every installment kept
constexpr double kJurosDia = 0.33;

// What a run hands back, kept alive until the caller lets it go.
struct Outcome {
    qint64 rows = 0;
    std::shared_ptr<const void> keep;
};

template <typename T>
Outcome outcome(T &&value, qint64 rows) {
    return {rows, std::make_shared<const std::decay_t<T>>(std::forward<T>(value))};
}

struct Computation {
    const char *name;
    bool resultGrows;  // one result row per installment, client or client-month of the period
    std::function<Outcome(cr::Connection &, const QDate &, const QDate &)> run;
};

const std::vector<Computation> &computations() {
    using C = cr::Connection;
    static const std::vector<Computation> list = {
        {"summary", false,
         [](C &c, const QDate &f, const QDate &t) {
             cr::ResultSet r = reports::computeSummary(c, f, t);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
        {"synthetic", true,
         [](C &c, const QDate &f, const QDate &t) {
             cr::ResultSet r = reports::computeSynthetic(c, f, t, kFiscal);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
        {"annual", true,
         [](C &c, const QDate &f, const QDate &t) {
             reports::AnnualMovement a = reports::computeAnnual(c, f, t, kFiscal);
             const qint64 n = a.byMonth.rows.size() + a.columns.rows.size();
             return outcome(std::move(a), n);
         }},
        {"paid by month", false,
         [](C &c, const QDate &f, const QDate &t) {
             cr::ResultSet r = reports::computePaidByMonth(c, f, t);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
        {"interest", true,
         [](C &c, const QDate &f, const QDate &t) {
             cr::ResultSet r = reports::computeInterest(c, f, t, kFiscal, kJurosDia);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
        {"by payment kind", true,
         [](C &c, const QDate &f, const QDate &t) {
             cr::ResultSet r = reports::computeByPaymentKind(c, f, t, kFiscal);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
        // As of the period's last day; the period's start plays no part.
        {"aging", false,
         [](C &c, const QDate &, const QDate &t) {
             cr::ResultSet r = reports::computeAging(c, t, kFiscal);
             const qint64 n = r.rows.size();
             return outcome(std::move(r), n);
         }},
    };
    return list;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

std::unique_ptr<cr::Connection> ourConnection(int port, const char *db, const QString &name) {
    cr::ConnectionOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.database = QString::fromLatin1(db);
    o.readTimeout = 600;  // a year of rows on a cold buffer pool
    auto c = cr::makeConnection(o, name);
    c->open();
    return c;
}

// The plain session gets the modes every session of ours gets.
std::unique_ptr<bench::PlainClient> plainSession(int port, const char *db) {
    auto p = std::make_unique<bench::PlainClient>(port, db);
    static const char kMode[] =
        "SET SESSION sql_mode=CONCAT(@@SESSION.sql_mode,',NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES')";
    if (mysql_real_query(p->h, kMode, sizeof kMode - 1) != 0) {
        std::fprintf(stderr, "plain: %s\n", mysql_error(p->h));
        std::exit(2);
    }
    return p;
}

// Runs the statements as they were sent, every result stored and walked;
// `each` gets the milliseconds of every statement.
double replay(MYSQL *h, const QList<QByteArray> &statements, std::vector<double> *each) {
    QElapsedTimer all, one;
    all.start();
    for (const QByteArray &sql : statements) {
        one.start();
        bench::runPlain(h, sql);
        if (each) each->push_back(msSince(one));
    }
    return msSince(all);
}

// Our side with the time of each statement: from its send to the next one's
// (its rows turned into a result, the client's work in between).
struct Recorder {
    QList<QByteArray> statements;
    std::vector<qint64> sentNs;
    QElapsedTimer clock;
    void attach(cr::Connection &c) {
        statements.clear();
        sentNs.clear();
        clock.start();
        c.onStatement = [this](const QByteArray &sql) {
            statements.append(sql);
            sentNs.push_back(clock.nsecsElapsed());
        };
    }
    std::vector<double> each(qint64 endNs) const {
        std::vector<double> v;
        for (size_t i = 0; i < sentNs.size(); ++i)
            v.push_back(((i + 1 < sentNs.size() ? sentNs[i + 1] : endNs) - sentNs[i]) / 1e6);
        return v;
    }
};

struct Timing {
    double ours = 0, plain = 0;
    qint64 rows = 0, statements = 0;
    bool readCommitted = false;
    int mismatches = 0;  // our runs whose statements differed from the replayed ones
    std::vector<double> oursEach, plainEach;  // per statement, medians
    QList<QByteArray> replayed;
};

Timing timeOne(const Computation &comp, int port, const char *db, int runs) {
    static int serial = 0;
    auto conn = ourConnection(port, db, QStringLiteral("bench-summaries-%1").arg(++serial));
    auto plain = plainSession(port, db);
    Recorder rec;
    Timing t;
    // First run on fresh sessions: the private scratch tables are created
    // on both; the second run's statements are the steady ones replayed.
    rec.attach(*conn);
    comp.run(*conn, kYearFrom, kYearTo);
    replay(plain->h, rec.statements, nullptr);
    rec.attach(*conn);
    t.rows = comp.run(*conn, kYearFrom, kYearTo).rows;
    const QList<QByteArray> steady = rec.statements;
    replay(plain->h, steady, nullptr);
    t.replayed = steady;
    t.statements = steady.size();
    for (const QByteArray &s : steady)
        t.readCommitted = t.readCommitted || s.contains("READ COMMITTED");

    std::vector<double> ours, plainMs;
    std::vector<std::vector<double>> oursEach(steady.size()), plainEach(steady.size());
    for (int i = 0; i < runs; ++i) {
        auto ourSide = [&] {
            rec.attach(*conn);
            QElapsedTimer w;
            w.start();
            const qint64 start = rec.clock.nsecsElapsed();
            const Outcome kept = comp.run(*conn, kYearFrom, kYearTo);
            const double ms = msSince(w);  // the result is let go of untimed
            const qint64 end = rec.clock.nsecsElapsed();
            if (rec.statements != steady) {
                ++t.mismatches;
            } else {
                const std::vector<double> e = rec.each(end);
                for (size_t k = 0; k < e.size(); ++k) oursEach[k].push_back(e[k]);
                // The client's work before the first statement goes to it.
                if (!rec.sentNs.empty()) oursEach[0].back() += (rec.sentNs[0] - start) / 1e6;
            }
            ours.push_back(ms);
        };
        auto plainSide = [&] {
            std::vector<double> e;
            plainMs.push_back(replay(plain->h, steady, &e));
            for (size_t k = 0; k < e.size(); ++k) plainEach[k].push_back(e[k]);
        };
        if (i % 2) {
            plainSide();
            ourSide();
        } else {
            ourSide();
            plainSide();
        }
    }
    conn->onStatement = nullptr;
    t.ours = median(ours);
    t.plain = median(plainMs);
    for (size_t k = 0; k < size_t(steady.size()); ++k) {
        t.oursEach.push_back(median(oursEach[k]));
        t.plainEach.push_back(median(plainEach[k]));
    }
    return t;
}

// The statements that cost our side the most over the plain one, or with
// `costliest` the ones the server spends the most time on (in order).
void printProfile(const Timing &t, bool costliest) {
    std::vector<size_t> order(t.replayed.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    if (costliest) {
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return t.plainEach[a] > t.plainEach[b]; });
        order.resize(std::min<size_t>(8, order.size()));
        std::sort(order.begin(), order.end());
    } else {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return t.oursEach[a] - t.plainEach[a] > t.oursEach[b] - t.plainEach[b];
        });
        order.resize(std::min<size_t>(4, order.size()));
    }
    double oursSum = 0, plainSum = 0;
    for (size_t k = 0; k < t.oursEach.size(); ++k) {
        oursSum += t.oursEach[k];
        plainSum += t.plainEach[k];
    }
    std::printf("    per statement (median ms, ours / plain), %s:\n",
                costliest ? "the costliest" : "the widest gaps first");
    for (const size_t k : order) {
        const QByteArray head = t.replayed[int(k)].left(90).simplified();
        std::printf("    #%-3zu %9.1f / %9.1f  %s%s\n", k + 1, t.oursEach[k], t.plainEach[k],
                    head.constData(), t.replayed[int(k)].size() > 90 ? " ..." : "");
    }
    std::printf("    all statements: %.1f / %.1f ms\n", oursSum, plainSum);
}

// --- peak memory, in a child process per measure

long statusKb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resets VmHWM to the current resident set (Linux 4.0 on).
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

struct Memory {
    long baseKb = 0, growthKb = 0, heldKb = 0;  // peak growth; what the result keeps
    qint64 rows = 0;
    bool peakReset = false;
    char error[200] = {};
};

Memory memoryInChild(int port, const char *db, size_t which, const QDate &from, const QDate &to) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Memory m;
        int argc = 1;
        char name[] = "bench_summaries";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        try {
            auto conn = ourConnection(port, db, QStringLiteral("bench-memory"));
            const Computation &comp = computations()[which];
            comp.run(*conn, kEmpty, kEmpty);
            malloc_trim(0);
            m.peakReset = resetPeak();
            m.baseKb = statusKb("VmRSS:");
            const Outcome kept = comp.run(*conn, from, to);
            m.rows = kept.rows;
            m.growthKb = statusKb("VmHWM:") - m.baseKb;
            malloc_trim(0);
            m.heldKb = statusKb("VmRSS:") - m.baseKb;
        } catch (const std::exception &e) {
            std::snprintf(m.error, sizeof m.error, "%s", e.what());
        }
        (void)!write(fd[1], &m, sizeof m);
        _exit(0);
    }
    close(fd[1]);
    Memory m;
    if (read(fd[0], &m, sizeof m) != ssize_t(sizeof m))
        std::snprintf(m.error, sizeof m.error, "child failed");
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return m;
}

qint64 count(cr::Connection &c, const char *sql) {
    const cr::ResultSet rs = c.select(QString::fromLatin1(sql));
    return rs.rows.isEmpty() ? 0 : rs.rows[0].value(0, rs.columns[0]).toLongLong();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT DB [RUNS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char *db = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const auto &list = computations();
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto chosen = [&](size_t i) { return only.isEmpty() || only == list[i].name; };

    // Children are forked before this process starts any Qt machinery.
    std::vector<std::pair<Memory, Memory>> memory(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (chosen(i))
            memory[i] = {memoryInChild(port, db, i, kMonthFrom, kMonthTo),
                         memoryInChild(port, db, i, kYearFrom, kYearTo)};

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        auto admin = ourConnection(port, db, QStringLiteral("bench-admin"));
        std::printf(
            "computing reports over %s..%s: %lld installments, %lld cash rows, %lld payables; "
            "%d runs, median ms\n",
            qPrintable(kYearFrom.toString(Qt::ISODate)), qPrintable(kYearTo.toString(Qt::ISODate)),
            count(*admin, "SELECT COUNT(*) FROM receber"),
            count(*admin, "SELECT COUNT(*) FROM caixa"),
            count(*admin, "SELECT COUNT(*) FROM pagar"), runs);
        std::printf("  %-17s %6s %8s %11s %11s %7s\n", "computation", "stmts", "rows", "ours ms",
                    "plain ms", "ratio");
        const bool profileAll = qEnvironmentVariableIsSet("BENCH_PROFILE");
        for (size_t i = 0; i < list.size(); ++i) {
            if (!chosen(i)) continue;
            const Computation &comp = list[i];
            const Timing t = timeOne(comp, port, db, runs);
            const double ratio = t.plain > 0 ? t.ours / t.plain : 0;
            std::printf("  %-17s %6lld %8lld %11.1f %11.1f %6.2fx%s%s\n", comp.name, t.statements,
                        t.rows, t.ours, t.plain, ratio, t.readCommitted ? "  (read committed)" : "",
                        ratio > 1.3 ? "  over the goal" : "");
            if (t.mismatches)
                std::printf(
                    "    note: %d of our runs sent other statements than the replayed ones\n",
                    t.mismatches);
            if (ratio > 1.3) printProfile(t, false);
            if (profileAll) printProfile(t, true);
            std::fflush(stdout);
        }
        std::printf("  (goal: ours <= 1.3x the plain client)\n");

        // The annual movement in columns to PDF, as the command-line export does.
        if (only.isEmpty()) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("anual.pdf"));
            reports::ReportRequest req;
            req.name = QStringLiteral("TRptMovimentacaoAnualColunas");
            req.dataI = kYearFrom;
            req.dataF = kYearTo;
            req.fiscalSetting = kFiscal;
            auto conn = ourConnection(port, db, QStringLiteral("bench-pdf"));
            std::vector<double> pdfMs;
            for (int i = 0; i <= runs; ++i) {
                QElapsedTimer w;
                w.start();
                reports::exportReport(*conn, req, rpt::Format::Pdf, path);
                if (i > 0) pdfMs.push_back(msSince(w));  // the first warms the caches
            }
            std::printf(
                "\nTRptMovimentacaoAnualColunas to PDF, headless, %s..%s: median %.1f ms (%.1f "
                "MB)\n",
                qPrintable(kYearFrom.toString(Qt::ISODate)),
                qPrintable(kYearTo.toString(Qt::ISODate)), median(pdfMs),
                QFile(path).size() / 1048576.0);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }

    std::printf(
        "\nresident memory added by one computation, %s..%s against %s..%s, MB (a child "
        "process each)\n",
        qPrintable(kMonthFrom.toString(Qt::ISODate)), qPrintable(kMonthTo.toString(Qt::ISODate)),
        qPrintable(kYearFrom.toString(Qt::ISODate)), qPrintable(kYearTo.toString(Qt::ISODate)));
    std::printf("  %-16s %8s %8s %8s %8s %6s %8s %8s %8s %6s\n", "computation", "rows 1m",
                "rows 12m", "peak 1m", "peak 12m", "ratio", "held 12m", "work 1m", "work 12m",
                "ratio");
    bool allReset = true;
    // Under a megabyte the figures are page noise: ratios count at least 1 MB.
    const auto ratioOf = [](long year, long month) {
        return std::max(year, 1024L) / double(std::max(month, 1024L));
    };
    for (size_t i = 0; i < list.size(); ++i) {
        if (!chosen(i)) continue;
        const auto &[month, year] = memory[i];
        if (month.error[0] || year.error[0]) {
            std::printf("  %-16s error: %s\n", list[i].name,
                        month.error[0] ? month.error : year.error);
            continue;
        }
        allReset = allReset && month.peakReset && year.peakReset;
        const double peakRatio = ratioOf(year.growthKb, month.growthKb);
        // Page noise can leave the result a little above the peak.
        const long workMonth = std::max(0L, month.growthKb - month.heldKb);
        const long workYear = std::max(0L, year.growthKb - year.heldKb);
        const double workRatio = ratioOf(workYear, workMonth);
        const bool over = (list[i].resultGrows ? workRatio : peakRatio) > 1.5;
        std::printf("  %-16s %8lld %8lld %7.1fM %7.1fM %5.2fx %7.1fM %7.1fM %7.1fM %5.2fx%s%s\n",
                    list[i].name, month.rows, year.rows, month.growthKb / 1024.0,
                    year.growthKb / 1024.0, peakRatio, year.heldKb / 1024.0, workMonth / 1024.0,
                    workYear / 1024.0, workRatio,
                    list[i].resultGrows ? "  (result grows with the period)" : "",
                    over ? "  over the goal" : "");
    }
    std::printf(
        "  peak: VmHWM after the run less VmRSS before it; held: what the result still holds "
        "(VmRSS after malloc_trim); work: peak less held.\n  goal <= 1.5x: the peak where the "
        "result is the same size, the work where the result grows%s\n",
        allReset ? "" : "; VmHWM could not be reset: the figures include the start-up peak");
    return 0;
}
