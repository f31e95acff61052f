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
#include "settlement/posting.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void runPlain(MYSQL *h, const QByteArray &sql) {
    if (mysql_real_query(h, sql.constData(), sql.size()) != 0) {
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

// One shop: the program's connection, the plain client, and a third
// session that undoes each posting.
struct Shop {
    QString db;
    std::unique_ptr<cr::Connection> conn, admin;
    std::unique_ptr<bench::PlainClient> plain;
    cr::ResultSet open;
    long long cashRows = 0;
    std::vector<double> ours, plainMs;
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
        open = admin->select(
            QStringLiteral("SELECT Controle, Valor FROM receber WHERE DataQuitacao IS NULL AND "
                           "(Pago IS NULL OR Pago NOT IN ('S','F')) AND (NFCancelada IS NULL OR "
                           "NFCancelada <> 'S') AND Valor > 0 ORDER BY Controle LIMIT %1")
                .arg(postings + 1));
        if (open.rows.size() < postings + 1) {
            std::fprintf(stderr, "%s: not enough open installments\n", qPrintable(db));
            std::exit(2);
        }
        const cr::ResultSet n = admin->select(QStringLiteral("SELECT COUNT(*) FROM caixa"));
        cashRows = n.rows[0].value(0, n.columns[0]).toLongLong();
        settlement::startPaymentList(*conn);
        conn->onStatement = [this](const QByteArray &sql) { recorded.append(sql); };
    }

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
        const qint64 controle = open.rows[i].value(0, open.columns[0]).toLongLong();
        settlement::Payment p;
        p.controle = controle;
        p.settlementDate = ctx.today;
        p.amount = RoundDecimals(2, open.rows[i].value(1, open.columns[1]).toDouble());
        p.kind = settlement::Kind::Dinheiro;
        recorded.clear();
        undo(controle, settlement::post(*conn, p, ctx).cashControle);
        const QList<QByteArray> statements = recorded;

        auto plainSide = [&] {
            QElapsedTimer t;
            t.start();
            qint64 cash = 0;
            for (const QByteArray &sql : statements) {
                runPlain(plain->h, sql);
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
        double a, b;
        if (i % 2) {
            b = plainSide();
            a = ourSide();
        } else {
            a = ourSide();
            b = plainSide();
        }
        if (i == 0) return;  // warms the caches of both sides
        ours.push_back(a);
        plainMs.push_back(b);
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
    return 0;
}
