#include "reports/computations.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <optional>

#include "core/routines.h"
#include "data/rowwriter.h"
#include "data/unitofwork.h"

namespace reports {

namespace {

using cr::Connection;
using cr::Params;
using cr::ResultSet;

Params period(const QDate &from, const QDate &to) {
    Params p;
    p.set(QStringLiteral("DataI"), from);
    p.set(QStringLiteral("DataF"), to);
    return p;
}

// The installments a fiscal setting keeps, as a condition on receber; no
// value for a setting other than F, N or A. `withPago` adds the listings'
// test that leaves refinanced rows out.
std::optional<QString> fiscalCondition(const QString &setting, bool withPago) {
    const QString pago =
        withPago ? QStringLiteral(" AND ((Pago <> 'F') OR (Pago IS NULL))") : QString();
    if (setting == u"F") return QStringLiteral(" AND (Nfce IS NOT NULL)") + pago;
    if (setting == u"N") return QStringLiteral(" AND (Nfce IS NULL)") + pago;
    if (setting == u"A") return pago;
    return std::nullopt;
}

// One run: one unit on fresh private scratch tables, the report's rows read
// inside the same unit. A lost connection re-runs it all from the start.
template <typename T>
T runComputation(Connection &conn, const QStringList &scratch, bool readCommitted,
                 const std::function<T()> &body) {
    T result;
    cr::UnitOptions o;
    o.readCommitted = readCommitted;
    // Only session-local rows are written: once the rows are read, a lost
    // COMMIT loses nothing anybody needs.
    o.committed = [](Connection &) { return true; };
    cr::runUnit(
        conn,
        [&] {
            // A fresh, empty copy (a settlement earlier in this session may
            // have left one with rows).
            for (const QString &t : scratch) {
                cr::dropPrivateCopy(conn, t);
                cr::usePrivateCopy(conn, t);
            }
            result = body();
            // The rows were read: the private copies go at once.
            for (const QString &t : scratch) cr::dropPrivateCopy(conn, t);
        },
        o);
    return result;
}

// The receivables kept by the summary. NfCancelada <> 'S' is the shared
// condition of the listings (a null never passes it; the column defaults to
// 'N').
const QString kSummaryFill[] = {
    QStringLiteral(
        "INSERT INTO resumo (nota, datai, dataf, historico, condicao, valor, tabela, posicao, "
        "codigo) SELECT LEFT(CodigoNota, 10), DataVenc, DataVenc, LEFT(Nome, 50), "
        "LEFT(Condicao, 30), Valor, 'CONTAS A RECEBER A VENCER NO PERIODO', 'O', 1 FROM receber "
        "WHERE (DataVenc >= :DataI) AND (DataVenc <= :DataF) AND (DataQuitacao IS NULL) AND "
        "(NfCancelada <> 'S') AND ((Pago <> 'F') OR (Pago IS NULL))"),
    QStringLiteral(
        "INSERT INTO resumo (nota, datai, dataf, historico, condicao, valor, tabela, posicao, "
        "codigo) SELECT LEFT(CodigoNota, 10), DataQuitacao, DataQuitacao, LEFT(Nome, 50), "
        "LEFT(Condicao, 30), TotalPg, 'CONTAS A RECEBER FOI QUITADO NO PERIODO', 'E', 2 FROM "
        "receber WHERE (DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) AND "
        "(DataQuitacao IS NOT NULL) AND (NfCancelada <> 'S')"),
    QStringLiteral(
        "INSERT INTO resumo (nota, datai, dataf, historico, debito, tabela, posicao, codigo) "
        "SELECT LEFT(NOTA, 10), Datavenc, Datavenc, LEFT(Nome, 50), VALOR, "
        "'CONTAS A PAGAR A VENCER NO PERIODO', 'S', 3 FROM pagar WHERE (Datavenc >= :DataI) AND "
        "(Datavenc <= :DataF) AND (DataQuitacao IS NULL)"),
    QStringLiteral(
        "INSERT INTO resumo (nota, datai, dataf, historico, debito, tabela, posicao, codigo) "
        "SELECT LEFT(NOTA, 10), DataQuitacao, DataQuitacao, LEFT(Nome, 50), VALOR, "
        "'CONTAS A PAGAR FOI QUITADO NO PERIODO', 'S', 4 FROM pagar WHERE (DataQuitacao >= "
        ":DataI) AND (DataQuitacao <= :DataF) AND (DataQuitacao IS NOT NULL)"),
    // A cash row is money received when its Tipo is exactly "CREDITO", or
    // when it is an entry of a kind this program writes for a settlement;
    // anything else (a lower-case "credito", a reversal's "S") is a debit.
    QStringLiteral(
        "INSERT INTO resumo (nota, datai, dataf, historico, valor, debito, tabela) "
        "SELECT LEFT(CodigoNota, 10), Data, Data, LEFT(Descricao, 50), "
        "IF(cr.credit, Credito, NULL), IF(cr.credit, NULL, Debito), "
        "IF(cr.credit, 'CAIXA CREDITO DO DIA', 'CAIXA DEBITO DO DIA') FROM (SELECT *, "
        "COALESCE(CONVERT(Tipo USING utf8mb4) COLLATE utf8mb4_bin = 'CREDITO' OR "
        "(es = 'E' AND CONVERT(Tipo USING utf8mb4) COLLATE utf8mb4_bin IN ('PIX', 'DINHEIRO', "
        "'CARTÃO CRE', 'CARTÃO DEB', 'CHEQUE')), 0) AS credit FROM caixa WHERE (Data >= :DataI) "
        "AND (Data <= :DataF)) AS cr"),
};

const QString kMonthNames[] = {
    QStringLiteral("JANEIRO"), QStringLiteral("FEVEREIRO"), QStringLiteral("MARÇO"),
    QStringLiteral("ABRIL"),   QStringLiteral("MAIO"),      QStringLiteral("JUNHO"),
    QStringLiteral("JULHO"),   QStringLiteral("AGOSTO"),    QStringLiteral("SETEMBRO"),
    QStringLiteral("OUTUBRO"), QStringLiteral("NOVEMBRO"),  QStringLiteral("DEZEMBRO")};

QString monthNamesList() {
    QStringList names;
    for (const QString &m : kMonthNames) names << QLatin1Char('\'') + m + QLatin1Char('\'');
    return names.join(QStringLiteral(", "));
}

// "No electronic receipt": none, or one numbered '' or 0. Compared as text:
// Nfce = '' on a number column is a truncation that a strict server refuses
// inside INSERT ... SELECT.
#define CR_NO_RECEIPT "((Nfce IS NULL) OR (CAST(Nfce AS CHAR) IN ('', '0')))"

// Payments of the annual movement and the chart: every application, no
// entry row, no cancelled sale, no electronic receipt.
const QString kPaidNoReceipt = QStringLiteral(
    "(DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) AND (DataQuitacao IS NOT NULL) AND "
    "(codigoparcela <> -1) AND (NfCancelada <> 'S') AND " CR_NO_RECEIPT);

QString branchColumns() {
    // The branch the run is made for: the first row of the branch table, as
    // the program's shared branch dataset stands after opening.
    return QStringLiteral(
        "(SELECT Codigofilial FROM filial LIMIT 1), (SELECT LEFT(Nomefilial, 50) FROM filial "
        "LIMIT 1)");
}

}  // namespace

ResultSet computeSummary(Connection &conn, const QDate &from, const QDate &to) {
    return runComputation<ResultSet>(conn, {QStringLiteral("resumo")}, true, [&] {
        const Params p = period(from, to);
        for (const QString &sql : kSummaryFill) conn.execute(sql, p);
        return conn.select(
            QStringLiteral(
                "SELECT tabela AS Tabela, ROUND(SUM(debito), 2) AS Debitos, ROUND(SUM(valor), 2) "
                "AS Creditos FROM resumo WHERE (datai >= :DataI) AND (dataf <= :DataF) GROUP BY "
                "tabela ORDER BY tabela"),
            p);
    });
}

ResultSet computeSynthetic(Connection &conn, const QDate &from, const QDate &to,
                           const QString &fiscalSetting) {
    const auto fiscal = fiscalCondition(fiscalSetting, false);
    if (!fiscal) return {};
    return runComputation<ResultSet>(conn, {QStringLiteral("resumo")}, true, [&] {
        const Params p = period(from, to);
        conn.execute(
            QStringLiteral(
                "INSERT INTO resumo (CodigoNota, Data, descricao, Credito, tabela, Codigocliente, "
                "codigoFilial, filial) SELECT LEFT(CodigoNota, 10), DataQuitacao, LEFT(Nome, 50), "
                "TotalPg, 'RECEBIMENTO NO PERIODO', CodigoCliente, %1 FROM receber WHERE "
                "(DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) AND (TotalPg <> 0) AND "
                "(codigoparcela <> -1) AND (NfCancelada <> 'S') AND (Aplicacao = 'CREDIARIO')%2")
                .arg(branchColumns(), *fiscal),
            p);
        // Namesakes share one line, under the code of one of them.
        return conn.select(
            QStringLiteral("SELECT MIN(Codigocliente) AS Codigocliente, descricao, "
                           "ROUND(SUM(Credito), 2) AS total FROM resumo WHERE (Data >= :DataI) "
                           "AND (Data <= :DataF) GROUP BY descricao ORDER BY descricao"),
            p);
    });
}

bool spansMoreThanTwelveMonths(const QDate &from, const QDate &to) {
    if (!from.isValid() || !to.isValid() || to < from) return false;
    return (to.year() * 12 + to.month()) - (from.year() * 12 + from.month()) >= 12;
}

AnnualMovement computeAnnual(Connection &conn, const QDate &from, const QDate &to,
                             const QString &fiscalSetting) {
    // Any other setting keeps no row: the lists print empty.
    const QString fiscal = fiscalCondition(fiscalSetting, false).value_or(QStringLiteral(" AND 0"));
    return runComputation<AnnualMovement>(
        conn, {QStringLiteral("resumo"), QStringLiteral("resumoanual")}, true, [&] {
            const Params p = period(from, to);
            conn.execute(
                QStringLiteral(
                    "INSERT INTO resumo (CodigoNota, Data, descricao, Credito, tabela, "
                    "Codigocliente, codigoFilial, filial, mes, ano) SELECT LEFT(CodigoNota, 10), "
                    "DataQuitacao, LEFT(Nome, 50), TotalPg, 'RECEBIMENTO NO PERIODO', "
                    "CodigoCliente, %1, LPAD(MONTH(DataQuitacao), 2, '0'), YEAR(DataQuitacao) "
                    "FROM receber WHERE (DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) "
                    "AND (TotalPg <> 0) AND (codigoparcela <> -1) AND (NfCancelada <> 'S') AND "
                    CR_NO_RECEIPT "%2")
                    .arg(branchColumns(), fiscal),
                p);
            QStringList monthCols, monthSums, totals;
            for (int m = 1; m <= 12; ++m) {
                const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
                monthCols << QStringLiteral("`%1`").arg(mm);
                monthSums << QStringLiteral("IF(mes = '%1', SUM(Credito), NULL)").arg(mm);
                totals << QStringLiteral("ROUND(SUM(`%1`), 2) AS total%1").arg(mm);
            }
            conn.execute(QStringLiteral("INSERT INTO resumoanual (codigocliente, descricao, %1, "
                                        "mes) SELECT MIN(Codigocliente), descricao, %2, mes FROM "
                                        "resumo GROUP BY descricao, mes")
                             .arg(monthCols.join(QStringLiteral(", ")),
                                  monthSums.join(QStringLiteral(", "))));
            AnnualMovement r;
            // Each line its own year and month; namesakes stay apart.
            r.byMonth = conn.select(QStringLiteral(
                "SELECT Codigocliente, MIN(descricao) AS descricao, mes, ano, "
                "ROUND(SUM(Credito), 2) AS total FROM resumo GROUP BY Codigocliente, ano, mes "
                "ORDER BY descricao, Codigocliente, ano, mes"));
            QStringList zeroed;
            for (const QString &c : monthCols) zeroed << QStringLiteral("COALESCE(SUM(%1), 0)").arg(c);
            r.columns = conn.select(
                QStringLiteral("SELECT MIN(codigocliente) AS Codigocliente, descricao, %1, "
                               "ROUND(%2, 2) AS totalgeral FROM resumoanual GROUP BY descricao "
                               "ORDER BY descricao")
                    .arg(totals.join(QStringLiteral(", ")), zeroed.join(QStringLiteral(" + "))));
            return r;
        });
}

ResultSet computePaidByMonth(Connection &conn, const QDate &from, const QDate &to) {
    return runComputation<ResultSet>(conn, {QStringLiteral("pagarmes")}, true, [&] {
        const Params p = period(from, to);
        // The copy has no AUTO_INCREMENT: ids are the months' order.
        conn.execute(
            QStringLiteral(
                "INSERT INTO pagarmes (id, mes01, descricao) SELECT ROW_NUMBER() OVER (ORDER BY "
                "y, m), s, CONCAT(ELT(m, %1), '/', y) FROM (SELECT YEAR(DataQuitacao) AS y, "
                "MONTH(DataQuitacao) AS m, ROUND(SUM(TotalPg), 2) AS s FROM receber WHERE %2 "
                "GROUP BY YEAR(DataQuitacao), MONTH(DataQuitacao)) AS g WHERE s <> 0")
                .arg(monthNamesList(), kPaidNoReceipt),
            p);
        return conn.select(
            QStringLiteral("SELECT id, mes01, descricao FROM pagarmes ORDER BY id"));
    });
}

bool releasePasswordMatches(const QString &typed, const QString &setting) {
    return !setting.isEmpty() && typed.toUpper() == setting.toUpper();
}

namespace {

// The figures of one installment of the interest report; false when its
// rounded paid amount or value is zero (nothing to compare, no division).
struct InterestRow {
    double paid = 0, base = 0, valorJuros = 0, juros = 0, comJuros = 0, diferenca = 0,
           difOrig = 0;
    std::optional<qint64> mdias;
};

bool interestOf(double totalPg, double valor, const QDate &venc, const QDate &quit,
                const cr::LateCharges &charges, InterestRow &r) {
    r.paid = RoundDecimals(2, totalPg);
    r.base = RoundDecimals(2, valor);
    if (r.paid == 0 || r.base == 0) return false;
    const qint64 days = (venc.isValid() && quit.isValid()) ? venc.daysTo(quit) : 0;
    // Within the grace period nothing is charged; past it, the interest from
    // the due date and the fee.
    const bool pastGrace = days > charges.carencia;
    const qint64 charged = days > 0 && !pastGrace ? 0 : days;
    const double fee = days > 0 && pastGrace ? RoundDecimals(2, charges.multa / 100 * r.base) : 0;
    const double due = RoundDecimals(2, charged * charges.jurosDia / 100 * r.base) + fee;
    r.valorJuros = RoundDecimals(2, r.paid - r.base);
    r.juros = RoundDecimals(2, r.valorJuros / r.paid * 100);
    r.mdias = days > 0 ? std::optional<qint64>(days) : std::nullopt;
    r.comJuros = days > 0 ? RoundDecimals(2, r.base + due) : 0;
    r.diferenca = RoundDecimals(2, r.paid - r.base);
    r.difOrig = RoundDecimals(2, RoundDecimals(2, due + r.base) - r.paid);
    return true;
}

constexpr int kInterestChunk = 2000;

// A column of a result as a literal of the same statement's text: the
// server's own bytes (the session's character set), quotes doubled.
void appendRawLiteral(QByteArray &out, const cr::Row &row, int col) {
    if (row.isNull(col)) {
        out += "NULL";
        return;
    }
    const QByteArrayView raw = row.raw(col);
    out += '\'';
    if (raw.contains('\''))
        out += raw.toByteArray().replace('\'', "''");
    else
        out += raw;
    out += '\'';
}

}  // namespace

ResultSet computeInterest(Connection &conn, const QDate &from, const QDate &to,
                          const QString &fiscalSetting, const cr::LateCharges &charges) {
    const auto fiscal = fiscalCondition(fiscalSetting, false);
    if (!fiscal) return {};
    // The rounding is the program's own, so the rows are computed here and
    // written back in batches; the source is read in chunks (memory stays
    // flat) from one consistent snapshot (repeatable read, no locks taken).
    return runComputation<ResultSet>(conn, {QStringLiteral("recebertemp")}, false, [&] {
        const QString select = QStringLiteral(
            "SELECT Controle, CodigoNota, Nome, DataEmissao, DataVenc, DataQuitacao, "
            "LEFT(Aplicacao, 25) AS Aplicacao, CAST(nfce AS CHAR(10)) AS nfce, TotalPg, Valor "
            "FROM receber WHERE (DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) AND "
            "(Nome <> 'VENDA A VISTA') AND (Aplicacao = 'CREDIARIO') AND (Codigoparcela <> -1) "
            "AND (NfCancelada <> 'S')%1 AND ((DataQuitacao > :LastD) OR (DataQuitacao = :LastD "
            "AND Controle > :LastC)) ORDER BY DataQuitacao, Controle LIMIT %2")
                                   .arg(*fiscal)
                                   .arg(kInterestChunk);
        Params p = period(from, to);
        p.set(QStringLiteral("LastD"), from.addDays(-1));
        p.set(QStringLiteral("LastC"), 0);
        for (;;) {
            const ResultSet chunk = conn.select(select, p);
            if (chunk.rows.isEmpty()) break;
            QByteArray insert =
                "INSERT INTO recebertemp (CodigoNota, Nome, DataEmissao, DataVenc, DataQuitacao, "
                "Aplicacao, nfce, TotalPg, Valor, valorjuros, juros, Mdias, valorcomjuros, "
                "Diferenca, DifJurosorig) VALUES ";
            insert.reserve(insert.size() + chunk.rows.size() * 256);
            int written = 0;
            // Columns in the order the select names them.
            enum { kControle, kNota, kNome, kEmissao, kVenc, kQuit, kAplicacao, kNfce, kPaid, kValor };
            for (const cr::Row &row : chunk.rows) {
                const auto at = [&](int k) { return row.value(k, chunk.columns[k]); };
                const QVariant venc = at(kVenc), quit = at(kQuit);
                InterestRow r;
                if (!interestOf(at(kPaid).toDouble(), at(kValor).toDouble(), venc.toDate(),
                                quit.toDate(), charges, r))
                    continue;
                if (written++) insert += ',';
                insert += '(';
                // Texts and dates go back as the server sent them.
                for (const int k : {kNota, kNome, kEmissao, kVenc, kQuit, kAplicacao, kNfce}) {
                    appendRawLiteral(insert, row, k);
                    insert += ',';
                }
                const QVariant values[] = {r.paid,
                                           r.base,
                                           r.valorJuros,
                                           r.juros,
                                           r.mdias ? QVariant(*r.mdias) : QVariant(),
                                           r.comJuros,
                                           r.diferenca,
                                           r.difOrig};
                bool first = true;
                for (const QVariant &v : values) {
                    if (!first) insert += ',';
                    first = false;
                    Connection::appendLiteral(insert, v);
                }
                insert += ')';
            }
            if (written) conn.executeText(insert, QStringLiteral("INSERT INTO recebertemp"));
            const cr::Record last(chunk, int(chunk.rows.size()) - 1);
            p.set(QStringLiteral("LastD"), last.value(QStringLiteral("DataQuitacao")).toDate());
            p.set(QStringLiteral("LastC"), last.value(QStringLiteral("Controle")).toLongLong());
            if (chunk.rows.size() < kInterestChunk) break;
        }
        return conn.select(QStringLiteral(
            "SELECT * FROM recebertemp ORDER BY DataQuitacao, CondicaoVenda, Nome, CodigoNota"));
    });
}

QString paymentKindGroup(const QString &tipo) {
    // Accents off, upper case, words only, small linking words dropped.
    QString plain;
    for (const QChar ch : tipo.normalized(QString::NormalizationForm_D))
        if (ch.category() != QChar::Mark_NonSpacing) plain += ch;
    plain = plain.toUpper();
    static const QRegularExpression nonWord(QStringLiteral("[^A-Z0-9]+"));
    QStringList words = plain.split(nonWord, Qt::SkipEmptyParts);
    static const QStringList linking{QStringLiteral("DE"), QStringLiteral("DO"),
                                     QStringLiteral("DA"), QStringLiteral("DOS"),
                                     QStringLiteral("DAS"), QStringLiteral("E")};
    words.removeIf([](const QString &w) { return linking.contains(w); });
    const QString group = words.join(QLatin1Char(' '));
    if (group.isEmpty()) return QStringLiteral("Não informado");
    if (group == u"DPC") return QStringLiteral("DINHEIRO");
    return group;
}

ResultSet computeByPaymentKind(Connection &conn, const QDate &from, const QDate &to,
                               const QString &fiscalSetting) {
    const auto fiscal = fiscalCondition(fiscalSetting, true);
    if (!fiscal) return {};
    const QString where =
        QStringLiteral(
            "WHERE (DataQuitacao >= :DataI) AND (DataQuitacao <= :DataF) AND (DataQuitacao IS "
            "NOT NULL) AND (Codigoparcela <> -1) AND (NfCancelada <> 'S')%1")
            .arg(*fiscal);
    const QString kind = QStringLiteral("CONVERT(TipoRecebimento USING utf8mb4) COLLATE utf8mb4_bin");
    return runComputation<ResultSet>(conn, {}, false, [&] {
        const Params p = period(from, to);
        // Few distinct kinds: grouped here, sorted and cut by the server.
        const ResultSet kinds = conn.select(
            QStringLiteral("SELECT DISTINCT %1 AS kind FROM receber %2").arg(kind, where), p);
        QByteArray cases = "(CASE";
        bool anyKind = false;
        for (int i = 0; i < kinds.rows.size(); ++i) {
            const QVariant raw = cr::Record(kinds, i).value(QStringLiteral("kind"));
            if (raw.isNull()) continue;
            anyKind = true;
            cases += " WHEN " + kind.toUtf8() + " = ";
            Connection::appendLiteral(cases, raw.toString());
            cases += " THEN ";
            Connection::appendLiteral(cases, paymentKindGroup(raw.toString()));
        }
        cases += " ELSE ";
        Connection::appendLiteral(cases, paymentKindGroup(QString()));
        cases += " END)";
        // With no kind recorded at all, the ELSE alone is the group.
        if (!anyKind) {
            cases.clear();
            Connection::appendLiteral(cases, paymentKindGroup(QString()));
        }
        return conn.select(
            QStringLiteral("SELECT %1 AS Grupo, CodigoCliente, Nome, CodigoNota, Controles, "
                           "DataQuitacao, TipoRecebimento, TotalPg FROM receber %2 ORDER BY "
                           "Grupo, DataQuitacao, Nome, Controle")
                .arg(QString::fromUtf8(cases), where),
            p);
    });
}

ResultSet computeAging(Connection &conn, const QDate &asOf, const QString &fiscalSetting) {
    const auto fiscal = fiscalCondition(fiscalSetting, true);
    if (!fiscal) return {};
    return runComputation<ResultSet>(conn, {}, false, [&] {
        Params p;
        p.set(QStringLiteral("D"), asOf);
        const auto bucket = [](const QString &cond, const QString &name) {
            return QStringLiteral("ROUND(SUM(IF(%1, Valor, 0)), 2) AS %2").arg(cond, name);
        };
        const QString days = QStringLiteral("DATEDIFF(:D, DataVenc)");
        // Grouping along the client index reads the whole table row by row
        // in index order: several times slower than a scan and a sort. The
        // hint names the index, so it is given only where the index exists.
        const bool clientIndex =
            !conn.select(QStringLiteral(
                             "SELECT 1 FROM information_schema.statistics WHERE table_schema = "
                             "DATABASE() AND table_name = 'receber' AND index_name = "
                             "'ix_receber_codigocliente' LIMIT 1"))
                 .rows.isEmpty();
        const QString from =
            clientIndex
                ? QStringLiteral("receber IGNORE INDEX FOR GROUP BY (ix_receber_codigocliente)")
                : QStringLiteral("receber");
        return conn.select(
            QStringLiteral(
                "SELECT CodigoCliente, MIN(Nome) AS Nome, %1, %2, %3, %4, %5, "
                "ROUND(SUM(Valor), 2) AS Total FROM %7 WHERE ((DataQuitacao IS NULL) OR "
                "(DataQuitacao > :D)) AND (DataVenc IS NOT NULL) AND ((DataEmissao IS NULL) OR "
                "(DataEmissao <= :D)) AND (Codigoparcela <> -1) AND (NfCancelada <> 'S')%6 "
                "GROUP BY CodigoCliente ORDER BY Nome, CodigoCliente")
                .arg(bucket(days + QStringLiteral(" <= 0"), QStringLiteral("AVencer")),
                     bucket(days + QStringLiteral(" BETWEEN 1 AND 30"), QStringLiteral("Dias30")),
                     bucket(days + QStringLiteral(" BETWEEN 31 AND 60"), QStringLiteral("Dias60")),
                     bucket(days + QStringLiteral(" BETWEEN 61 AND 90"), QStringLiteral("Dias90")),
                     bucket(days + QStringLiteral(" > 90"), QStringLiteral("Mais90")), *fiscal,
                     from),
            p);
    });
}

}  // namespace reports
