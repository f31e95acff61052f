// Figures for the main list's typed searches on a large shop: the time until
// the list's dataset holds the rows of a client-code search and of name
// searches, with the LIKE the windows ran before and with the statement they
// run now (an equality on the client-code index for a plain code), and the
// plain client's time to the first row of each statement.
//   bench_search PORT DB [REPEATS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "bench/plainclient.h"
#include "data/connectionfactory.h"
#include "data/dataset.h"
#include "data/likepattern.h"
#include "receivables/receberdata.h"

using namespace cr;

namespace {
// The main list's searches as they were written before.
const char *const kLikeCode =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\")  and ((Pago <> \"F\") or "
    "(Pago is null)) and CODIGOCLIENTE LIKE(%1) ESCAPE '\\' ORDER BY CODIGOCLIENTE";
const char *const kLikeName =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or "
    "(Pago is null)) and Nome LIKE(%1) ESCAPE '\\' ORDER BY Nome";

// Milliseconds until the plain client has the statement's first row
// (streamed), the rest then read and dropped.
double firstRowMs(bench::PlainClient &plain, const QByteArray &sql) {
    QElapsedTimer t;
    t.start();
    bench::sendOrExit(plain.h, sql);
    MYSQL_RES *res = mysql_use_result(plain.h);
    mysql_fetch_row(res);
    const double ms = t.nsecsElapsed() / 1e6;
    while (mysql_fetch_row(res)) {
    }
    mysql_free_result(res);
    return ms;
}

struct Figure {
    int rows = 0;
    double datasetMs = 0, firstRowMs = 0;
};

Figure measure(Connection &conn, bench::PlainClient &plain, const QString &sql,
               const Params &params, int repeats) {
    Dataset ds(&conn);
    ds.setSql(sql);
    for (const QString &n : params.names()) ds.setParam(n, params.value(n));
    const QByteArray text = conn.expand(sql, params).toUtf8();
    QList<double> tOpen, tFirst;
    Figure f;
    for (int i = 0; i < repeats; ++i) {
        ds.close();
        QElapsedTimer t;
        t.start();
        ds.open();
        tOpen << t.nsecsElapsed() / 1e6;
        f.rows = ds.rowCount();
        tFirst << firstRowMs(plain, text);
    }
    f.datasetMs = bench::median(tOpen);
    f.firstRowMs = bench::median(tFirst);
    return f;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_search PORT DB [REPEATS]\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    const int repeats = argc > 3 ? atoi(argv[3]) : 5;
    ConnectionOptions opts;
    opts.host = QStringLiteral("127.0.0.1");
    opts.port = port;
    opts.database = QString::fromLatin1(argv[2]);
    const auto connPtr = makeConnection(opts, QStringLiteral("bench_search"));
    Connection &conn = *connPtr;
    conn.open();
    bench::PlainClient plain(port, argv[2]);
    // The statements name '\' as LIKE's escape, as the program's sessions read it.
    bench::runPlain(plain.h,
                    "SET SESSION sql_mode=CONCAT(@@SESSION.sql_mode,',NO_BACKSLASH_ESCAPES')");

    // A client with installments, and its full name typed as a name search.
    const ResultSet pick = conn.select(QStringLiteral(
        "SELECT CodigoCliente, Nome, COUNT(*) FROM receber WHERE CodigoCliente = 1234 "
        "GROUP BY CodigoCliente, Nome"));
    if (pick.rows.isEmpty()) {
        std::fprintf(stderr, "no installments of client 1234 in %s\n", argv[2]);
        return 2;
    }
    const QString code = QString::number(pick.rows[0].value(0, pick.columns[0]).toLongLong());
    const QString name = pick.rows[0].value(1, pick.columns[1]).toString();
    const QString nameStart = name.section(u' ', 0, 1);
    const ResultSet count = conn.select(QStringLiteral("SELECT COUNT(*) FROM receber"));
    const qint64 total = count.rows[0].value(0, count.columns[0]).toLongLong();

    struct Case {
        const char *label;
        QString likeSql;
        BoundSql now;
    };
    const Case cases[] = {
        {"client code", QString::fromLatin1(kLikeCode).arg(likeLiteral(code, false)),
         ReceberData::textSearchSql(conn, ReceberData::TextSearch::Codigo, code)},
        {"client name", QString::fromLatin1(kLikeName).arg(likeLiteral(name, true)),
         ReceberData::textSearchSql(conn, ReceberData::TextSearch::Nome, name)},
        {"name start", QString::fromLatin1(kLikeName).arg(likeLiteral(nameStart, true)),
         ReceberData::textSearchSql(conn, ReceberData::TextSearch::Nome, nameStart)},
        {"letter M", QString::fromLatin1(kLikeName).arg(likeLiteral("M", true)),
         ReceberData::textSearchSql(conn, ReceberData::TextSearch::Letra, "M")},
    };
    std::printf(
        "typed searches on %lld installments (median of %d; list = the dataset holds "
        "every row, first row = plain client, streamed)\n",
        total, repeats);
    std::printf("  %-12s %5s  %30s  %30s\n", "search", "rows", "before: LIKE  list / first row",
                "now:  list / first row");
    for (const Case &c : cases) {
        // One run of each first, so both read from memory.
        measure(conn, plain, c.likeSql, {}, 1);
        measure(conn, plain, c.now.sql, c.now.params, 1);
        const Figure before = measure(conn, plain, c.likeSql, {}, repeats);
        const Figure now = measure(conn, plain, c.now.sql, c.now.params, repeats);
        if (before.rows != now.rows) {
            std::fprintf(stderr, "%s: %d rows before, %d now\n", c.label, before.rows, now.rows);
            return 1;
        }
        const char *how = c.now.match == BoundSql::Match::Like ? "LIKE" : "=";
        std::printf("  %-12s %5d  %12.1f / %8.1f ms  %4s %9.1f / %8.1f ms\n", c.label, now.rows,
                    before.datasetMs, before.firstRowMs, how, now.datasetMs, now.firstRowMs);
    }
    std::printf("  (code %s, name '%s', name start '%s')\n", qPrintable(code), qPrintable(name),
                qPrintable(nameStart));
    return 0;
}
