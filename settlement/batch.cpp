/*
 * Runs the two batch settlements on receber rows and the marking steps between them. lockRows
 * takes the listed rows FOR UPDATE, and every write is an UPDATE whose WHERE repeats the
 * open/unclaimed or marked condition, so a row taken elsewhere changes nothing and is counted as
 * left out. Marking stores TotalPg on a row, which claims it, and setAmount edits that amount.
 * settleMarked then pays exactly the stored TotalPg and adds one caixa row per installment.
 * settleCards and settleMarked both give runUnit readBack as the check for a lost COMMIT.
 */
#include "settlement/batch.h"

#include <QHash>
#include <cmath>

#include "core/routines.h"
#include "data/rowwriter.h"
#include "data/unitofwork.h"
#include "receivables/installments.h"
#include "settlement/cashrow.h"
#include "settlement/openrow.h"

namespace settlement {

using cr::Connection;
using cr::Params;
using cr::Record;
using cr::ResultSet;

// Lists only rows that no batch has claimed, ordered by due date and then Controle.
const QString kCardListSql =
    QStringLiteral(
        "SELECT * FROM receber WHERE CodigoTipoCartao = :MTipo AND DataVenc >= :DataI AND "
        "DataVenc <= :DataF AND ") +
    openAndUnclaimedCondition() + QStringLiteral(" ORDER BY DataVenc, Controle");

// Unlike the card list, this query does not require TotalPg IS NULL, so rows already marked are
// listed too.
const QString kBatchSearchSql =
    QStringLiteral("SELECT * FROM receber WHERE ") + openCondition() +
    QStringLiteral(
        " AND (NFCancelada IS NULL OR NFCancelada <> 'S') AND Nome LIKE :nome ESCAPE '\\' "
        "ORDER BY Nome, DataVenc, Controle");

namespace {


// Used by settleMarked through a cache that lasts one attempt.
const QString kSellerSql = QStringLiteral(
    "Select Codigofuncionario,NomeFuncionario from funcionario WHERE codigofuncionario = :codigo");
// A row marked by a batch: open, not cancelled, with its TotalPg set.
const QString kMarkedCondition =
    openCondition() +
    QStringLiteral(" AND (NFCancelada IS NULL OR NFCancelada <> 'S') AND TotalPg IS NOT NULL");

// Pays the full Valor. The open-and-unclaimed guard makes a row already settled or marked
// elsewhere change zero rows.
const QString kCardSettleSql =
    QStringLiteral(
        "UPDATE receber SET TotalPg = Valor, DataQuitacao = :hoje, Pago = 'S', "
        "usuario = :usuario, horafim = :hora WHERE Controle = :c AND ") +
    openAndUnclaimedCondition();
// Claims the row: TotalPg becomes Valor, and all three interest columns get the same :vb, the
// batch due value that markRows computes.
const QString kMarkSql =
    QStringLiteral(
        "UPDATE receber SET TotalPg = Valor, valorbaixar = :vb, Valorjuros = :vb, "
        "JurosDesconto = :vb WHERE Controle = :c AND ") +
    openAndUnclaimedCondition();
// Clears both TotalPg and valorbaixar, but only on a row that is still marked and open. Valorjuros
// and JurosDesconto keep what marking wrote.
const QString kUnmarkSql =
    QStringLiteral(
        "UPDATE receber SET TotalPg = NULL, valorbaixar = NULL WHERE Controle = :c AND ") +
    kMarkedCondition;
// Used only for rows this window marked. The guard requires that TotalPg is still set.
const QString kAmountOwnSql =
    QStringLiteral("UPDATE receber SET TotalPg = :v WHERE Controle = :c AND ") + kMarkedCondition;
// Claims an unclaimed row directly with the typed amount. The interest columns are left untouched.
const QString kAmountClaimSql =
    QStringLiteral("UPDATE receber SET TotalPg = :v WHERE Controle = :c AND ") +
    openAndUnclaimedCondition();

// Rows by key, locked until the unit ends; IN lists in chunks, every key a
// parameter of its own.
QHash<qint64, int> lockRows(Connection &c, const QString &columns, const QList<qint64> &keys,
                            ResultSet &out) {
    QHash<qint64, int> at;
    // With 450 keys the loop issues three SELECTs, of 200, 200 and 50 keys. Parameter names
    // restart at :c0 in each chunk.
    constexpr int chunk = 200;
    for (int from = 0; from < keys.size(); from += chunk) {
        QStringList names;
        Params p;
        for (int i = from; i < qMin(from + chunk, int(keys.size())); ++i) {
            const QString n = QStringLiteral("c%1").arg(i - from);
            names << QLatin1Char(':') + n;
            p.set(n, keys[i]);
        }
        const ResultSet rs =
            c.select(QStringLiteral("SELECT %1 FROM receber WHERE Controle IN (%2) "
                                    "FOR UPDATE")
                         .arg(columns, names.join(QLatin1Char(','))),
                     p);
        // Columns are taken from the first chunk that returns any. Every chunk selects the same
        // list, so the rows of later chunks line up with them.
        if (out.columns.isEmpty()) out.columns = rs.columns;
        for (const auto &row : rs.rows) {
            out.rows.append(row);
            const Record r(out, int(out.rows.size()) - 1);
            // Maps each Controle to its row index in out, so `columns` must include Controle. A
            // key with no row in receber is simply absent from the map.
            at.insert(r.integer(QStringLiteral("Controle")), int(out.rows.size()) - 1);
        }
    }
    return at;
}

// Fills an empty timeText from now, for example "14:05:09". The batches call this before building
// readBack, so the horafim they write and the read-back compare the same text.
Context filled(const Context &in) {
    Context ctx = in;
    if (ctx.timeText.isEmpty()) ctx.timeText = ctx.now.time().toString(QStringLiteral("HH:mm:ss"));
    return ctx;
}

// Whether the attempt whose COMMIT was lost went through: its first settled
// row carries this run's time and the settled mark.
std::function<bool(Connection &)> readBack(const qint64 &first, const QString &hora,
                                           bool &resolved) {
    // first is captured by reference, so the check sees the key set by the last attempt. hora is
    // copied. resolved is written on every call so the caller's result carries it.
    return [&first, hora, &resolved](Connection &conn) {
        // An attempt that settled no row leaves first at 0. With nothing to verify, it counts as
        // gone through.
        if (first == 0) return resolved = true;  // nothing was written
        Params p;
        p.set(QStringLiteral("c"), first);
        p.set(QStringLiteral("hora"), hora);
        // <=> is MySQL's NULL-safe equality. Exactly one matching row means the lost COMMIT
        // landed.
        const ResultSet rs = conn.select(
            QStringLiteral("SELECT COUNT(*) FROM receber WHERE Controle = :c AND Pago = 'S' AND "
                           "horafim <=> :hora"),
            p);
        resolved = !rs.rows.isEmpty() && rs.rows[0].value(0, rs.columns[0]).toLongLong() == 1;
        return resolved;
    };
}

}  // namespace

// Example: typed "  a\b " becomes "a\\b%", which under ESCAPE '\' matches names starting with a\b.
// An empty entry becomes "%", which matches every name.
Params batchSearchParams(const QString &typed) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    Params p;
    p.set(QStringLiteral("nome"), t + QLatin1Char('%'));
    return p;
}

