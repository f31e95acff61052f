// Settlement postings against a large shop: "Dinheiro" payments through the
// posting code, each beside the plain client library running the very same
// statements in one transaction, on a cash book of 1,000,000 rows and on one
// of 10,000 rows. The two shops are measured in turns, and within a turn
// which side goes first alternates, so drift of the machine hits all alike.
//   bench_settlement PORT DB_BIG_CASH DB_SMALL_CASH [POSTINGS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/plainclient.h"
#include "core/routines.h"
#include "data/connectionfactory.h"
#include "data/rowwriter.h"
#include "settlement/batch.h"
#include "settlement/posting.h"
#include "settlement/reversal.h"

namespace {

// Same median as elsewhere: a sorted copy, averaging the two middle values when the count is even.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using bench::runPlain;

// Runs both sides of one measurement, which one first alternating with `i`,
// and keeps the figures unless it is the warm-up (i == 0).
template <typename Ours, typename Plain>
void sideBySide(int i, Ours ourSide, Plain plainSide, std::vector<double> &ours,
                std::vector<double> &plainMs) {
    // Odd i runs the plain client first. Even i, including the warm-up at 0, runs the posting code
    // first.
    double a, b;
    if (i % 2) {
        b = plainSide();
        a = ourSide();
    } else {
        a = ourSide();
        b = plainSide();
    }
    if (i == 0) return;
    ours.push_back(a);
    plainMs.push_back(b);
}

// One shop: the program's connection, the plain client, and a third
// session that undoes each posting.
struct Shop {
    // The database name, which is also used to name both sessions.
    QString db;
    std::unique_ptr<cr::Connection> conn, admin;
    std::unique_ptr<bench::PlainClient> plain;
    // Holds postings + 1 open installments ordered by Controle. step(i) always uses row i, so
    // index 0 serves the warm-up.
    cr::ResultSet open;
    // Used only for printing the cash-book size.
    long long cashRows = 0;
    std::vector<double> ours, plainMs;
    // Filled by conn's onStatement hook. Each bench clears it before the call it wants to capture.
    QList<QByteArray> recorded;

    Shop(int port, const QString &name, int postings) : db(name) {
        cr::ConnectionOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = port;
        o.database = db;
        conn = cr::makeConnection(o, QStringLiteral("bench_") + db);
        conn->open();
        admin = cr::makeConnection(o, QStringLiteral("admin_") + db);
        admin->open();
        const QByteArray dbName = db.toUtf8();
        plain = std::make_unique<bench::PlainClient>(port, dbName.constData());
        // The filter keeps installments that are not settled, not paid, not cancelled and have a
        // positive value, so each one can be posted.
        open = admin->select(
            QStringLiteral("SELECT Controle, Valor FROM receber WHERE DataQuitacao IS NULL AND "
                           "(Pago IS NULL OR Pago NOT IN ('S','F')) AND (NFCancelada IS NULL OR "
                           "NFCancelada <> 'S') AND Valor > 0 ORDER BY Controle LIMIT %1")
                .arg(postings + 1));
        // Without enough such rows, a later step would index past the end of `open`, so the
        // program exits here.
        if (open.rows.size() < postings + 1) {
            std::fprintf(stderr, "%s: not enough open installments\n", qPrintable(db));
            std::exit(2);
        }
        const cr::ResultSet n = admin->select(QStringLiteral("SELECT COUNT(*) FROM caixa"));
        cashRows = n.rows[0].value(0, n.columns[0]).toLongLong();
        // Runs before the hook is set, so its statements never enter `recorded`.
        settlement::startPaymentList(*conn);
        conn->onStatement = [this](const QByteArray &sql) { recorded.append(sql); };
    }

    // Reopens the installment. The cash row is deleted only when `cash` is nonzero, since 0 means
    // no cash row is known.
    void undo(qint64 controle, qint64 cash) {
        cr::Params k;
        k.set(QStringLiteral("c"), controle);
        k.set(QStringLiteral("cash"), cash);
        admin->execute(
            QStringLiteral("UPDATE receber SET Pago = NULL, DataQuitacao = NULL WHERE Controle = :c"),
            k);
        if (cash) admin->execute(QStringLiteral("DELETE FROM caixa WHERE Controle = :cash"), k);
    }

