/*
 * Computes what an open installment owes on a date, attaches those figures to datasets as
 * calculated fields, and builds the statements that list installments for three windows. dueOf
 * holds the only arithmetic; the RecordView, batch and main-list variants feed it different
 * inputs, and the add*Fields functions wrap them in per-row callbacks. The text searches join a
 * fixed statement text with a condition from cr::exactCodeCondition or cr::likeCondition through
 * BoundSql::in, so typed text never enters the fixed texts. The date searches return texts whose
 * :dti and :dtf the caller binds.
 */
#include "receivables/installments.h"

#include "core/settings.h"
#include "data/dataset.h"

namespace receivables {

using cr::BoundSql;
using cr::ColType;
using cr::Connection;
using cr::RecordView;

Due dueOf(double valor, double desconto, const QDate &dataVenc, const QDate &on,
          double jurosDia) {
    Due d;
    // Interest counts from the day after the due date: a row read on its due date gives 0 days,
    // and so does an invalid date. Example: Valor 100 at 0.33 percent a day, due on the 10th and
    // read on the 13th, gives dias 3, jurosd 3 * 0.33 / 100 * 100 = 0.99 and valorjuros 100.99;
    // with Desconto 5, mtotalPg is 95.99.
    if (dataVenc.isValid() && on > dataVenc) d.dias = int(dataVenc.daysTo(on));
    d.jurosd = ((d.dias * jurosDia) / 100) * valor;
    d.valorjuros = valor + d.jurosd;
    // Without interest the amount due is just Valor less Desconto, and a discount above the value
    // makes it negative.
    d.mtotalPg = d.valorjuros - desconto;
    return d;
}

Due dueOf(const RecordView &r, const QDate &on, double jurosDia) {
    return dueOf(r.asFloat(QStringLiteral("Valor")), r.asFloat(QStringLiteral("Desconto")),
                 r.asDate(QStringLiteral("DataVenc")), on, jurosDia);
}

Due batchDueOf(double valor, const QDate &dataVenc, const QDate &on, double jurosDia) {
    return dueOf(valor, 0, dataVenc, on, jurosDia);
}

std::optional<MainListDue> mainListDueOf(const RecordView &r, const QDate &on, double jurosDia) {
    // A settled row, or one without a due date, gives nothing, so the main list shows blanks there
    // instead of zeros.
    if (!r.isNull(QStringLiteral("DataQuitacao")) || !r.asDate(QStringLiteral("DataVenc")).isValid())
        return std::nullopt;
    MainListDue m;
    m.due = dueOf(r, on, jurosDia);
    // With the figures above, jurosDesconto is 0.99 - 5 = -4.01; unlike mtotalPg, it leaves Valor
    // out.
    m.jurosDesconto = m.due.jurosd - r.asFloat(QStringLiteral("Desconto"));
    return m;
}

void addDueFields(cr::Dataset &ds, std::function<QDate()> on) {
    // on() and the daily rate from settings are read on every evaluation, so a new date or rate
    // shows at the next recalculation without adding the fields again.
    auto due = [on](const RecordView &r) { return dueOf(r, on(), cr::settings().jurosDia); };
    ds.addCalculatedField(QStringLiteral("dias"), ColType::Int, [due](const RecordView &r) {
        const int d = due(r).dias;
        // Blank rather than 0 when not late. The field is typed Int here but Double in the main
        // list.
        return d > 0 ? QVariant(d) : QVariant();
    });
    ds.addCalculatedField(QStringLiteral("jurosd"), ColType::Double,
                          [due](const RecordView &r) { return QVariant(due(r).jurosd); });
    ds.addCalculatedField(QStringLiteral("valorjuros"), ColType::Double,
                          [due](const RecordView &r) { return QVariant(due(r).valorjuros); });
    // Here jurosdesconto and MtotalPg carry the same amount due; in the main list, jurosdesconto
    // is the interest less the discount.
    ds.addCalculatedField(QStringLiteral("jurosdesconto"), ColType::Double,
                          [due](const RecordView &r) { return QVariant(due(r).mtotalPg); });
    ds.addCalculatedField(QStringLiteral("MtotalPg"), ColType::Double,
                          [due](const RecordView &r) { return QVariant(due(r).mtotalPg); });
}

void addMainListDueFields(cr::Dataset &ds, std::function<QDate()> on) {
    auto due = [on](const RecordView &r) { return mainListDueOf(r, on(), cr::settings().jurosDia); };
    // field is used only within this call, so its reference to ds stays valid.
    auto field = [&](const char *name, std::function<double(const MainListDue &)> pick) {
        ds.addCalculatedField(QString::fromLatin1(name), ColType::Double,
                              [due, pick](const RecordView &r) {
                                  const auto m = due(r);
                                  return m ? QVariant(pick(*m)) : QVariant();
                              });
    };
    // dias is built apart from field: besides a settled row, it is also blank when not late.
    ds.addCalculatedField(QStringLiteral("dias"), ColType::Double, [due](const RecordView &r) {
        const auto m = due(r);
        return m && m->due.dias > 0 ? QVariant(double(m->due.dias)) : QVariant();
    });
    field("JurosD", [](const MainListDue &m) { return m.due.jurosd; });
    field("valorjuros", [](const MainListDue &m) { return m.due.valorjuros; });
    field("jurosdesconto", [](const MainListDue &m) { return m.jurosDesconto; });
    field("ValorDesconto", [](const MainListDue &m) { return m.due.mtotalPg; });
}

// ---- searches

namespace {
// Statement texts with %1 for the bound condition; never typed text.
const char *const kMainCodigo =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\")  and ((Pago <> \"F\") or "
    "(Pago is null)) and %1 ORDER BY CODIGOCLIENTE";
const char *const kMainNome =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or "
    "(Pago is null)) and %1 ORDER BY Nome";
const char *const kMainNota =
    "SELECT * FROM RECEBER WHERE (NfCancelada <> \"S\" )  and ((Pago <> \"F\") "
    "or (Pago is null)) and %1 ORDER BY Codigonota,Datavenc";
const char *const kMainLetra =
    "SELECT * FROM Receber WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or "
    "(Pago is null)) and %1 ORDER BY NOME";

const char *const kSettlementCodigo =
    "select * from receber where (nfCancelada <>\"S\") and ((pago <> \"F\") or (pago is null)) "
    "and %1 order by codigocliente";
const char *const kSettlementNome =
    "SELECT * FROM receber WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or (Pago is null)) "
    "and %1 ORDER BY NOME";
const char *const kSettlementNota =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or (Pago is null)) "
    "and %1 ORDER BY CODIGONOTA";
const char *const kSettlementLetra =
    "SELECT * FROM Receber WHERE (NfCancelada <>\"S\") and ((Pago <> \"F\") or (Pago is null)) "
    "and (dataquitacao is null) and %1 ORDER BY NOME";
// The date texts carry :dti and :dtf for the caller to bind and have no %1.
const char *const kSettlementEmissao =
    "SELECT * from Receber \n"
    "where (NfCancelada <>\"S\") and ((Pago <> \"F\") or (Pago is null)) and dataEmissao >= :dti "
    "and dataEmissao <= :dtf\n"
    "ORDER BY dataEmissao";
const char *const kSettlementVencimento =
    "SELECT * from Receber \n"
    "where (NfCancelada <>\"S\") and ((Pago <> \"F\") or (Pago is null)) and dataVenc >= :dti "
    "and dataVenc <= :dtf\n"
    "ORDER BY dataVenc";

// The prefix ends with "and " so that each suffix below completes the WHERE clause: rows without
// nfce, not settled, with pago null, empty or "N".
const char *const kRefinancingPrefix =
    "select * from receber where ((nfce is null) or (nfce=\"\")) and (dataquitacao is null) and "
    "((pago is null) or (pago = \"\") or (pago =\"N\")) and ";
const char *const kRefinancingNota = "codigonota = :nota order by codigonota,datavenc";
const char *const kRefinancingCodigo = "%1 order by codigocliente,codigonota,datavenc";
const char *const kRefinancingNome = "%1 order by nome,codigonota,datavenc";

// The statement texts are plain ASCII, so Latin-1 decoding keeps them as written.
QString text(const char *s) { return QString::fromLatin1(s); }

BoundSql clientCode(Connection &conn, const QString &table, const QString &column,
                    const QString &typed) {
    return cr::exactCodeCondition(conn, table, column, typed);
}
}  // namespace

