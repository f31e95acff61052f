// Cancelling a sale of 50 items and 24 installments on a large shop
// (100,000 installments, 1,000,000 cash rows, 500,000 sold items): the
// cancellation unit against the plain client library running the very same
// statements in one transaction, each on the same freshly made sale, which
// side goes first alternating. Prints the medians side by side and, for
// every statement, the index the server used and the rows it read.
//   bench_sales PORT DB [CANCELLATIONS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/plainclient.h"
#include "data/connectionfactory.h"
#include "sales/cancellation.h"

namespace {

// Every insert in makeSale and every delete in dropSale is keyed on this one note, so each round
// rebuilds the same sale and the cleanup touches only its rows.
constexpr qint64 kNota = 990001;  // beyond every generated note
// Both counts are checked against the cancellation's result, so they must match what makeSale
// inserts.
constexpr int kItems = 50;
constexpr int kInstallments = 24;

// Takes the vector by value, so sorting leaves the caller's figures untouched. With an even count
// it averages the two middle values: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using bench::runPlain;

// Reads the first column of the first row as an integer and gives 0 when the select returns no
// rows.
qint64 scalar(cr::Connection &c, const QString &sql) {
    const cr::ResultSet rs = c.select(sql);
    return rs.rows.isEmpty() ? 0 : rs.rows[0].value(0, rs.columns[0]).toLongLong();
}

// The sale as the sales program leaves it: its row, 50 items of products
// 1..50, 24 installments and two cash rows.
void dropSale(cr::Connection &admin);

// Calls dropSale first, so rows left by an interrupted run are not duplicated. Each item is
// product i at price 24 and quantity 1, all under the same note and client 77.
void makeSale(cr::Connection &admin) {
    const QString n = QString::number(kNota);
    dropSale(admin);
    admin.execute(QStringLiteral("INSERT INTO saida (Codigonota, Codigocliente, Cliente, Data, "
                                 "Total, Parcela, Descparcela, NFCancelada, tipopagamento) VALUES "
                                 "(%1, 77, 'CLIENTE DO BENCH', '2026-06-01', 1200, 50, "
                                 "'CREDIARIO 24X', 'N', 'CREDIARIO')")
                      .arg(n));
    // Rows are collected first so that each table gets a single multi-row INSERT instead of one
    // statement per row.
    QStringList items, plan;
    for (int i = 1; i <= kItems; ++i)
        items << QStringLiteral("('2026-06-01', %1, 'PRODUTO %1', 24, 1, %2, 77)").arg(i).arg(n);
    admin.execute(QStringLiteral("INSERT INTO itenssaida (Data, Codigoproduto, Produto, Preco, "
                                 "Qt, Codigonota, Codigocliente) VALUES ") +
                  items.join(QLatin1Char(',')));
    // Installment i gets Controles "note/i" and falls due i months after the sale. For i = 3 that
    // is '990001/3', due three months after 2026-06-01.
    for (int i = 1; i <= kInstallments; ++i)
        plan << QStringLiteral(
                    "('%1', '%1/%2', 77, 'CLIENTE DO BENCH', 50, 1200, "
                    "'2026-06-01', '2026-06-01' + INTERVAL %2 MONTH, 'N')")
                    .arg(n)
                    .arg(i);
    admin.execute(QStringLiteral("INSERT INTO receber (CodigoNota, Controles, CodigoCliente, "
                                 "Nome, Valor, Total, DataEmissao, DataVenc, NFCancelada) "
                                 "VALUES ") +
                  plan.join(QLatin1Char(',')));
    // The two cash rows carry credits of 0 and 50.
    admin.execute(QStringLiteral("INSERT INTO caixa (CodigoNota, CodigoCliente, Descricao, Data, "
                                 "Credito) VALUES ('%1', 77, 'ENTRADA', '2026-06-01', 0), "
                                 "('%1', 77, 'ENTRADA', '2026-06-01', 50)")
                      .arg(n));
}

// Whatever is left of the sale, in every table.
void dropSale(cr::Connection &admin) {
    const QString n = QString::number(kNota);
    // saida and itenssaida compare the note as a number, while receber and caixa compare it as a
    // quoted string, matching how makeSale writes each table.
    admin.execute(QStringLiteral("DELETE FROM saida WHERE Codigonota = %1").arg(n));
    admin.execute(QStringLiteral("DELETE FROM itenssaida WHERE Codigonota = %1").arg(n));
    admin.execute(QStringLiteral("DELETE FROM receber WHERE CodigoNota = '%1'").arg(n));
    admin.execute(QStringLiteral("DELETE FROM caixa WHERE CodigoNota = '%1'").arg(n));
}

// Each statement run under ANALYZE inside a transaction that is rolled back:
// table, access, key, the rows the server expected and the rows it read.
qint64 printPlans(cr::Connection &admin, const QList<QByteArray> &statements) {
    // Holds the largest r_rows seen over all statements and is returned to main.
    qint64 worst = 0;
    // ANALYZE really executes each statement, so the whole batch runs inside this transaction and
    // the ROLLBACK below undoes its changes.
    admin.execute(QStringLiteral("START TRANSACTION"));
    for (const QByteArray &s : statements) {
        // The recorded START and COMMIT are skipped because running them would end this
        // transaction before the ROLLBACK.
        if (s.startsWith("START") || s.startsWith("COMMIT")) continue;
        // Only the first row of the ANALYZE output is read, so a statement whose plan has several
        // rows reports only its first table.
        const cr::ResultSet rs = admin.select(QStringLiteral("ANALYZE ") + QString::fromUtf8(s));
        auto col = [&](const char *name) {
            for (int i = 0; i < rs.columns.size(); ++i)
                if (rs.columns[i].name == QLatin1String(name))
                    return rs.rows[0].value(i, rs.columns[i]).toString();
            return QString();
        };
        // r_rows is converted through a double before it becomes an integer.
        const qint64 read = qint64(col("r_rows").toDouble());
        worst = std::max(worst, read);
        std::printf("    %-10s %-6s %-26s expected %5s read %5lld  %.50s\n",
                    qPrintable(col("table")), qPrintable(col("type")), qPrintable(col("key")),
                    qPrintable(col("rows")), read, s.constData());
    }
    admin.execute(QStringLiteral("ROLLBACK"));
    return worst;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT DB [CANCELLATIONS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const QString db = QString::fromLatin1(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 100;

    cr::ConnectionOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.database = db;
    // Two sessions are opened. Only conn runs the cancellation, and its statements are recorded.
    // admin builds and drops the sale, so its statements never enter the recording.
    auto conn = cr::makeConnection(o, QStringLiteral("bench_sales"));
    conn->open();
    auto admin = cr::makeConnection(o, QStringLiteral("bench_sales_admin"));
    admin->open();
    const QByteArray dbName = db.toUtf8();
    bench::PlainClient plain(port, dbName.constData());

    QList<QByteArray> recorded;
    // Appends every statement conn sends, in order. This gives the exact sequence the plain client
    // replays.
    conn->onStatement = [&](const QByteArray &sql) { recorded.append(sql); };
    std::vector<double> ours, plainMs;
    QList<QByteArray> statements;
    // Runs runs + 1 rounds because round 0 is discarded.
    for (int i = 0; i <= runs; ++i) {
        auto runOurs = [&] {
            makeSale(*admin);
            // The recording is cleared after makeSale so that it holds only the cancellation's
            // statements.
            recorded.clear();
            QElapsedTimer t;
            t.start();
            const sales::CancelResult r = sales::cancelSale(*conn, kNota, sales::CancelMode::Mark);
            const double ms = t.nsecsElapsed() / 1e6;
            // A cancellation that returns other counts stops the program, so no partial
            // cancellation is ever timed.
            if (r.itemsReturned != kItems || r.installmentsDeleted != kInstallments) {
                std::fprintf(stderr, "unexpected result: %d items, %lld installments\n",
                             r.itemsReturned, r.installmentsDeleted);
                std::exit(2);
            }
            // Only round 0's statements are kept. Later rounds are expected to send the same ones.
            if (statements.isEmpty()) statements = recorded;
            dropSale(*admin);
            return ms;
        };
        auto runPlainSide = [&] {
            makeSale(*admin);
            QElapsedTimer t;
            t.start();
            // Replays the recorded sequence, which includes its transaction statements, so the
            // plain side also works in one transaction.
            for (const QByteArray &sql : statements) runPlain(plain.h, sql);
            const double ms = t.nsecsElapsed() / 1e6;
            dropSale(*admin);
            return ms;
        };
        double a, b;
        // Round 0 must run ours first because `statements` is still empty before it. After that,
        // odd rounds run ours first and even rounds run the plain client first: round 1 ours,
        // round 2 plain, round 3 ours.
        if (i == 0 || i % 2) {  // the first round records the statements
            a = runOurs();
            b = runPlainSide();
        } else {
            b = runPlainSide();
            a = runOurs();
        }
        if (i == 0) continue;  // warms the caches of both
        ours.push_back(a);
        plainMs.push_back(b);
    }

    std::printf("sale cancellation (%d items, %d installments), %d runs, median milliseconds\n",
                kItems, kInstallments, runs);
    std::printf("  shop: %lld installments, %lld cash rows, %lld sold items, %lld sales\n",
                scalar(*admin, QStringLiteral("SELECT COUNT(*) FROM receber")),
                scalar(*admin, QStringLiteral("SELECT COUNT(*) FROM caixa")),
                scalar(*admin, QStringLiteral("SELECT COUNT(*) FROM itenssaida")),
                scalar(*admin, QStringLiteral("SELECT COUNT(*) FROM saida")));
    // A ratio above 1 means the cancellation unit took longer than the plain client.
    const double o1 = median(ours), p1 = median(plainMs);
    std::printf("  cancellation unit %.3f ms, plain client %.3f ms (%lld statements), ratio %.2f\n",
                o1, p1, qint64(statements.size()), o1 / p1);
    std::printf("  fastest run: cancellation unit %.3f ms, plain client %.3f ms\n",
                *std::min_element(ours.begin(), ours.end()),
                *std::min_element(plainMs.begin(), plainMs.end()));
    std::printf(
        "  each statement under ANALYZE (rolled back) on the sale before cancelling\n"
        "  (a const read is done while planning and shows 0):\n");
    // The sale is rebuilt so that ANALYZE runs against the rows as they stand before cancelling.
    // It is dropped again after the plans are printed.
    makeSale(*admin);
    QList<QByteArray> distinct;
    QSet<QByteArray> seen;
    for (const QByteArray &s : statements) {
        // One stock update stands for the fifty.
        const QByteArray shape = s.startsWith("UPDATE produto") ? s.left(40) : s;
        if (!seen.contains(shape)) {
            seen.insert(shape);
            distinct.append(s);
        }
    }
    const qint64 worst = printPlans(*admin, distinct);
    dropSale(*admin);
    std::printf("  most rows any statement read: %lld\n", worst);
    return 0;
}