    // A first posting records the statements and warms every cache; then,
    // each after the same undo, the plain client runs exactly what was sent
    // and the posting code posts again.
    void step(int i, const settlement::Context &ctx) {
        // Every run in this step posts the same installment, and undo returns it to open in
        // between.
        const qint64 controle = open.rows[i].value(0, open.columns[0]).toLongLong();
        settlement::Payment p;
        p.controle = controle;
        p.settlementDate = ctx.today;
        p.amount = RoundDecimals(2, open.rows[i].value(1, open.columns[1]).toDouble());
        p.kind = settlement::Kind::Dinheiro;
        recorded.clear();
        // An untimed posting that is undone at once. It captures the statements and warms the
        // caches before anything is timed.
        undo(controle, settlement::post(*conn, p, ctx).cashControle);
        const QList<QByteArray> statements = recorded;

        auto plainSide = [&] {
            QElapsedTimer t;
            t.start();
            qint64 cash = 0;
            for (const QByteArray &sql : statements) {
                runPlain(plain->h, sql);
                // The plain client's new cash row is found through mysql_insert_id right after the
                // caixa insert. This gives undo the Controle it must delete. With no such insert,
                // cash stays 0.
                if (sql.startsWith("INSERT INTO caixa ")) cash = qint64(mysql_insert_id(plain->h));
            }
            const double ms = t.nsecsElapsed() / 1e6;
            undo(controle, cash);
            return ms;
        };
        auto ourSide = [&] {
            QElapsedTimer t;
            t.start();
            const settlement::Result r = settlement::post(*conn, p, ctx);
            const double ms = t.nsecsElapsed() / 1e6;
            undo(controle, r.cashControle);
            return ms;
        };
        sideBySide(i, ourSide, plainSide, ours, plainMs);
    }
};

// Reversals on the big shop: each installment settled once, then reversed
// by the posting code and by the plain client running the same statements,
// the settled state put back between the two.
struct ReversalBench {
    Shop &shop;
    std::vector<double> ours, plainMs;
    // These columns are read before the reversal and written back by resettle.
    const QStringList cols = {"Pago",          "DataQuitacao",       "DataPago",
                              "TotalPg",       "Mdias",              "horafim",
                              "tipopagamento", "TipoRecebimento",    "numeroautenticacao",
                              "NomeComputador", "valorcomjuros",     "juros",
                              "tipobaixacartacreditonocrediario"};

    explicit ReversalBench(Shop &s) : shop(s) {}

    // IFNULL makes an empty table give 0, so every later row counts as added.
    qint64 maxOf(const char *table, const char *key) {
        const cr::ResultSet rs = shop.admin->select(
            QStringLiteral("SELECT IFNULL(MAX(%1), 0) FROM %2").arg(key, table));
        return rs.rows[0].value(0, rs.columns[0]).toLongLong();
    }

