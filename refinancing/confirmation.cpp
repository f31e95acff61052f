/*
 * Validates and writes the confirmation of a refinancing: the marked rows, held as claims by this
 * workstation, are replaced by a new plan of receber rows under the first mark's note. confirm
 * checks the request, builds the payment schedule with scheduleOf, then in one cr::runUnit locks
 * and re-checks the marks, reads the first mark's details with readSource, inserts an optional
 * down-payment row and one row per installment, records the down payment as a cash row and stamps
 * reffinan and datareffinan on the marks. The committed check counts the stamped marks to tell
 * whether the unit took effect.
 */
#include "refinancing/confirmation.h"

#include <QHash>
#include <cmath>

#include "core/routines.h"
#include "data/rowwriter.h"
#include "data/unitofwork.h"
#include "refinancing/claims.h"
#include "refinancing/sqlin.h"
#include "settlement/cashrow.h"

namespace refinancing {

using cr::Connection;
using cr::Params;
using cr::Record;
using cr::ResultSet;
using cr::Values;

namespace {


const QString kPlanSql = QStringLiteral("select * from parcela where codigoparcela=:Mcodigo");
const QString kSourceSql = QStringLiteral(
    "SELECT Controle, CodigoNota, CodigoCliente, Nome, Fechada, Valor, cpf, senha, ficha, "
    "CodigoFilial, CodigoFuncionario, NomeFuncionario FROM receber WHERE Controle = :controle");
const QString kSellerSql = QStringLiteral(
    "select codigofuncionario,nomefuncionario from funcionario where codigofuncionario = :codigo");
const QString kClientSql = QStringLiteral(
    "select contador,codigocliente,controle from cliente where codigocliente = :codigo");
const QString kBranchSql = QStringLiteral("select * from filial where codigofilial = :codigo");
// Locks the marks so the checks below still hold when the stamp runs.
const QString kMarksSql = QStringLiteral(
    "SELECT Controle, CodigoCliente, Pago, reffinan, DataQuitacao, NomeComputador FROM receber "
    "WHERE Controle IN (%1) FOR UPDATE");
// Only rows still held by this workstation get the stamp; once reffinan is set they no longer
// match heldByCondition, so giveBack leaves them alone.
const QString kStampSql = QStringLiteral(
    "UPDATE receber SET reffinan = :note, datareffinan = :date WHERE Controle IN (%1) AND %2");
// <=> is equality with nulls equal, so the count is right even for a null note or date.
const QString kReadBackSql = QStringLiteral(
    "SELECT COUNT(*) FROM receber WHERE Controle IN (%1) AND reffinan <=> :note AND "
    "datareffinan <=> :date");

// First column of the first row as an integer; 0 when the result has no rows.
qint64 scalar(const ResultSet &rs) {
    return rs.rows.isEmpty() ? 0 : rs.rows[0].value(0, rs.columns[0]).toLongLong();
}

// Columns every row of the new plan shares.
void common(Values &v, const Request &r, const Source &s, const QString &note) {
    v.set(QStringLiteral("Tipo"), QStringLiteral("2"))
        .set(QStringLiteral("DataEmissao"), r.date)
        .set(QStringLiteral("Total"), RD2(r.amount))
        .set(QStringLiteral("valororiginal"), s.valor)
        .set(QStringLiteral("CodigoCliente"), s.codigoCliente)
        .set(QStringLiteral("Nome"), s.nome)
        .set(QStringLiteral("Fechada"), s.fechada)
        .set(QStringLiteral("CodigoFuncionario"), s.codigoFuncionario)
        .set(QStringLiteral("NomeFuncionario"), s.nomeFuncionario)
        .set(QStringLiteral("ficha"), s.ficha)
        .set(QStringLiteral("cpf"), s.cpf)
        .set(QStringLiteral("senha"), s.senha)
        .set(QStringLiteral("CodigoFilial"), s.codigoFilial)
        .set(QStringLiteral("NomeFilial"), s.nomeFilial)
        .set(QStringLiteral("DescParcela"), r.plan.descricao)
        .set(QStringLiteral("CodigoParcela"), r.plan.codigo)
        .set(QStringLiteral("Aplicacao"), r.plan.aplicacao)
        .set(QStringLiteral("Opcaovenda"), r.plan.tipo)
        .set(QStringLiteral("Condicaovenda"), r.plan.tipo)
        .set(QStringLiteral("Percentual"), r.plan.percentual);
    // Card columns are written only for a plan that isCard accepts.
    if (r.plan.isCard())
        v.set(QStringLiteral("codigotipocartao"), r.cardTypeCode)
            .set(QStringLiteral("descricaotipocartao"), r.cardTypeName)
            .set(QStringLiteral("Ncartao"), r.cardNumber);
    v.set(QStringLiteral("Comissao"), 2)
        .set(QStringLiteral("NFCancelada"), QStringLiteral("N"))
        .set(QStringLiteral("reffinan"), note)
        .set(QStringLiteral("datareffinan"), r.date);
}

}  // namespace

// The trimmed aplicacao must equal one of the two card names, ignoring case.
bool Plan::isCard() const {
    const QString a = aplicacao.trimmed();
    return a.compare(QStringLiteral("CARTÃO CREDITO"), Qt::CaseInsensitive) == 0 ||
           a.compare(QStringLiteral("CARTÃO DEBITO"), Qt::CaseInsensitive) == 0;
}

// std::nullopt when no plan has that code; Entrada counts only when it is S.
std::optional<Plan> readPlan(Connection &c, int codigo) {
    Params p;
    p.set(QStringLiteral("Mcodigo"), codigo);
    const ResultSet rs = c.select(kPlanSql, p);
    if (rs.rows.isEmpty()) return std::nullopt;
    const Record r(rs, 0);
    Plan plan;
    plan.codigo = int(r.integer(QStringLiteral("CodigoParcela")));
    plan.descricao = r.text(QStringLiteral("Descparcela"));
    plan.quantidade = int(r.integer(QStringLiteral("Quantidade")));
    plan.entrada = r.text(QStringLiteral("Entrada")) == QLatin1String("S");
    plan.aplicacao = r.text(QStringLiteral("Aplicacao"));
    plan.especie = r.text(QStringLiteral("especie"));
    plan.tipo = r.text(QStringLiteral("tipo"));
    plan.percentual = r.number(QStringLiteral("percentual"));
    return plan;
}

// confirm accepts a method only on an exact, case-sensitive match with one of these.
QStringList paymentMethods() {
    return {QStringLiteral("DINHEIRO"), QStringLiteral("CARTAO DE DEBITO"),
            QStringLiteral("CARTAO DE CREDITO"), QStringLiteral("CHEQUE"), QStringLiteral("PIX")};
}

// With entrada the down payment comes off the top, and is the whole amount when quantidade is
// below 1. The rest splits into quantidade equal shares and the last takes what the others leave.
// Example: amount 300, down payment 100, quantidade 2: rest 200, installments 100 and 100.
// Quantidade 0 or less gives no installments.
Schedule scheduleOf(double amount, double downPayment, const Plan &plan) {
    Schedule s;
    const double a = RD2(amount);
    double rest = a;
    if (plan.entrada) {
        s.hasDownPayment = true;
        s.downPayment = plan.quantidade >= 1 ? RD2(downPayment) : a;
        rest = RD2(a - s.downPayment);
    }
    const int n = std::max(0, plan.quantidade);
    if (n == 0) return s;
    const double each = RD2(rest / n);
    for (int i = 1; i < n; ++i) s.installments.append(each);
    s.installments.append(RD2(rest - each * (n - 1)));
    return s;
}

QString noMarksMessage() { return QStringLiteral("Nenhuma parcela marcada !!!"); }
QString severalClientsMessage() { return QStringLiteral("Parcelas de clientes diferentes !!!"); }
QString noMethodMessage() { return QStringLiteral("Tipo de Financiamento está Vazia!!!"); }
QString marksLostMessage() {
    return QStringLiteral(
        "Parcela marcada foi alterada em outra estação. Nada foi gravado; confira as marcas.");
}

// Returns the first failing check as the message to show; empty means it passes. The amount must
// be finite, above zero, within the money limit and have at most two decimals (1e-9 tolerance),
// and the plan must give an entrada or at least one installment.
QString checkAmountAndPlan(double amount, const Plan &plan) {
    if (!std::isfinite(amount) || RD2(amount) <= 0)
        return QStringLiteral("Valor a Receber Com Juros deve ser maior que zero !!!");
    if (exceedsMoneyLimit(amount))
        return moneyLimitMessage(QStringLiteral("Valor a Receber Com Juros"));
    if (std::fabs(amount - RD2(amount)) > 1e-9)
        return QStringLiteral("Valor a Receber Com Juros aceita no máximo duas casas decimais.");
    if (plan.quantidade <= 0 && !plan.entrada)
        return QStringLiteral("Modalidade sem parcelas e sem entrada !!!");
    return {};
}

// Same order of checks for the down payment, which must also stay below the amount, both taken
// through RD2; empty means it passes.
QString checkDownPayment(double amount, double downPayment) {
    if (!std::isfinite(downPayment) || RD2(downPayment) <= 0)
        return QStringLiteral("Valor da Entrada deve ser maior que zero !!!");
    if (exceedsMoneyLimit(downPayment))
        return moneyLimitMessage(QStringLiteral("Valor da Entrada"));
    if (RD2(downPayment) >= RD2(amount))
        return QStringLiteral(
            "Valor da Entrada deve ser menor que o Valor a Receber Com Juros !!!");
    return {};
}

Source readSource(Connection &c, qint64 controle) {
    Source s;
    Params p;
    p.set(QStringLiteral("controle"), controle);
    const ResultSet rs = c.select(kSourceSql, p);
    // The row is gone: refused with marksLostMessage.
    if (rs.rows.isEmpty()) throw Refused(marksLostMessage(), kSourceSql);
    const Record r(rs, 0);
    s.controle = controle;
    s.codigoNota = r.text(QStringLiteral("CodigoNota")).trimmed();
    s.codigoCliente = r.value(QStringLiteral("CodigoCliente"));
    s.nome = r.value(QStringLiteral("Nome"));
    s.fechada = r.value(QStringLiteral("Fechada"));
    s.codigoFuncionario = r.value(QStringLiteral("CodigoFuncionario"));
    s.cpf = r.value(QStringLiteral("cpf"));
    s.senha = r.value(QStringLiteral("senha"));
    s.codigoFilial = r.value(QStringLiteral("CodigoFilial"));
    s.valor = r.number(QStringLiteral("Valor"));
    s.nomeFuncionario = r.text(QStringLiteral("NomeFuncionario"));
    s.ficha = r.text(QStringLiteral("ficha"));

    auto lookup = [&](const QString &sql, const QVariant &code) {
        Params q;
        q.set(QStringLiteral("codigo"), code);
        return c.select(sql, q);
    };
    // A blank seller name is looked up by code; sellerNotFound is set when no funcionario row
    // matches, and the name stays blank.
    if (s.nomeFuncionario.isEmpty()) {
        const ResultSet f = lookup(kSellerSql, s.codigoFuncionario);
        s.sellerNotFound = f.rows.isEmpty();
        if (!f.rows.isEmpty())
            s.nomeFuncionario = Record(f, 0).text(QStringLiteral("nomefuncionario"));
    }
    // A blank ficha is filled from the matching cliente row's controle column; clientNotFound is
    // set when none matches.
    if (s.ficha.isEmpty()) {
        const ResultSet f = lookup(kClientSql, s.codigoCliente);
        s.clientNotFound = f.rows.isEmpty();
        if (!f.rows.isEmpty()) s.ficha = Record(f, 0).text(QStringLiteral("controle"));
    }
    // The branch name is looked up every time and stays as default-constructed when no filial
    // matches.
    const ResultSet b = lookup(kBranchSql, s.codigoFilial);
    if (!b.rows.isEmpty()) s.nomeFilial = Record(b, 0).value(QStringLiteral("Nomefilial"));
    return s;
}

Result confirm(Connection &c, const Request &r, const settlement::Context &ctx) {
    // Every check that needs no database runs first, so a bad request is refused before any row is
    // locked or written.
    if (r.marks.isEmpty()) throw Refused(noMarksMessage());
    if (!r.date.isValid()) throw Refused(QStringLiteral("A Data está Vazia!!!"));
    if (!paymentMethods().contains(r.method)) throw Refused(noMethodMessage());
    QString problem = checkAmountAndPlan(r.amount, r.plan);
    // The down payment is checked only when the amount and plan passed and asksDownPayment says
    // the plan takes one.
    if (problem.isEmpty() && asksDownPayment(r.plan))
        problem = checkDownPayment(r.amount, r.downPayment);
    if (!problem.isEmpty()) throw Refused(problem);
    const Schedule plan = scheduleOf(r.amount, r.downPayment, r.plan);
    // A time text given in ctx wins over ctx.now.
    const QString timeText =
        ctx.timeText.isEmpty() ? ctx.now.time().toString(QStringLiteral("HH:mm:ss")) : ctx.timeText;

    // One list of the marks serves every statement of the unit.
    Params marksParams;
    // note starts empty and is set to the real note in copies made for the stamp and the
    // read-back; one IN text built against these Params serves the lock, the stamp and the
    // read-back.
    marksParams.set(QStringLiteral("note"), QString());
    marksParams.set(QStringLiteral("date"), r.date);
    marksParams.set(QStringLiteral("computer"), ctx.computer);
    const QString in = inList(r.marks, marksParams);
    const QString marksSql = kMarksSql.arg(in);
    const QString stampSql = kStampSql.arg(in, heldByCondition());

    Result res;
    cr::UnitOptions unit;
    // True only when every mark reads back with this note and date; the outcome is also kept in
    // res.resolvedAfterLoss.
    unit.committed = [&](Connection &conn) {
        Params p = marksParams;
        p.set(QStringLiteral("note"), res.note);
        const bool done = scalar(conn.select(kReadBackSql.arg(in), p)) == r.marks.size();
        res.resolvedAfterLoss = done;
        return done;
    };
    cr::runUnit(
        c,
        [&] {
            // Cleared so each run of the body starts from an empty result.
            res = Result();
            const ResultSet marks = c.select(marksSql, marksParams);
            // Columns by position: the select list above fixes them.
            enum { kControle, kCliente, kPago, kRef, kQuitacao, kComputador };
            // The computer name as UTF-8 bytes, to compare with the raw column value.
            const QByteArray computer = ctx.computer.toUtf8();
            QHash<qint64, int> rowOf;
            for (int i = 0; i < marks.rows.size(); ++i)
                rowOf.insert(marks.rows[i].raw(kControle).toByteArray().toLongLong(), i);
            const cr::Row *first = nullptr;
            for (const qint64 id : r.marks) {
                const auto it = rowOf.constFind(id);
                if (it == rowOf.constEnd()) throw Refused(marksLostMessage(), kMarksSql);
                const cr::Row &m = marks.rows[*it];
                // The heldByCondition test done on the locked row: Pago F, no reffinan, no
                // DataQuitacao, and this workstation's name.
                const bool held = !m.isNull(kPago) && m.raw(kPago) == "F" && m.isNull(kRef) &&
                                  m.isNull(kQuitacao) && !m.isNull(kComputador) &&
                                  m.raw(kComputador) == computer;
                if (!held) throw Refused(marksLostMessage(), kMarksSql);
                // Every mark must have the first mark's client: both null, or the same raw bytes.
                if (!first)
                    first = &m;
                else if (first->isNull(kCliente) != m.isNull(kCliente) ||
                         first->raw(kCliente) != m.raw(kCliente))
                    throw Refused(severalClientsMessage(), kMarksSql);
            }

            // The first mark in the request's order supplies the note and the client details for
            // the new rows.
            const Source src = readSource(c, r.marks.first());
            if (src.codigoNota.isEmpty())
                throw Refused(QStringLiteral("Parcela marcada sem Nº da Nota !!!"), kSourceSql);
            res.note = src.codigoNota;
            const QString &n = res.note;

            // The down-payment row: Controles note/0, already paid on the confirmation date, with
            // TotalPg and Valor both the down payment.
            if (plan.hasDownPayment) {
                Values v;
                v.set(QStringLiteral("CodigoNota"), n)
                    .set(QStringLiteral("Controles"), n + QStringLiteral("/0"))
                    .set(QStringLiteral("Condicao"), QStringLiteral("ENTRADA REFINAN."))
                    .set(QStringLiteral("DataVenc"), r.date)
                    .set(QStringLiteral("DataQuitacao"), r.date)
                    .set(QStringLiteral("Pago"), QStringLiteral("S"))
                    .set(QStringLiteral("TotalPg"), plan.downPayment)
                    .set(QStringLiteral("Valor"), plan.downPayment);
                common(v, r, src, n);
                res.newRows.append(cr::insertRow(c, QStringLiteral("receber"), v));
            }
            // Installment i gets Controles note/i and falls due 30 × i days after the date; with
            // note 123 and two installments: 123/1 due at date plus 30 days, 123/2 at plus 60.
            for (int i = 1; i <= plan.installments.size(); ++i) {
                Values v;
                v.set(QStringLiteral("CodigoNota"), n)
                    .set(QStringLiteral("Controles"), n + QLatin1Char('/') + QString::number(i))
                    .set(QStringLiteral("Condicao"),
                         QString::number(i) + QStringLiteral("º PARCELA REFINAN."))
                    .set(QStringLiteral("DataVenc"), r.date.addDays(30 * i))
                    .set(QStringLiteral("Valor"), plan.installments[i - 1]);
                common(v, r, src, n);
                res.newRows.append(cr::insertRow(c, QStringLiteral("receber"), v));
            }

            // The down payment also goes in as a cash credit in the chosen method; its controle is
            // returned in res.cashControle.
            if (plan.hasDownPayment) {
                settlement::CashRow cash;
                cash.descricao = src.nome;
                cash.codigoNota = n;
                cash.codigoCliente = src.codigoCliente;
                cash.data = r.date;
                cash.hora = timeText;
                cash.usuario = ctx.user;
                cash.credito = plan.downPayment;
                cash.especie = r.method;
                cash.condicao = QStringLiteral("BAIXA CONTA A RECEBER");
                cash.branchCode = ctx.branchCode;
                cash.branchName = ctx.branchName;
                cash.shift = ctx.shift;
                cash.dataMovimento = ctx.today;
                res.cashControle = settlement::insertCashRow(c, cash);
            }

            // Stamped last: if any mark stopped being held meanwhile, fewer rows change than there
            // are marks and the confirmation is refused with marksLostMessage.
            Params s = marksParams;
            s.set(QStringLiteral("note"), n);
            if (c.execute(stampSql, s) != r.marks.size())
                throw Refused(marksLostMessage(), kStampSql);
        },
        unit);
    return res;
}

}  // namespace refinancing