Params cardListParams(int tipo, const QDate &from, const QDate &to) {
    Params p;
    p.set(QStringLiteral("MTipo"), tipo);
    p.set(QStringLiteral("DataI"), from);
    p.set(QStringLiteral("DataF"), to);
    return p;
}

// Example: n = 3 gives "3 parcela(s) já quitada(s) em outra estação ficaram fora da baixa."
QString leftOutMessage(int n) {
    return QStringLiteral("%1 parcela(s) já quitada(s) em outra estação ficaram fora da baixa.")
        .arg(n);
}
QString emptyNameMessage() { return QStringLiteral("Nome do Cliente em Branco !!!"); }
QString futureDateMessage() {
    return QStringLiteral("Ops,Data da Baixa Maior que a Data do Dia Corrente  !!!!");
}
QString emptyTypeMessage() { return QStringLiteral("Tipo de Pagamento Está em Branco !!!"); }

BatchResult settleCards(Connection &c, const QList<qint64> &controles, const Context &in) {
    BatchResult res;
    if (controles.isEmpty()) return res;
    const Context ctx = filled(in);
    qint64 first = 0;
    cr::UnitOptions unit;
    // readBack is tied to the same `first` that the body updates, so after a lost COMMIT it checks
    // the first row that attempt settled.
    unit.committed = readBack(first, ctx.timeText, res.resolvedAfterLoss);
    cr::runUnit(
        c,
        [&] {
            // The body may run more than once, so res and first are reset here and a repeated
            // attempt does not add to a failed one.
            res = BatchResult();
            first = 0;
            ResultSet rows;
            const auto at = lockRows(c, QStringLiteral("Controle, Valor"), controles, rows);
            for (qint64 k : controles) {
                Params p;
                p.set(QStringLiteral("hoje"), ctx.today);
                p.set(QStringLiteral("usuario"), ctx.user);
                p.set(QStringLiteral("hora"), ctx.timeText);
                p.set(QStringLiteral("c"), k);
                // A key with no locked row, or whose guarded UPDATE changed no row because it was
                // settled or claimed elsewhere, is counted in leftOut. The other keys still go
                // through.
                if (!at.contains(k) || c.execute(kCardSettleSql, p) != 1) {
                    ++res.leftOut;
                    continue;
                }
                if (first == 0) first = k;
                ++res.settled;
                // The total sums the Valor read under the lock. For example, 50.00 and 75.30 give
                // 125.30.
                res.total += Record(rows, at.value(k)).number(QStringLiteral("Valor"));
                res.lastControle = k;
            }
        },
        unit);
    return res;
}