    void step(int i, const settlement::Context &ctx) {
        const qint64 controle = shop.open.rows[i].value(0, shop.open.columns[0]).toLongLong();
        settlement::Payment p;
        p.controle = controle;
        p.settlementDate = ctx.today;
        p.amount = RoundDecimals(2, shop.open.rows[i].value(1, shop.open.columns[1]).toDouble());
        p.kind = settlement::Kind::Dinheiro;
        // The installment is first settled once, untimed, so that there is something to reverse.
        const settlement::Result paid = settlement::post(*shop.conn, p, ctx);
        cr::Params k;
        k.set(QStringLiteral("c"), controle);
        const cr::ResultSet saved = shop.admin->select(
            QStringLiteral("SELECT %1 FROM receber WHERE Controle = :c").arg(cols.join(", ")), k);
        // Cash rows and log rows above these marks are the ones the reversal adds. resettle
        // deletes exactly those.
        const qint64 cashMark = maxOf("caixa", "Controle"), logMark = maxOf("log", "Contador");
        // Puts the settlement back as it was before the reversal.
        auto resettle = [&] {
            cr::Values v;
            for (int c = 0; c < cols.size(); ++c)
                v.set(cols[c], saved.rows[0].value(c, saved.columns[c]));
            cr::updateRows(*shop.admin, QStringLiteral("receber"), v,
                           QStringLiteral("Controle = :c"), k);
            // `k` still holds :c from above. The two marks are added for the deletes.
            k.set(QStringLiteral("cash"), cashMark);
            k.set(QStringLiteral("log"), logMark);
            shop.admin->execute(QStringLiteral("DELETE FROM caixa WHERE Controle > :cash"), k);
            shop.admin->execute(QStringLiteral("DELETE FROM log WHERE Contador > :log"), k);
        };
        settlement::Reversal rv;
        rv.controle = controle;
        rv.reason = QStringLiteral("BENCH");
        shop.recorded.clear();
        // The first reversal is untimed and only records statements. resettle then restores the
        // settled state for the timed runs.
        settlement::reverse(*shop.conn, rv, ctx);
        const QList<QByteArray> statements = shop.recorded;
        resettle();
        auto plainSide = [&] {
            QElapsedTimer t;
            t.start();
            for (const QByteArray &sql : statements) runPlain(shop.plain->h, sql);
            const double ms = t.nsecsElapsed() / 1e6;
            resettle();
            return ms;
        };
        auto ourSide = [&] {
            QElapsedTimer t;
            t.start();
            settlement::reverse(*shop.conn, rv, ctx);
            const double ms = t.nsecsElapsed() / 1e6;
            resettle();
            return ms;
        };
        sideBySide(i, ourSide, plainSide, ours, plainMs);
        // Undoes the settlement from the top of the step, using the cash Controle that post
        // returned.
        shop.undo(controle, paid.cashControle);  // back to open, as the shop had it
    }
};

// One "OK" of the crediário batch settling `n` marked installments, beside
// the plain client running the same statements; the rows are put back from
// a snapshot between the runs.
struct BatchBench {
    Shop &shop;
    explicit BatchBench(Shop &s) : shop(s) {}

