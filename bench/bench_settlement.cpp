// Settlement postings against a large shop: 200 "Dinheiro" payments through
// the posting code, each followed by the plain client library running the
// very same statements in one transaction, on a cash book of 1,000,000 rows
// and again on one of 10,000 rows. Prints the medians side by side.
//   bench_settlement PORT DB_BIG_CASH DB_SMALL_CASH [POSTINGS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/plainclient.h"
#include "core/routines.h"
#include "data/connectionfactory.h"
#include "data/rowwriter.h"
#include "settlement/posting.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Medians {
    double ours = 0;
    double plain = 0;
    long long cashRows = 0;
};

void runPlain(MYSQL *h, const char *sql, size_t len) {
    if (mysql_real_query(h, sql, len) != 0) {
        std::fprintf(stderr, "plain: %s\n", mysql_error(h));
        std::exit(2);
    }
    do {
        if (MYSQL_RES *res = mysql_store_result(h)) {
            while (mysql_fetch_row(res)) {
            }
            mysql_free_result(res);
        }
    } while (mysql_next_result(h) == 0);
}

Medians measure(int port, const QString &db, int postings) {
    cr::ConnectionOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.database = db;
    auto conn = cr::makeConnection(o, QStringLiteral("bench_") + db);
    conn->open();
    const QByteArray dbName = db.toUtf8();
    bench::PlainClient plain(port, dbName.constData());
    auto admin = cr::makeConnection(o, QStringLiteral("admin_") + db);
    admin->open();

    const cr::ResultSet open = admin->select(QStringLiteral(
        "SELECT Controle, Valor FROM receber WHERE DataQuitacao IS NULL AND "
        "(Pago IS NULL OR Pago NOT IN ('S','F')) AND (NFCancelada IS NULL OR NFCancelada <> 'S') "
        "AND Valor > 0 ORDER BY Controle LIMIT %1")
                                                  .arg(postings + 1));
    if (open.rows.size() < postings + 1) {
        std::fprintf(stderr, "%s: not enough open installments\n", qPrintable(db));
        std::exit(2);
    }
    const cr::ResultSet n = admin->select(QStringLiteral("SELECT COUNT(*) FROM caixa"));
    Medians m;
    m.cashRows = n.rows[0].value(0, n.columns[0]).toLongLong();

    settlement::Context ctx;
    ctx.user = QStringLiteral("BENCH");
    ctx.computer = QStringLiteral("BENCH01");
    ctx.branchCode = 1;
    ctx.branchName = QStringLiteral("LOJA");
    ctx.shift = 1;
    ctx.jurosDia = 0.33;
    settlement::startPaymentList(*conn);

    QList<QByteArray> recorded;
    conn->onStatement = [&](const QByteArray &sql) { recorded.append(sql); };
    std::vector<double> ours, plainMs;
    for (int i = 0; i <= postings; ++i) {
        const qint64 controle = open.rows[i].value(0, open.columns[0]).toLongLong();
        settlement::Payment p;
        p.controle = controle;
        p.settlementDate = ctx.today;
        p.amount = RoundDecimals(2, open.rows[i].value(1, open.columns[1]).toDouble());
        p.kind = settlement::Kind::Dinheiro;
        // A first posting records the statements and warms every cache;
        // then, each after the same undo, the plain client runs exactly what
        // was sent and the posting code posts again.
        recorded.clear();
        const settlement::Result first = settlement::post(*conn, p, ctx);
        cr::Params k;
        k.set(QStringLiteral("c"), controle);
        auto undo = [&](qint64 cash) {
            k.set(QStringLiteral("cash"), cash);
            admin->execute(QStringLiteral("UPDATE receber SET Pago = NULL, DataQuitacao = NULL "
                                          "WHERE Controle = :c"),
                           k);
            if (cash) admin->execute(QStringLiteral("DELETE FROM caixa WHERE Controle = :cash"), k);
        };
        undo(first.cashControle);
        const QList<QByteArray> statements = recorded;
        auto runPlainSide = [&] {
            QElapsedTimer t;
            t.start();
            qint64 plainCash = 0;
            for (const QByteArray &sql : statements) {
                runPlain(plain.h, sql.constData(), sql.size());
                if (sql.startsWith("INSERT INTO caixa ")) plainCash = qint64(mysql_insert_id(plain.h));
            }
            const double ms = t.nsecsElapsed() / 1e6;
            undo(plainCash);
            return ms;
        };
        auto runOurSide = [&] {
            QElapsedTimer t;
            t.start();
            const settlement::Result r = settlement::post(*conn, p, ctx);
            const double ms = t.nsecsElapsed() / 1e6;
            undo(r.cashControle);
            return ms;
        };
        // Which side goes first alternates, so neither gains from the order.
        double plainRun, oursMs;
        if (i % 2) {
            plainRun = runPlainSide();
            oursMs = runOurSide();
        } else {
            oursMs = runOurSide();
            plainRun = runPlainSide();
        }
        if (i == 0) continue;  // the first one warms the caches of both
        ours.push_back(oursMs);
        plainMs.push_back(plainRun);
    }
    m.ours = median(ours);
    m.plain = median(plainMs);
    return m;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT DB_BIG_CASH DB_SMALL_CASH [POSTINGS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int postings = argc > 4 ? std::atoi(argv[4]) : 200;
    const Medians big = measure(port, QString::fromLatin1(argv[2]), postings);
    const Medians small = measure(port, QString::fromLatin1(argv[3]), postings);
    std::printf("settlement: %d \"Dinheiro\" postings each, median milliseconds per posting\n",
                postings);
    std::printf("  cash book %9lld rows: posting code %.3f ms, plain client %.3f ms, ratio %.2f\n",
                big.cashRows, big.ours, big.plain, big.ours / big.plain);
    std::printf("  cash book %9lld rows: posting code %.3f ms, plain client %.3f ms, ratio %.2f\n",
                small.cashRows, small.ours, small.plain, small.ours / small.plain);
    std::printf("  growth with the cash book (big/small, posting code): %.2f\n",
                big.ours / small.ours);
    return 0;
}