QList<Mark> markRows(Connection &c, const QList<qint64> &controles, const Context &ctx) {
    QList<Mark> out;
    if (controles.isEmpty()) return out;
    // out is cleared at the start of each attempt so a repeated run does not append rows twice.
    cr::runUnit(c, [&] {
        out.clear();
        ResultSet rows;
        const auto at = lockRows(c, QStringLiteral("Controle, Valor, DataVenc"), controles, rows);
        for (qint64 k : controles) {
            // Rows missing from receber, and rows whose mark UPDATE changes nothing, are skipped
            // silently: they are neither counted nor returned.
            if (!at.contains(k)) continue;
            const Record r(rows, at.value(k));
            // batchDueOf works from Valor, DataVenc, today and the daily interest rate. Only its
            // valorjuros is used, as the value of all three interest columns.
            const receivables::Due due = receivables::batchDueOf(r.number(QStringLiteral("Valor")),
                                  r.date(QStringLiteral("DataVenc")), ctx.today, ctx.jurosDia);
            Params p;
            p.set(QStringLiteral("vb"), due.valorjuros);
            p.set(QStringLiteral("c"), k);
            if (c.execute(kMarkSql, p) != 1) continue;
            out.append({k, r.number(QStringLiteral("Valor")), due.valorjuros});
        }
    });
    return out;
}

int unmarkRows(Connection &c, const QList<qint64> &controles) {
    int n = 0;
    if (controles.isEmpty()) return n;
    cr::runUnit(c, [&] {
        n = 0;
        for (qint64 k : controles) {
            Params p;
            p.set(QStringLiteral("c"), k);
            // execute's affected-row count adds 0 or 1 per key, so n counts only rows that were
            // still marked and open.
            n += int(c.execute(kUnmarkSql, p));
        }
    });
    return n;
}

QString checkBatchAmount(double amount) {
    // Example: 12.5 and 0 pass. 12.345 differs from its two-decimal rounding by about 0.005 and is
    // refused. NaN and infinity are refused before any comparison.
    if (!std::isfinite(amount)) return QStringLiteral("Valor inválido.");
    if (amount < 0) return QStringLiteral("O valor não pode ser negativo.");
    if (std::fabs(amount - RD2(amount)) > 1e-9)
        return QStringLiteral("O valor aceita no máximo duas casas decimais.");
    return {};
}

bool setAmount(Connection &c, qint64 controle, double amount, bool alreadyMarked) {
    const QString problem = checkBatchAmount(amount);
    // The amount is checked before any unit starts, so a refused amount touches nothing.
    if (!problem.isEmpty()) throw Refused(problem);
    qint64 n = 0;
    cr::runUnit(c, [&] {
        Params p;
        // Storing RD2(amount) drops the tiny remainder that the check's 1e-9 tolerance lets
        // through.
        p.set(QStringLiteral("v"), RD2(amount));
        p.set(QStringLiteral("c"), controle);
        // alreadyMarked chooses the guard. A marked row must still carry TotalPg, and an unmarked
        // one must still have none. Either way a row taken elsewhere changes 0 rows and the call
        // returns false.
        n = c.execute(alreadyMarked ? kAmountOwnSql : kAmountClaimSql, p);
    });
    return n == 1;
}

QString especieOf(const QString &tipo) {
    static const QHash<QString, QString> map{
        {QStringLiteral("DINHEIRO"), QStringLiteral("Recebimento Crediario Dinheiro")},
        {QStringLiteral("PIX"), QStringLiteral("Recebimento Crediario Pix")},
        {QStringLiteral("CARTÃO CREDITO"), QStringLiteral("Recebimento Crediario Cartão Credito")},
        {QStringLiteral("CARTÃO DEBITO"), QStringLiteral("Recebimento Crediario Cartão Debito")},
        {QStringLiteral("CHEQUE"), QStringLiteral("Recebimento Crediario Cheque")}};
    // The lookup is exact and case-sensitive. "PIX" maps, while "Pix" or "CARTAO CREDITO" without
    // the tilde give an empty string, which insertCashRow stores as a NULL especie.
    return map.value(tipo);
}