    // Picks the n open installments with the highest Controle, marks them, and copies them into a
    // session temporary table so that every run starts from the same rows.
    std::pair<double, double> run(int n, int reps, const settlement::Context &ctx) {
        const cr::ResultSet rows = shop.admin->select(
            QStringLiteral("SELECT Controle FROM receber WHERE DataQuitacao IS NULL AND Pago IS "
                           "NULL AND TotalPg IS NULL AND Valor > 0 ORDER BY Controle DESC LIMIT %1")
                .arg(n));
        QList<qint64> ids;
        QStringList list;
        for (const cr::Row &r : rows.rows) {
            ids << r.value(0, rows.columns[0]).toLongLong();
            list << QString::number(ids.last());
        }
        const QString in = list.join(QStringLiteral(","));
        settlement::markRows(*shop.conn, ids, ctx);
        // run is called twice on the same admin session, so the previous snapshot is dropped
        // first.
        shop.admin->execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS snap"));
        shop.admin->execute(
            QStringLiteral("CREATE TEMPORARY TABLE snap SELECT * FROM receber WHERE Controle IN (%1)")
                .arg(in));
        // Cash rows above this mark are the ones a batch adds.
        const cr::ResultSet m = shop.admin->select(QStringLiteral("SELECT MAX(Controle) FROM caixa"));
        const qint64 cashMark = m.rows[0].value(0, m.columns[0]).toLongLong();
        auto restore = [&] {
            // Deleting the rows and reinserting them from the snapshot puts back every column,
            // including the marks.
            shop.admin->execute(QStringLiteral("DELETE FROM receber WHERE Controle IN (%1)").arg(in));
            shop.admin->execute(QStringLiteral("INSERT INTO receber SELECT * FROM snap"));
            shop.admin->execute(QStringLiteral("DELETE FROM caixa WHERE Controle > %1").arg(cashMark));
        };
        settlement::BatchPayment pay;
        pay.controles = ids;
        pay.date = ctx.today;
        pay.tipo = QStringLiteral("DINHEIRO");
        shop.recorded.clear();
        // An untimed batch that records the statements. The rows are then restored for the timed
        // runs.
        settlement::settleMarked(*shop.conn, pay, ctx);
        const QList<QByteArray> statements = shop.recorded;
        restore();
        std::vector<double> ours, plainMs;
        // reps + 1 rounds, since sideBySide discards round 0.
        for (int i = 0; i <= reps; ++i)
            sideBySide(
                i,
                [&] {
                    QElapsedTimer t;
                    t.start();
                    settlement::settleMarked(*shop.conn, pay, ctx);
                    const double ms = t.nsecsElapsed() / 1e6;
                    restore();
                    return ms;
                },
                [&] {
                    QElapsedTimer t;
                    t.start();
                    for (const QByteArray &sql : statements) runPlain(shop.plain->h, sql);
                    const double ms = t.nsecsElapsed() / 1e6;
                    restore();
                    return ms;
                },
                ours, plainMs);
        // The installments are unmarked after the last restore.
        settlement::unmarkRows(*shop.conn, ids);
        return {median(ours), median(plainMs)};
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT DB_BIG_CASH DB_SMALL_CASH [POSTINGS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    // step runs postings + 1 times, which is why each Shop fetches postings + 1 installments.
    const int postings = argc > 4 ? std::atoi(argv[4]) : 200;
    Shop big(port, QString::fromLatin1(argv[2]), postings);
    Shop small(port, QString::fromLatin1(argv[3]), postings);
    settlement::Context ctx;
    ctx.user = QStringLiteral("BENCH");
    ctx.computer = QStringLiteral("BENCH01");
    ctx.branchCode = 1;
    ctx.branchName = QStringLiteral("LOJA");
    ctx.shift = 1;
    ctx.jurosDia = 0.33;
    // Each i steps both shops in turn, so machine drift over time affects both alike.
    for (int i = 0; i <= postings; ++i) {
        big.step(i, ctx);
        small.step(i, ctx);
    }
    std::printf("settlement: %d \"Dinheiro\" postings on each shop, median milliseconds\n",
                postings);
    for (const Shop *s : {&big, &small}) {
        const double o = median(s->ours), p = median(s->plainMs);
        std::printf("  cash book %9lld rows: posting code %.3f ms, plain client %.3f ms, ratio %.2f"
                    " (goal <= 1.5)\n",
                    s->cashRows, o, p, o / p);
    }
    std::printf("  growth with the cash book (posting code, big/small): %.2f (goal <= 1.2)\n",
                median(big.ours) / median(small.ours));

    // At most 100 reversals. Since reversals ≤ postings, rows 0..reversals of big.open always
    // exist.
    const int reversals = std::min(postings, 100);
    ReversalBench rb(big);
    for (int i = 0; i <= reversals; ++i) rb.step(i, ctx);
    const double o = median(rb.ours), p = median(rb.plainMs);
    std::printf("reversal: %d \"Estornar Baixa\" on the %lld-row cash book: posting code %.3f ms, "
                "plain client %.3f ms, ratio %.2f (goal <= 1.5)\n",
                reversals, big.cashRows, o, p, o / p);

    BatchBench bb(big);
    // The 50-row batch runs first, then the 500-row batch. Each picks and snapshots its own rows.
    const auto [o50, p50] = bb.run(50, 20, ctx);
    const auto [o500, p500] = bb.run(500, 10, ctx);
    // The last figure divides the 500-row median by the 50-row median. A value near 10 means the
    // batch time grows in proportion to the number of installments.
    std::printf("batch \"&OK\" on the %lld-row cash book: 50 installments: posting code %.1f ms, "
                "plain client %.1f ms, ratio %.2f; 500 installments: posting code %.1f ms, "
                "plain client %.1f ms, ratio %.2f (goal <= 1.5); growth 50 -> 500: %.2fx (linear "
                "is 10x)\n",
                big.cashRows, o50, p50, o50 / p50, o500, p500, o500 / p500, o500 / o50);
    return 0;
}