BoundSql mainListSearch(Connection &conn, TextSearch kind, const QString &typed) {
    switch (kind) {
        case TextSearch::Codigo:
            // Codigo goes through exactCodeCondition with its table and column; the other kinds go
            // through likeCondition, each naming its bound parameter.
            return clientCode(conn, QStringLiteral("RECEBER"), QStringLiteral("CODIGOCLIENTE"), typed).in(text(kMainCodigo));
        case TextSearch::Nome:
            return cr::likeCondition(QStringLiteral("Nome"), typed, true, QStringLiteral("nome"))
                .in(text(kMainNome));
        case TextSearch::Nota:
            return cr::likeCondition(QStringLiteral("codigonota"), typed, true,
                                     QStringLiteral("nota"))
                .in(text(kMainNota));
        // Letra builds the same condition on the name as Nome and differs only in the statement
        // text.
        case TextSearch::Letra:
            return cr::likeCondition(QStringLiteral("NOME"), typed, true, QStringLiteral("nome"))
                .in(text(kMainLetra));
    }
    // Reached only for a value outside the enum.
    return {};
}

QString mainListDateSearch(DateSearch kind) {
    QString cond, order;
    switch (kind) {
        case DateSearch::Emissao:
            cond = QStringLiteral(
                "where (NfCancelada <>\"S\")  and ((Pago <> \"F\") or (Pago is null)) and "
                "(dataEmissao >=:dti and dataEmissao <=:dtf)");
            order = QStringLiteral("ORDER BY dataEmissao,Nome");
            break;
        case DateSearch::Vencimento:
            // Only Vencimento leaves settled rows out, through isnull(dataquitacao). Emissao and
            // Quitacao list them too and break ties by Nome.
            cond = QStringLiteral(
                "where (NfCancelada <>\"S\")  and ((Pago <> \"F\") or (Pago is null)) and "
                "(dataVenc "
                ">= :dti and dataVenc <= :dtf and isnull(dataquitacao))");
            order = QStringLiteral("ORDER BY dataVenc");
            break;
        case DateSearch::Quitacao:
            cond = QStringLiteral(
                "where (NfCancelada <>\"S\")  and ((Pago <> \"F\") or (Pago is null)) and "
                "(dataQuitacao >= :dti and dataQuitacao <= :dtf)");
            order = QStringLiteral("ORDER BY dataQuitacao,Nome");
            break;
    }
    return QStringLiteral("SELECT * from Receber \n") + cond + u'\n' + order;
}

