/*
 * Takes, returns and tracks one workstation's claims on receber rows for the refinancing window.
 * claim locks the requested rows, sorts each into claimed, held elsewhere or not open, and stamps
 * the claimable ones in one UPDATE. giveBack and giveBackLeftovers undo claims, and each of their
 * writes is limited by heldByCondition, so rows confirmed, settled or claimed elsewhere meanwhile
 * are left alone. Each write runs through cr::runUnit with a committed check that re-reads the
 * rows. Marks keeps the claims in the order made, for the window's count, total and confirmation.
 */
#include "refinancing/claims.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "data/rowwriter.h"
#include "data/unitofwork.h"
#include "refinancing/sqlin.h"
#include "settlement/openrow.h"

namespace refinancing {

using cr::Connection;
using cr::Params;
using cr::Record;
using cr::ResultSet;

namespace {

// Locks the requested rows so the sorting below and the claim UPDATE see the same state.
const QString kReadSql = QStringLiteral(
    "SELECT Controle, CodigoNota, CodigoCliente, Valor, Pago, NomeComputador, reffinan, "
    "datareffinan, valorcomjuros, DataQuitacao, NFCancelada, TotalPg FROM receber "
    "WHERE Controle IN (%1) FOR UPDATE");
// Writes the claim: TotalPg takes Valor (0 when Valor is null), valorcomjuros goes to 0 and the
// refinancing stamp is cleared; %1 is the id list and %2 the open-and-unclaimed condition.
const QString kClaimSql = QStringLiteral(
    "UPDATE receber SET TotalPg = COALESCE(Valor, 0), valorcomjuros = 0, Pago = 'F', "
    "NomeComputador = :computer, reffinan = NULL, datareffinan = NULL "
    "WHERE Controle IN (%1) AND %2");
const QString kHeldSql =
    QStringLiteral("SELECT Controle FROM receber WHERE Controle IN (%1) AND %2");
// Restores the values saved in a Claim; the %2 condition keeps it off rows that are no longer this
// workstation's unconfirmed claim.
const QString kGiveBackSql = QStringLiteral(
    "UPDATE receber SET Pago = :pago, TotalPg = NULL, valorcomjuros = :juros, "
    "NomeComputador = :nc, reffinan = :rf, datareffinan = :drf WHERE Controle IN (%1) AND %2");
// Clears the claim columns instead of restoring saved values, since no saved Claim is at hand for
// rows left behind.
const QString kLeftoversSql = QStringLiteral(
    "UPDATE receber SET Pago = NULL, TotalPg = NULL, valorcomjuros = NULL, "
    "NomeComputador = NULL WHERE %1");

// Treats an invalid QVariant the same as a null one.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Returns those of ids that match heldByCondition for computer, in the order the database returns
// them. An empty list returns at once without a query. lock adds FOR UPDATE to the read.
QList<qint64> heldAmong(Connection &c, const QList<qint64> &ids, const QString &computer,
                        bool lock) {
    QList<qint64> out;
    if (ids.isEmpty()) return out;
    Params p;
    p.set(QStringLiteral("computer"), computer);
    const QString in = inList(ids, p);
    QString sql = kHeldSql.arg(in, heldByCondition());
    if (lock) sql += QStringLiteral(" FOR UPDATE");
    const ResultSet rs = c.select(sql, p);
    for (int i = 0; i < rs.rows.size(); ++i)
        out.append(Record(rs, i).integer(QStringLiteral("Controle")));
    return out;
}

}  // namespace

QString heldByCondition() {
    return QStringLiteral(
        "Pago = 'F' AND reffinan IS NULL AND DataQuitacao IS NULL AND NomeComputador = :computer");
}

QString heldElsewhereMessage() { return QStringLiteral("Parcela em uso em outra estação."); }

ClaimResult claim(Connection &c, const QList<qint64> &controles, const QString &computer) {
    ClaimResult res;
    if (controles.isEmpty()) return res;
    cr::UnitOptions unit;
    // Committed check: true only when every claimed row reads as held by computer, without a lock;
    // with nothing claimed both sizes are zero and it returns true.
    unit.committed = [&](Connection &conn) {
        QList<qint64> ids;
        for (const Claim &cl : res.claimed) ids.append(cl.controle);
        return heldAmong(conn, ids, computer, false).size() == ids.size();
    };
    cr::runUnit(
        c,
        [&] {
            // Cleared at the top so each run of the body starts from an empty result.
            res = ClaimResult();
            Params p;
            const QString in = inList(controles, p);
            const ResultSet rs = c.select(kReadSql.arg(in), p);
            QHash<qint64, int> rowOf;
            for (int i = 0; i < rs.rows.size(); ++i)
                rowOf.insert(Record(rs, i).integer(QStringLiteral("Controle")), i);
            QList<qint64> take;
            // Walks the ids in the caller's order, so each list of the result keeps that order.
            for (const qint64 id : controles) {
                const auto it = rowOf.constFind(id);
                if (it == rowOf.constEnd()) {
                    res.notOpen.append(id);
                    continue;
                }
                const Record r(rs, *it);
                const QString pago = r.text(QStringLiteral("Pago"));
                const bool refinanced =
                    pago == QLatin1String("F") && !r.isNull(QStringLiteral("reffinan"));
                // Settled, paid, cancelled, missing a row, or already confirmed by a refinancing
                // (Pago F with reffinan set): nothing to claim.
                if (!r.isNull(QStringLiteral("DataQuitacao")) || pago == QLatin1String("S") ||
                    r.text(QStringLiteral("NFCancelada")) == QLatin1String("S") || refinanced) {
                    res.notOpen.append(id);
                } else if (pago == QLatin1String("F") || !r.isNull(QStringLiteral("TotalPg"))) {
                    res.heldElsewhere.append(id);
                } else if (!take.contains(id)) {
                    take.append(id);
                    Claim cl;
                    cl.controle = id;
                    cl.codigoNota = r.text(QStringLiteral("CodigoNota")).trimmed();
                    cl.codigoCliente = r.value(QStringLiteral("CodigoCliente"));
                    cl.valor = r.number(QStringLiteral("Valor"));
                    // The prior Pago, NomeComputador, reffinan, datareffinan and valorcomjuros are
                    // kept so giveBack can put them back.
                    cl.pago = r.value(QStringLiteral("Pago"));
                    cl.nomeComputador = r.value(QStringLiteral("NomeComputador"));
                    cl.reffinan = r.value(QStringLiteral("reffinan"));
                    cl.datareffinan = r.value(QStringLiteral("datareffinan"));
                    cl.valorcomjuros = r.value(QStringLiteral("valorcomjuros"));
                    res.claimed.append(cl);
                }
            }
            // Nothing claimable: no UPDATE is run and the result only reports.
            if (take.isEmpty()) return;
            Params u;
            u.set(QStringLiteral("computer"), computer);
            const QString uin = inList(take, u);
            const qint64 n =
                c.execute(kClaimSql.arg(uin, settlement::openAndUnclaimedCondition()), u);
            // The rows are locked since the read: anything else is a fault.
            if (n != take.size()) throw cr::DbError(heldElsewhereMessage(), kClaimSql);
        },
        unit);
    return res;
}

QList<qint64> giveBack(Connection &c, const QList<Claim> &claims, const QString &computer) {
    QList<qint64> given;
    if (claims.isEmpty()) return given;
    QList<qint64> ids;
    for (const Claim &cl : claims) ids.append(cl.controle);
    cr::UnitOptions unit;
    // True only when none of the rows given back still reads as a held claim of computer.
    unit.committed = [&](Connection &conn) {
        return heldAmong(conn, given, computer, false).isEmpty();
    };
    cr::runUnit(
        c,
        [&] {
            // Locks the rows still held by computer; claims no longer held are left out of the
            // writes and of the return value.
            given = heldAmong(c, ids, computer, true);
            const QSet<qint64> held(given.begin(), given.end());
            // Rows that held the same values before go back in one statement.
            QList<QList<const Claim *>> groups;
            for (const Claim &cl : claims) {
                if (!held.contains(cl.controle)) continue;
                auto same = [&](const Claim *o) {
                    auto eq = [](const QVariant &a, const QVariant &b) {
                        // Two nulls are equal, a null never equals a value, and otherwise the
                        // QVariants compare.
                        return isNull(a) ? isNull(b) : !isNull(b) && a == b;
                    };
                    return eq(o->pago, cl.pago) && eq(o->nomeComputador, cl.nomeComputador) &&
                           eq(o->reffinan, cl.reffinan) && eq(o->datareffinan, cl.datareffinan) &&
                           eq(o->valorcomjuros, cl.valorcomjuros);
                };
                // Groups by the five saved columns only; codigoNota and valor play no part.
                // Example: two claims whose saved columns were all null and one with a saved
                // NomeComputador give two groups and two UPDATEs.
                auto g =
                    std::find_if(groups.begin(), groups.end(),
                                 [&](const QList<const Claim *> &l) { return same(l.first()); });
                if (g == groups.end())
                    groups.append({&cl});
                else
                    g->append(&cl);
            }
            for (const QList<const Claim *> &g : groups) {
                QList<qint64> gids;
                for (const Claim *cl : g) gids.append(cl->controle);
                Params p;
                // Every claim in a group saved the same values, so the first one supplies them
                // all.
                const Claim &was = *g.first();
                p.set(QStringLiteral("computer"), computer);
                p.set(QStringLiteral("pago"), was.pago);
                p.set(QStringLiteral("juros"), was.valorcomjuros);
                p.set(QStringLiteral("nc"), was.nomeComputador);
                p.set(QStringLiteral("rf"), was.reffinan);
                p.set(QStringLiteral("drf"), was.datareffinan);
                const QString in = inList(gids, p);
                c.execute(kGiveBackSql.arg(in, heldByCondition()), p);
            }
        },
        unit);
    return given;
}

// Reads without a lock, so the answer can change once the statement ends.
QList<qint64> stillHeld(Connection &c, const QList<qint64> &controles, const QString &computer) {
    return heldAmong(c, controles, computer, false);
}

int giveBackLeftovers(Connection &c, const QString &computer) {
    qint64 n = 0;
    Params p;
    p.set(QStringLiteral("computer"), computer);
    const QString sql = kLeftoversSql.arg(heldByCondition());
    cr::UnitOptions unit;
    // True only when the count of rows still held by computer reads as zero; a result with no
    // columns counts as not done.
    unit.committed = [&](Connection &conn) {
        const ResultSet rs = conn.select(
            QStringLiteral("SELECT COUNT(*) FROM receber WHERE ") + heldByCondition(), p);
        return rs.rows.value(0).columns() > 0 &&
               rs.rows[0].value(0, rs.columns[0]).toLongLong() == 0;
    };
    cr::runUnit(
        c, [&] { n = c.execute(sql, p); }, unit);
    // The row count the UPDATE reported, narrowed to int.
    return int(n);
}

// ---- marks

int Marks::indexOf(qint64 controle) const {
    // Linear search by controle; -1 when absent.
    for (int i = 0; i < m_claims.size(); ++i)
        if (m_claims[i].controle == controle) return i;
    return -1;
}

// A controle already marked is ignored, so the first claim for it stands.
void Marks::add(const Claim &c) {
    if (!contains(c.controle)) m_claims.append(c);
}

bool Marks::remove(qint64 controle) {
    const int i = indexOf(controle);
    if (i < 0) return false;
    m_claims.removeAt(i);
    return true;
}

// Drops marks whose controle is not listed and keeps the rest in their order; listed ids without a
// mark add nothing.
void Marks::keepOnly(const QList<qint64> &controles) {
    const QSet<qint64> keep(controles.begin(), controles.end());
    m_claims.removeIf([&](const Claim &c) { return !keep.contains(c.controle); });
}

QList<qint64> Marks::controles() const {
    QList<qint64> out;
    for (const Claim &c : m_claims) out.append(c.controle);
    return out;
}

// Plain sum of valor; 0 with no marks.
double Marks::total() const {
    double t = 0;
    for (const Claim &c : m_claims) t += c.valor;
    return t;
}

QString Marks::firstNote() const {
    return m_claims.isEmpty() ? QString() : m_claims.first().codigoNota;
}

// True for an empty list; otherwise every codigoCliente must equal the first one's as a QVariant.
bool Marks::singleClient() const {
    for (const Claim &c : m_claims)
        if (c.codigoCliente != m_claims.first().codigoCliente) return false;
    return true;
}

}  // namespace refinancing
