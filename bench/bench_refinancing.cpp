// Refinancing on a shop of 100,000 installments: one client's 120 marked
// installments replaced by a plan of a down payment and 10 installments.
// Each confirmation is followed by the plain client library running the
// very same statements in one transaction, after the same undo; which side
// goes first alternates. Also the keypad plus of the window: 120 marks in
// one unit and the marked rows read again in place, against reading the
// whole list again. Prints medians side by side.
//   bench_refinancing PORT DB [RUNS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/plainclient.h"
#include "data/connectionfactory.h"
#include "data/dataset.h"
#include "refinancing/claims.h"
#include "refinancing/confirmation.h"

namespace {

const double kClient = 900001;  // the client bench.sh gives 120 installments

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

void runPlain(MYSQL *h, const QByteArray &sql, QList<qint64> *inserted) {
    bench::sendOrExit(h, sql);
    if (sql.startsWith("INSERT INTO")) inserted->append(qint64(mysql_insert_id(h)));
    bench::drainResults(h);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT DB [RUNS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const QString db = QString::fromLatin1(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 100;
    cr::ConnectionOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.database = db;
    auto conn = cr::makeConnection(o, QStringLiteral("bench"));
    conn->open();
    auto admin = cr::makeConnection(o, QStringLiteral("admin"));
    admin->open();
    const QByteArray dbName = db.toUtf8();
    bench::PlainClient plain(port, dbName.constData());

    cr::Params client;
    client.set(QStringLiteral("client"), kClient);
    const cr::ResultSet listed = admin->select(
        QStringLiteral(
            "SELECT Controle FROM receber WHERE CodigoCliente = :client ORDER BY Controle"),
        client);
    QList<qint64> marks;
    for (const cr::Row &r : listed.rows) marks.append(r.value(0, listed.columns[0]).toLongLong());
    const cr::ResultSet total = admin->select(QStringLiteral("SELECT COUNT(*) FROM receber"));
    const qint64 installments = total.rows[0].value(0, total.columns[0]).toLongLong();
    if (marks.size() != 120) {
        std::fprintf(stderr, "%s: client %.0f has %lld installments, not 120\n", argv[2], kClient,
                     qint64(marks.size()));
        return 2;
    }

    settlement::Context ctx;
    ctx.user = QStringLiteral("BENCH");
    ctx.computer = QStringLiteral("BENCH01");
    ctx.branchCode = 1;
    ctx.branchName = QStringLiteral("MATRIZ");
    ctx.shift = 1;
    refinancing::Request req;
    req.marks = marks;
    req.date = ctx.today;
    req.amount = 15000.00;
    req.downPayment = 1500.00;
    req.method = QStringLiteral("PIX");
    req.plan.codigo = 99;
    req.plan.descricao = QStringLiteral("ENTRADA + 10X");
    req.plan.quantidade = 10;
    req.plan.entrada = true;
    req.plan.aplicacao = QStringLiteral("CREDIARIO");
    req.plan.tipo = QStringLiteral("PRAZO");

    cr::Params k;
    QStringList holders;
    for (int i = 0; i < marks.size(); ++i) {
        k.set(QStringLiteral("k%1").arg(i), marks[i]);
        holders.append(QStringLiteral(":k%1").arg(i));
    }
    const QString in = holders.join(QLatin1Char(','));
    // Back to 120 open installments with no mark and no new row.
    auto undo = [&](const QList<qint64> &newRows, qint64 cash) {
        admin->execute(QStringLiteral("UPDATE receber SET Pago = NULL, TotalPg = NULL, "
                                      "valorcomjuros = NULL, NomeComputador = NULL, reffinan = "
                                      "NULL, datareffinan = NULL WHERE Controle IN (%1)")
                           .arg(in),
                       k);
        for (const qint64 c : newRows) {
            cr::Params p;
            p.set(QStringLiteral("c"), c);
            admin->execute(QStringLiteral("DELETE FROM receber WHERE Controle = :c"), p);
        }
        if (cash) {
            cr::Params p;
            p.set(QStringLiteral("c"), cash);
            admin->execute(QStringLiteral("DELETE FROM caixa WHERE Controle = :c"), p);
        }
    };

    QList<QByteArray> recorded;
    conn->onStatement = [&](const QByteArray &sql) { recorded.append(sql); };
    std::vector<double> ours, plainMs;
    qint64 statementCount = 0;
    for (int i = 0; i <= runs; ++i) {
        // A first confirmation records the statements; then each side runs
        // after the same undo, with the marks made afresh.
        refinancing::claim(*conn, marks, ctx.computer);
        recorded.clear();
        const refinancing::Result first = refinancing::confirm(*conn, req, ctx);
        undo(first.newRows, first.cashControle);
        const QList<QByteArray> statements = recorded;
        statementCount = statements.size();
        auto plainSide = [&] {
            refinancing::claim(*conn, marks, ctx.computer);
            QList<qint64> inserted;
            QElapsedTimer t;
            t.start();
            for (const QByteArray &sql : statements) runPlain(plain.h, sql, &inserted);
            const double ms = msSince(t);
            const qint64 cash = inserted.isEmpty() ? 0 : inserted.takeLast();
            undo(inserted, cash);
            return ms;
        };
        auto ourSide = [&] {
            refinancing::claim(*conn, marks, ctx.computer);
            QElapsedTimer t;
            t.start();
            const refinancing::Result r = refinancing::confirm(*conn, req, ctx);
            const double ms = msSince(t);
            undo(r.newRows, r.cashControle);
            return ms;
        };
        double p, q;
        if (i % 2) {
            p = plainSide();
            q = ourSide();
        } else {
            q = ourSide();
            p = plainSide();
        }
        if (i == 0) continue;  // warms the caches of both
        ours.push_back(q);
        plainMs.push_back(p);
    }
    conn->onStatement = nullptr;

    // Keypad plus in the window: the 120 listed rows claimed in one unit,
    // then only those rows read again in place. Against it, the list read
    // again whole after every single mark, as a per-row refresh would.
    cr::Dataset list(conn.get());
    list.setSql(QStringLiteral(
        "select * from receber where ((nfce is null) or (nfce=\"\")) and (dataquitacao is null) "
        "and ((pago is null) or (pago = \"\") or (pago =\"N\")) and codigocliente LIKE('900001') "
        "ESCAPE '\\' order by codigocliente,codigonota,datavenc"));
    std::vector<double> openMs, claimMs, inPlaceMs, giveBackMs, rereadMs;
    QList<QVariant> keys;
    for (const qint64 c : marks) keys.append(c);
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        list.close();
        list.open();
        const double opened = msSince(t);
        t.restart();
        const refinancing::ClaimResult r = refinancing::claim(*conn, marks, ctx.computer);
        const double claimed = msSince(t);
        t.restart();
        list.refreshRows(keys);
        const double inPlace = msSince(t);
        t.restart();
        refinancing::giveBack(*conn, r.claimed, ctx.computer);
        const double given = msSince(t);
        t.restart();
        list.close();
        list.open();
        const double reread = msSince(t);
        if (i == 0) continue;
        openMs.push_back(opened);
        claimMs.push_back(claimed);
        inPlaceMs.push_back(inPlace);
        giveBackMs.push_back(given);
        rereadMs.push_back(reread);
    }

    std::printf(
        "refinancing: %lld installments, 120 marked of one client, a down payment and 10 "
        "installments; %d runs, median milliseconds\n",
        installments, runs);
    std::printf(
        "  confirmation (%lld statements): refinancing code %.3f ms, plain client %.3f ms, "
        "ratio %.2f\n",
        statementCount, median(ours), median(plainMs), median(ours) / median(plainMs));
    std::printf(
        "  keypad +: 120 marks in one unit %.3f ms, the 120 rows read again in place %.3f "
        "ms\n",
        median(claimMs), median(inPlaceMs));
    std::printf("            (the list read whole once %.3f ms; opening the search %.3f ms)\n",
                median(rereadMs), median(openMs));
    std::printf("  keypad -: 120 marks given back in one unit %.3f ms\n", median(giveBackMs));
    return 0;
}
