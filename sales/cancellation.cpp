/*
 * Cancels one sale inside a single cr::runUnit. The sale row is locked and checked, then each
 * item's quantity is added back to its product and the installment, item and cash rows are
 * deleted. Last, the sale is marked CANCELADO or deleted, according to the CancelMode. Counts of
 * returned, missing and deleted rows come back in a CancelResult. When a COMMIT's outcome is lost,
 * the unit's committed callback reads the rows through wentThrough to tell whether that attempt
 * took effect. recordNoticeOutcome writes, in a unit of its own, whether the notice was sent.
 */
#include "sales/cancellation.h"

#include "data/rowwriter.h"
#include "data/unitofwork.h"

namespace sales {

using cr::Connection;
using cr::Params;
using cr::Record;
using cr::ResultSet;

namespace sql {
// The sale row is locked first: a second workstation cancelling the same
// sale waits here and then finds it cancelled.
const char *const kSale =
    "SELECT Codigonota, Cliente, Descparcela, Data, Total, Parcela, tipopagamento FROM saida "
    "WHERE Codigonota = :nota FOR UPDATE";
// The note is a number in itenssaida and a text in receber and caixa: each
// lookup is written with the column's own type so its index is used.
const char *const kItems =
    "SELECT Contador, Codigoproduto, Produto, Qt FROM itenssaida WHERE Codigonota = :nota "
    "ORDER BY Contador FOR UPDATE";
// Added to what is there now, so a sale made meanwhile at another
// workstation is kept; the first product row of the code, as a lookup finds.
const char *const kReturnStock =
    "UPDATE produto SET Quantidade = COALESCE(Quantidade, 0) + :qt WHERE CodigoProduto = :codigo "
    "ORDER BY controle LIMIT 1";
// receber and caixa hold the note as text, so these two deletes are bound with noteAsText;
// itenssaida and saida take the number.
const char *const kDeleteInstallments = "DELETE FROM receber WHERE CodigoNota = :nota";
const char *const kDeleteItems = "DELETE FROM itenssaida WHERE Codigonota = :nota";
const char *const kDeleteCash = "DELETE FROM caixa WHERE CodigoNota = :nota";
// Mark mode keeps the sale row, so a second cancel of the same note is refused by the CANCELADO
// check in cancelSale.
const char *const kMarkCancelled =
    "UPDATE saida SET tipopagamento = 'CANCELADO' WHERE Codigonota = :nota";
const char *const kDeleteSale = "DELETE FROM saida WHERE Codigonota = :nota";
// Stores the 'S' or 'N' that recordNoticeOutcome chooses.
const char *const kRecordNotice =
    "UPDATE saida SET cancelado = :cancelado WHERE Codigonota = :nota";
}  // namespace sql

namespace {

// Compared exactly against tipopagamento; a value differing only in case or spaces is not treated
// as cancelled.
const QString kCancelado = QStringLiteral("CANCELADO");

// Both helpers bind the same :nota name. Which one a statement gets follows that statement's
// column type.
Params noteAsNumber(qint64 nota) {
    Params p;
    p.set(QStringLiteral("nota"), nota);
    return p;
}

Params noteAsText(qint64 nota) {
    Params p;
    p.set(QStringLiteral("nota"), QString::number(nota));
    return p;
}

// Reads the first column of the first row as an integer, which suits the COUNT(*) queries below;
// an empty result counts as 0.
qint64 count(Connection &c, const QString &sql, const Params &p) {
    const ResultSet rs = c.select(sql, p);
    return rs.rows.isEmpty() ? 0 : rs.rows[0].value(0, rs.columns[0]).toLongLong();
}

// After a lost COMMIT: did that attempt go through?
bool wentThrough(Connection &c, qint64 nota, CancelMode mode) {
    const Params p = noteAsNumber(nota);
    // Items still present mean the deletes did not happen, whatever state the sale row shows.
    if (count(c, QStringLiteral("SELECT COUNT(*) FROM itenssaida WHERE Codigonota = :nota"), p))
        return false;
    // Delete mode went through only if the sale row is gone; Mark mode only if exactly one row for
    // the note carries CANCELADO.
    if (mode == CancelMode::Delete)
        return count(c, QStringLiteral("SELECT COUNT(*) FROM saida WHERE Codigonota = :nota"), p) ==
               0;
    return count(c,
                 QStringLiteral("SELECT COUNT(*) FROM saida WHERE Codigonota = :nota AND "
                                "tipopagamento = 'CANCELADO'"),
                 p) == 1;
}

}  // namespace

QString alreadyCancelledMessage(qint64 nota) {
    return QStringLiteral(
               "A venda %1 já foi cancelada ou excluída em outra estação. Nada foi alterado.")
        .arg(nota);
}

CancelResult cancelSale(Connection &c, qint64 nota, CancelMode mode) {
    CancelResult res;
    cr::UnitOptions unit;
    // The answer is also kept in resolvedAfterLoss, so the caller can tell the outcome was read
    // back rather than seen directly.
    unit.committed = [&](Connection &conn) {
        const bool done = wentThrough(conn, nota, mode);
        res.resolvedAfterLoss = done;
        return done;
    };
    cr::runUnit(
        c,
        [&] {
            // Clears whatever a previous run of this body left, so counts and the missing list
            // describe one run only.
            res = CancelResult();
            const Params number = noteAsNumber(nota);
            const Params text = noteAsText(nota);
            const QString saleSql = QString::fromLatin1(sql::kSale);
            const ResultSet sale = c.select(saleSql, number);
            // A vanished sale and an already cancelled one both refuse before any write, with the
            // same message.
            if (sale.rows.isEmpty()) throw Refused(alreadyCancelledMessage(nota), saleSql);
            const Record s(sale, 0);
            if (s.text(QStringLiteral("tipopagamento")) == kCancelado)
                throw Refused(alreadyCancelledMessage(nota), saleSql);
            res.sale.nota = nota;
            res.sale.cliente = s.text(QStringLiteral("Cliente"));
            res.sale.descParcela = s.text(QStringLiteral("Descparcela"));
            res.sale.data = s.date(QStringLiteral("Data"));
            res.sale.total = s.number(QStringLiteral("Total"));
            res.sale.parcela = s.number(QStringLiteral("Parcela"));

            const ResultSet items = c.select(QString::fromLatin1(sql::kItems), number);
            const QString returnSql = QString::fromLatin1(sql::kReturnStock);
            for (int i = 0; i < items.rows.size(); ++i) {
                const Record it(items, i);
                const double qt = it.number(QStringLiteral("Qt"));
                bool found = false;
                // An item with a null product code goes straight to missing, without running the
                // stock update.
                if (!it.isNull(QStringLiteral("Codigoproduto"))) {
                    Params p;
                    p.set(QStringLiteral("qt"), qt);
                    p.set(QStringLiteral("codigo"), it.number(QStringLiteral("Codigoproduto")));
                    // The session counts matched rows, so a zero quantity
                    // still finds its product.
                    found = c.execute(returnSql, p) > 0;
                }
                if (found) {
                    ++res.itemsReturned;
                } else {
                    res.missing.append({it.value(QStringLiteral("Codigoproduto")),
                                        it.text(QStringLiteral("Produto")), qt});
                }
            }
            // Each count is the affected-row figure from execute; the statement on the sale row
            // itself reports nothing into the result.
            res.installmentsDeleted =
                c.execute(QString::fromLatin1(sql::kDeleteInstallments), text);
            res.itemsDeleted = c.execute(QString::fromLatin1(sql::kDeleteItems), number);
            res.cashDeleted = c.execute(QString::fromLatin1(sql::kDeleteCash), text);
            if (mode == CancelMode::Delete)
                c.execute(QString::fromLatin1(sql::kDeleteSale), number);
            else
                c.execute(QString::fromLatin1(sql::kMarkCancelled), number);
        },
        unit);
    return res;
}

void recordNoticeOutcome(Connection &c, qint64 nota, bool sent) {
    Params p;
    p.set(QStringLiteral("cancelado"), sent ? QStringLiteral("S") : QStringLiteral("N"));
    p.set(QStringLiteral("nota"), nota);
    // Its own unit, separate from the cancellation, because the outcome is known only after the
    // notice has been sent.
    cr::runUnit(c, [&] { c.execute(QString::fromLatin1(sql::kRecordNotice), p); });
}

}  // namespace sales