BoundSql settlementSearch(Connection &conn, TextSearch kind, const QString &typed) {
    switch (kind) {
        case TextSearch::Codigo:
            return clientCode(conn, QStringLiteral("receber"), QStringLiteral("codigocliente"), typed)
                .in(text(kSettlementCodigo));
        case TextSearch::Nome:
            return cr::likeCondition(QStringLiteral("NOME"), typed, true, QStringLiteral("nome"))
                .in(text(kSettlementNome));
        case TextSearch::Nota:
            return cr::likeCondition(QStringLiteral("CODIGONOTA"), typed, false,
                                     QStringLiteral("nota"))
                .in(text(kSettlementNota));
        case TextSearch::Letra:
            return cr::likeCondition(QStringLiteral("NOME"), typed, true, QStringLiteral("nome"))
                .in(text(kSettlementLetra));
    }
    return {};
}

QString settlementDateSearch(DateSearch kind) {
    // Any kind but Emissao, Quitacao included, gets the due-date text.
    return text(kind == DateSearch::Emissao ? kSettlementEmissao : kSettlementVencimento);
}

BoundSql refinancingSearch(Connection &conn, TextSearch kind, const QString &typed) {
    const QString prefix = text(kRefinancingPrefix);
    switch (kind) {
        // The note is bound to :nota as typed and compared with =, so only an exact note number
        // matches.
        case TextSearch::Nota: {
            BoundSql sql;
            sql.sql = prefix + text(kRefinancingNota);
            sql.params.set(QStringLiteral("nota"), typed);
            return sql;
        }
        case TextSearch::Codigo:
            return clientCode(conn, QStringLiteral("receber"), QStringLiteral("codigocliente"), typed)
                .in(prefix + text(kRefinancingCodigo));
        case TextSearch::Nome:
        // Nome and Letra give the same search here.
        case TextSearch::Letra:
            return cr::likeCondition(QStringLiteral("nome"), typed, true, QStringLiteral("nome"))
                .in(prefix + text(kRefinancingNome));
    }
    return {};
}

}  // namespace receivables