BatchResult settleMarked(Connection &c, const BatchPayment &pay, const Context &in) {
    const Context ctx = filled(in);
    // The date defaults to today and may not be after it, and the type must be non-empty after
    // trimming. These refusals come before the empty-list check, so even an empty selection is
    // refused for them.
    const QDate date = pay.date.isValid() ? pay.date : ctx.today;
    if (date > ctx.today) throw Refused(futureDateMessage());
    const QString tipo = pay.tipo.trimmed();
    if (tipo.isEmpty()) throw Refused(emptyTypeMessage());
    BatchResult res;
    if (pay.controles.isEmpty()) return res;
    // Computed once for the whole batch. An unknown type yields an empty especie.
    const QString especie = especieOf(tipo);
    qint64 first = 0;
    cr::UnitOptions unit;
    unit.committed = readBack(first, ctx.timeText, res.resolvedAfterLoss);
    cr::runUnit(
        c,
        [&] {
            res = BatchResult();
            first = 0;
            ResultSet rows;
            const auto at = lockRows(
                c,
                QStringLiteral("Controle, CodigoNota, CodigoCliente, Nome, DataEmissao, TotalPg, "
                               "CodigoFuncionario"),
                pay.controles, rows);
            // Seller names are cached per attempt by code. Codes with no funcionario row are
            // cached as nullopt, so each code is queried at most once.
            QHash<qint64, std::optional<QString>> sellers;
            for (qint64 k : pay.controles) {
                if (!at.contains(k)) {
                    ++res.leftOut;
                    continue;
                }
                const Record r(rows, at.value(k));
                if (r.isNull(QStringLiteral("TotalPg"))) {  // unmarked elsewhere or settled
                    ++res.leftOut;
                    continue;
                }
                // TotalPg is the amount that marking or setAmount stored. It is paid as it stands,
                // rounded to cents.
                const double amount = RD2(r.number(QStringLiteral("TotalPg")));
                // A zero amount is neither settled nor counted in leftOut, and the row keeps its
                // mark.
                if (amount == 0) continue;

                std::optional<QString> seller;
                if (!r.isNull(QStringLiteral("CodigoFuncionario"))) {
                    const qint64 code = r.value(QStringLiteral("CodigoFuncionario")).toLongLong();
                    if (!sellers.contains(code)) {
                        Params p;
                        p.set(QStringLiteral("codigo"), code);
                        const ResultSet s = c.select(kSellerSql, p);
                        sellers.insert(code, s.rows.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional(Record(s, 0).text(
                                                       QStringLiteral("NomeFuncionario"))));
                    }
                    seller = sellers.value(code);
                }

                cr::Values v;
                // The installment gets the chosen payment date, but the cash row below takes
                // ctx.today from cashRowFor. With a back-dated payment the two dates differ.
                v.set(QStringLiteral("TotalPg"), amount)
                    .set(QStringLiteral("DataQuitacao"), date)
                    .set(QStringLiteral("DataPago"), date)
                    .set(QStringLiteral("Turno"), QString::number(ctx.shift))
                    .set(QStringLiteral("TipoRecebimento"), tipo)
                    .set(QStringLiteral("Pago"), QStringLiteral("S"))
                    .set(QStringLiteral("usuario"), ctx.user)
                    .set(QStringLiteral("horafim"), ctx.timeText);
                if (seller)
                    v.set(QStringLiteral("Funcionario"), *seller)
                        .set(QStringLiteral("NomeFuncionario"), *seller);
                Params where;
                where.set(QStringLiteral("controle"), k);
                // The WHERE repeats the marked condition. A row that no longer matches changes
                // nothing, is counted as left out and gets no cash row.
                if (cr::updateRows(c, QStringLiteral("receber"), v,
                                   QStringLiteral("Controle = :controle AND ") + kMarkedCondition,
                                   where) != 1) {
                    ++res.leftOut;
                    continue;
                }

                // The cash row is written only after the installment update succeeded. It uses the
                // locked row's client fields and the same rounded amount as its credit.
                CashRow cash = cashRowFor(ctx, r);
                cash.tipo = tipo;
                cash.credito = amount;
                cash.especie = especie;
                cash.condicao = tipo;
                if (seller) {
                    cash.codigoFuncionario = r.value(QStringLiteral("CodigoFuncionario"));
                    cash.nomeFuncionario = *seller;
                }
                insertCashRow(c, cash);

                // first records the first key actually written, which readBack verifies after a
                // lost COMMIT.
                if (first == 0) first = k;
                ++res.settled;
                // Rounding each running sum keeps the total in cents, so 10.10 + 20.20 stays
                // 30.30.
                res.total = RD2(res.total + amount);
                res.lastControle = k;
                // The last* fields describe the last row settled and feed the receipt.
                res.lastNota = r.text(QStringLiteral("CodigoNota"));
                res.lastNome = r.text(QStringLiteral("Nome"));
                res.lastCliente = r.value(QStringLiteral("CodigoCliente"));
                res.lastEmissao = r.date(QStringLiteral("DataEmissao"));
            }
        },
        unit);
    return res;
}

}  // namespace settlement
