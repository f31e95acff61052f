/*
 * Reverses the settlement of one `receber` installment as one unit of work. It locks and checks
 * the settled row, deletes a still-unpaid "Valor do Dpc" remainder and nulls the paid columns. It
 * then writes counter-entries to `caixa` and `contacorrente`, marks a cheque as returned and
 * writes a log row. Every write after the first read is guarded, so a row changed by another
 * station refuses the whole reversal. The log row is written last with the same keys the read-back
 * query uses, so finding it shows that the unit's rows are in place.
 */
#include "settlement/reversal.h"

#include <QTime>
#include <cmath>

#include "data/rowwriter.h"
#include "data/unitofwork.h"
#include "settlement/cashrow.h"

namespace settlement {

using cr::Connection;
using cr::Params;
using cr::Record;
using cr::ResultSet;
using cr::Values;

namespace {

// FOR UPDATE holds the installment row for the rest of the unit, so the checks made on it stay
// true until the guarded update.
const QString kSettledSql = QStringLiteral(
    "SELECT Controle, CodigoNota, Controles, CodigoCliente, Nome, Pago, DataQuitacao, DataPago, "
    "TotalPg, horafim, numeroautenticacao, tipopagamento, TipoRecebimento, Condicao "
    "FROM receber WHERE Controle = :controle FOR UPDATE");

// The cash rows a settlement wrote carry its authentication number and its
// time; the note number finds them through its index.
const QString kCashRowsSql = QStringLiteral(
    "SELECT Controle, Condicao, valor FROM caixa WHERE CodigoNota <=> :nota AND "
    "numeroautenticacao = :autenticacao AND Hora <=> :hora AND es = 'E' AND Tipo <> 'ESTORNO' "
    "FOR UPDATE");

// Bank rows are found by the client and by the settlement's horafim, not by the authentication
// number. The `<=>` comparison also matches a NULL client against a NULL parameter.
const QString kBankRowsSql = QStringLiteral(
    "SELECT codigoconta, conta, banco, agencia, debito, codigofilial, filial FROM contacorrente "
    "WHERE codigofornecedor <=> :cliente AND tipos = 'DEBITO' AND tiposaida = 'Banco' AND "
    "hora = :hora FOR UPDATE");

// The remainder is the open "DPC / 1" row that the same settlement wrote. It shares Controles and
// note, and its hora equals the settlement's horafim. The installment itself is excluded so that
// it can never be deleted here.
const QString kRemainderSql = QStringLiteral(
    "SELECT Controle, Pago, DataQuitacao FROM receber WHERE Controles <=> :controles AND "
    "CodigoNota <=> :nota AND Condicao = 'DPC / 1' AND hora <=> :horafim AND Controle <> "
    ":controle FOR UPDATE");

// The reversal is written only while the row is still the settlement read.
const QString kStillSettled = QStringLiteral(
    "Controle = :controle AND Pago = 'S' AND DataQuitacao IS NOT NULL AND horafim <=> :horafim "
    "AND numeroautenticacao <=> :autenticacao");

// Looks for the log row that this unit writes last, keyed by the same controle, date, time text
// and user.
const QString kReadBackSql = QStringLiteral(
    "SELECT COUNT(*) FROM log WHERE Operacao = 'ESTORNO BAIXA' AND Controle = :controle AND "
    "DataOperacao = :data AND Horaalteracao = :hora AND Usuario <=> :usuario");

}  // namespace

QString emptyReasonMessage() { return QStringLiteral("Informe o motivo do estorno."); }
QString notSettledMessage() {
    return QStringLiteral("A parcela não está quitada: não há baixa para estornar.");
}
// Used whenever a guarded DELETE or UPDATE touches a row count other than exactly one.
QString changedElsewhereMessage() {
    return QStringLiteral("A parcela foi alterada em outra estação. Nada foi gravado.");
}

// Reopens the installment `rv.controle`. It throws Refused when the reason is blank or a check
// fails, and the returned counters tell how many cash and bank counter-entries were written.
ReversalResult reverse(Connection &c, const Reversal &rv, const Context &ctxIn) {
    Context ctx = ctxIn;
    // The time is fixed once, before the unit runs. The log row and the read-back then use the
    // same text even if the body runs more than once.
    if (ctx.timeText.isEmpty()) ctx.timeText = ctx.now.time().toString(QStringLiteral("HH:mm:ss"));
    const QString reason = rv.reason.trimmed();
    if (reason.isEmpty()) throw Refused(emptyReasonMessage());

    ReversalResult res;
    cr::UnitOptions unit;
    // Reports the unit as committed when the log row with this controle, date, time and user
    // exists. Since that row is written last in the same unit, its presence means every other row
    // is there too.
    unit.committed = [&](Connection &conn) {
        Params p;
        p.set(QStringLiteral("controle"), QString::number(rv.controle));
        p.set(QStringLiteral("data"), ctx.today);
        p.set(QStringLiteral("hora"), ctx.timeText);
        p.set(QStringLiteral("usuario"), ctx.user);
        const ResultSet rs = conn.select(kReadBackSql, p);
        return !rs.rows.isEmpty() && rs.rows[0].value(0, rs.columns[0]).toLongLong() > 0;
    };
    cr::runUnit(
        c,
        [&] {
            // Cleared at the start of each run of the body, so the counters describe only the run
            // that ends the unit.
            res = ReversalResult();
            Params key;
            key.set(QStringLiteral("controle"), rv.controle);
            const ResultSet rs = c.select(kSettledSql, key);
            if (rs.rows.isEmpty()) throw Refused(notSettledMessage());
            const Record row(rs, 0);
            // The refinanced check comes before the general "not settled" check, so a row with
            // Pago = 'F' gets its own message rather than the generic one.
            if (row.text(QStringLiteral("Pago")) == QLatin1String("F"))
                throw Refused(QStringLiteral(
                    "Parcela refinanciada: a baixa não pode ser estornada aqui."));
            if (row.text(QStringLiteral("Condicao")) == QLatin1String("ENTRADA REFINAN."))
                throw Refused(QStringLiteral(
                    "Entrada de refinanciamento: a baixa não pode ser estornada aqui."));
            if (row.text(QStringLiteral("Pago")) != QLatin1String("S") ||
                row.isNull(QStringLiteral("DataQuitacao")))
                throw Refused(notSettledMessage());
            // The age is counted from DataPago, or from DataQuitacao when DataPago is NULL. For
            // example, with maxDays 30 and a date of 1 March, 31 March (30 days) is still accepted
            // but 1 April (31 days) is refused. An invalid date skips the age check.
            const QDate posted = row.isNull(QStringLiteral("DataPago"))
                                     ? row.date(QStringLiteral("DataQuitacao"))
                                     : row.date(QStringLiteral("DataPago"));
            if (posted.isValid() && posted.daysTo(ctx.today) > rv.maxDays)
                throw Refused(QStringLiteral("A baixa foi lançada há mais de %1 dias e não pode "
                                             "mais ser estornada.")
                                  .arg(rv.maxDays));

            const QString auth = row.text(QStringLiteral("numeroautenticacao"));
            const QString horafim = row.text(QStringLiteral("horafim"));
            // The seen values are what the window listed; an empty one is not compared. A
            // different authentication number or horafim means the row was settled again elsewhere
            // since it was listed.
            if ((!rv.seenAuthentication.isEmpty() && rv.seenAuthentication != auth) ||
                (!rv.seenHorafim.isEmpty() && rv.seenHorafim != horafim))
                throw Refused(changedElsewhereMessage());
            const QString kind = row.text(QStringLiteral("tipopagamento"));
            res.amount = row.number(QStringLiteral("TotalPg"));

            // A "Valor do Dpc" remainder goes back only while nobody paid it.
            if (row.text(QStringLiteral("TipoRecebimento")) == QLatin1String("Dpc")) {
                Params p;
                p.set(QStringLiteral("controles"), row.value(QStringLiteral("Controles")));
                p.set(QStringLiteral("nota"), row.value(QStringLiteral("CodigoNota")));
                p.set(QStringLiteral("horafim"), horafim);
                p.set(QStringLiteral("controle"), rv.controle);
                const ResultSet rest = c.select(kRemainderSql, p);
                // Each remainder must still be open, with a NULL DataQuitacao and a Pago of 'N' or
                // empty. Otherwise the operator is told to reverse that installment first. If
                // several match, remainderRemoved keeps the last id deleted.
                for (int i = 0; i < rest.rows.size(); ++i) {
                    const Record r(rest, i);
                    const qint64 id = r.integer(QStringLiteral("Controle"));
                    const QString pago = r.text(QStringLiteral("Pago"));
                    if (!r.isNull(QStringLiteral("DataQuitacao")) ||
                        (pago != QLatin1String("N") && !pago.isEmpty()))
                        throw Refused(QStringLiteral("O restante desta baixa (parcela %1) já foi "
                                                     "pago ou alterado. Estorne-o primeiro.")
                                          .arg(id));
                    Params d;
                    d.set(QStringLiteral("controle"), id);
                    // The DELETE repeats the open condition, so a remainder paid between the
                    // SELECT and the DELETE deletes nothing and refuses the unit.
                    if (c.execute(QStringLiteral("DELETE FROM receber WHERE Controle = :controle "
                                                 "AND DataQuitacao IS NULL AND (Pago IS NULL OR "
                                                 "Pago = 'N')"),
                                  d) != 1)
                        throw Refused(changedElsewhereMessage());
                    res.remainderRemoved = id;
                }
            }

            // The installment open again: every column that says "paid".
            Values open;
            // Each column is set to NULL, which puts the row back to unpaid.
            for (const char *col :
                 {"Pago", "DataQuitacao", "DataPago", "TotalPg", "Mdias", "horafim",
                  "tipopagamento", "TipoRecebimento", "numeroautenticacao", "NomeComputador",
                  "valorcomjuros", "juros", "tipobaixacartacreditonocrediario"})
                open.set(QString::fromLatin1(col), QVariant());
            Params guard;
            guard.set(QStringLiteral("controle"), rv.controle);
            guard.set(QStringLiteral("horafim"), horafim);
            guard.set(QStringLiteral("autenticacao"), auth);
            // The guard matches only while Pago = 'S' and horafim and the authentication number
            // are still those read above. Any other count refuses the reversal.
            if (cr::updateRows(c, QStringLiteral("receber"), open, kStillSettled, guard) != 1)
                throw Refused(changedElsewhereMessage());

            // Counter-entries: the cash book keeps both rows and still adds up.
            const QString especie = QStringLiteral("Estorno: ") + reason;
            // Without an authentication number the cash rows cannot be told apart, so no cash
            // counter-entry is written.
            if (!auth.isEmpty()) {
                Params p;
                p.set(QStringLiteral("nota"), row.value(QStringLiteral("CodigoNota")));
                p.set(QStringLiteral("autenticacao"), auth);
                p.set(QStringLiteral("hora"), horafim);
                const ResultSet cash = c.select(kCashRowsSql, p);
                // Each original entry row gets a credit of the same value and Condicao with Tipo
                // "ESTORNO". The lookup's Tipo <> 'ESTORNO' keeps earlier counter-entries out of
                // this list.
                for (int i = 0; i < cash.rows.size(); ++i) {
                    const Record r(cash, i);
                    CashRow entry = cashRowFor(ctx, row);
                    entry.tipo = QStringLiteral("ESTORNO");
                    entry.counterEntry = true;
                    entry.credito = r.number(QStringLiteral("valor"));
                    entry.especie = especie;
                    entry.condicao = r.value(QStringLiteral("Condicao"));
                    entry.numeroAutenticacao = auth;
                    insertCashRow(c, entry);
                    ++res.counterEntries;
                }
            }

            if (kind == QLatin1String("Cheque")) {
                bool numeric = false;
                // The cheque table is matched by a numeric note. A note that is not a finite
                // number skips this step, and chequeReturned stays false.
                const double nota = row.text(QStringLiteral("CodigoNota")).trimmed().toDouble(&numeric);
                if (numeric && std::isfinite(nota)) {
                    Params p;
                    p.set(QStringLiteral("nota"), nota);
                    p.set(QStringLiteral("valor"), res.amount);
                    p.set(QStringLiteral("hoje"), ctx.today);
                    // Only the newest unreturned cheque with this note and value (highest
                    // Contador) is dated as returned. chequeReturned is true only when exactly one
                    // row changed.
                    res.chequeReturned =
                        c.execute(QStringLiteral("UPDATE cheque SET DataDevolucao = :hoje WHERE "
                                                 "Codigonota = :nota AND Valor = :valor AND "
                                                 "DataDevolucao IS NULL ORDER BY Contador DESC "
                                                 "LIMIT 1"),
                                  p) == 1;
                }
            }

            if (kind == QLatin1String("Banco")) {
                Params p;
                p.set(QStringLiteral("cliente"), row.value(QStringLiteral("CodigoCliente")));
                // horafim is compared as a time value here because the bank rows' hora column is
                // matched as a time.
                p.set(QStringLiteral("hora"), QTime::fromString(horafim, QStringLiteral("HH:mm:ss")));
                const ResultSet bank = c.select(kBankRowsSql, p);
                for (int i = 0; i < bank.rows.size(); ++i) {
                    const Record r(bank, i);
                    Values v;
                    // The counter-entry copies the debit's account, amount and branch as a CREDITO
                    // of kind "Estorno". It is dated today and stamped with this reversal's time.
                    v.set(QStringLiteral("tipos"), QStringLiteral("CREDITO"))
                        .set(QStringLiteral("codigoconta"), r.value(QStringLiteral("codigoconta")))
                        .set(QStringLiteral("conta"), r.value(QStringLiteral("conta")))
                        .set(QStringLiteral("banco"), r.value(QStringLiteral("banco")))
                        .set(QStringLiteral("agencia"), r.value(QStringLiteral("agencia")))
                        .set(QStringLiteral("datalancamento"), ctx.today)
                        .set(QStringLiteral("dataquitacao"), ctx.today)
                        .set(QStringLiteral("datavencimento"), ctx.today)
                        .set(QStringLiteral("valor"), r.value(QStringLiteral("debito")))
                        .set(QStringLiteral("codigofilial"), r.value(QStringLiteral("codigofilial")))
                        .set(QStringLiteral("filial"), r.value(QStringLiteral("filial")))
                        .set(QStringLiteral("codigofornecedor"),
                             row.value(QStringLiteral("CodigoCliente")))
                        .set(QStringLiteral("fornecedor"), row.value(QStringLiteral("Nome")))
                        .set(QStringLiteral("obs"), especie)
                        .set(QStringLiteral("es"), QStringLiteral("E"))
                        .set(QStringLiteral("tiposaida"), QStringLiteral("Estorno"))
                        .set(QStringLiteral("especie"), QStringLiteral("Estorno"))
                        .set(QStringLiteral("hora"), QTime::fromString(ctx.timeText,
                                                                       QStringLiteral("HH:mm:ss")))
                        .set(QStringLiteral("usuario"), ctx.user);
                    cr::insertRow(c, QStringLiteral("contacorrente"), v);
                    ++res.bankEntries;
                }
            }

            // Totalnota records the TotalPg that was reversed, and DataOperacao, Horaalteracao and
            // Usuario are the keys of the read-back.
            Values log;
            log.set(QStringLiteral("Operacao"), QStringLiteral("ESTORNO BAIXA"))
                .set(QStringLiteral("Tabela"), QStringLiteral("receber"))
                .set(QStringLiteral("Controle"), QString::number(rv.controle))
                .set(QStringLiteral("Codigonota"), row.value(QStringLiteral("CodigoNota")))
                .set(QStringLiteral("CodigoCliente"), row.value(QStringLiteral("CodigoCliente")))
                .set(QStringLiteral("NomeCliente"), row.value(QStringLiteral("Nome")))
                .set(QStringLiteral("Usuario"), ctx.user)
                .set(QStringLiteral("Turno"), QString::number(ctx.shift))
                .set(QStringLiteral("DataOperacao"), ctx.today)
                .set(QStringLiteral("Dataalteracao"), ctx.today)
                .set(QStringLiteral("Horaalteracao"), ctx.timeText)
                .set(QStringLiteral("Totalnota"), res.amount);
            // logContador holds what insertRow returns for this last row of the unit.
            res.logContador = cr::insertRow(c, QStringLiteral("log"), log);
        },
        unit);
    return res;
}

}  // namespace settlement
