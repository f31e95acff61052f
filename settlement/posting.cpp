/*
 * Posts one payment against one receber installment inside a unit of work. Each attempt reads the
 * row FOR UPDATE, refuses it if it is no longer open, and computes Figures and the seller.
 * Depending on Kind it then writes a caixa row, a private caixatemp list row, a cheque, the
 * guarded settlement update, a remainder installment or bank rows. After a lost COMMIT, a
 * read-back looks for the row settled with this attempt's authentication and time. Scratch steps
 * fill the session's private tables, and kindText maps kinds to their texts.
 */
#include "settlement/posting.h"

#include <QRegularExpression>
#include <QTime>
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
using cr::Values;

namespace {


// The columns a payment reads, locked until the unit ends.
const QString kInstallmentSql = QStringLiteral(
    "SELECT Controle, CodigoNota, Controles, CodigoCliente, Nome, DataEmissao, DataVenc, "
    "DataQuitacao, Pago, NfCancelada, Valor, Total, Desconto, CodigoFuncionario, NomeFuncionario, "
    "valororiginal, Data, Condicaovenda, Aplicacao, Condicao, Comissao, TipoRecebimento, "
    "CodigoParcela, DescParcela, Opcaovenda, tipovenda, nfce, CodigoFilial, filial, Obs "
    "FROM receber WHERE Controle = :controle FOR UPDATE");
// Returns the seller's name for a code. It is used only when the installment has a
// CodigoFuncionario.
const QString kSellerSql = QStringLiteral(
    "Select Codigofuncionario,NomeFuncionario from funcionario WHERE codigofuncionario = :codigo");
// The settlement is written only while the row is still open.
const QString kStillOpen = QStringLiteral("Controle = :controle AND ") + openCondition();
// <=> is MySQL's NULL-safe equality. A count of exactly 1 tells the read-back that the lost COMMIT
// went through.
const QString kReadBackSql = QStringLiteral(
    "SELECT COUNT(*) FROM receber WHERE Controle = :controle AND Pago = 'S' AND "
    "numeroautenticacao <=> :autenticacao AND horafim <=> :horafim");

// The three texts a kind writes: caixa Tipo, caixa especie, and a condition text used as caixa
// Condicao and in the payment list.
struct CashTexts {
    const char *tipo;
    const char *especie;
    const char *condicao;  // also the payment list's Especie and Condicao
};

// Card kinds keep Tipo "CREDITO" and differ only in especie and condition. Pix is the only kind
// with a Tipo of its own.
CashTexts cashTexts(Kind k) {
    switch (k) {
        case Kind::Pix:
            return {"PIX", "Recebimento Crediario Pix", "PIX"};
        case Kind::CartaoCredito:
            return {"CREDITO", "Recebimento Crediario Cartao Credito", "CARTÃO DE CREDITO"};
        case Kind::CartaoDebito:
            return {"CREDITO", "Recebimento Crediario Cartao Debito", "CARTÃO DE DEBITO"};
        case Kind::Cheque:
            return {"CREDITO", "Recebimento Crediario Cheque", "CHEQUE"};
        default:  // Dinheiro and "Valor do Dpc"
            return {"CREDITO", "Recebimento Crediario Dinheiro", "DINHEIRO"};
    }
}

// Turns empty text into a NULL column value. It is used for the optional cheque fields and the
// typed kind text.
QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

struct Seller {
    bool found = false;
    QVariant code;
    QString name;
};

// Returns found=false when the row has no CodigoFuncionario or the code has no funcionario row.
// The code kept is the installment's own value, and the name comes from funcionario.
Seller lookupSeller(Connection &c, const Record &r) {
    Seller s;
    if (r.isNull(QStringLiteral("CodigoFuncionario"))) return s;
    Params p;
    p.set(QStringLiteral("codigo"), r.value(QStringLiteral("CodigoFuncionario")).toLongLong());
    const ResultSet rs = c.select(kSellerSql, p);
    if (rs.rows.isEmpty()) return s;
    s.found = true;
    s.code = r.value(QStringLiteral("CodigoFuncionario"));
    s.name = Record(rs, 0).text(QStringLiteral("NomeFuncionario"));
    return s;
}

// The in-memory twin of openCondition plus the not-cancelled test. It is applied to the locked row
// before anything is written.
bool isOpen(const Record &r) {
    const QString pago = r.text(QStringLiteral("Pago"));
    return r.isNull(QStringLiteral("DataQuitacao")) && pago != QLatin1String("S") &&
           pago != QLatin1String("F") && r.text(QStringLiteral("NfCancelada")) != QLatin1String("S");
}

// Everything one attempt of the unit computes from the stored row.
struct Figures {
    double a2 = 0, v = 0, d = 0, p = 0, a = 0, r = 0;
    receivables::Due due;
    QString auth;
};

// Example: Valor 100.00 paid with 105.00 gives a2 = a = 105.00, v = 100.00, d = 5.00 and p =
// RD2(5/105*100) = 4.76. For ValorDpc, paying 60.00 on 100.00 gives d = -40.00, p = -66.67 and r =
// 40.00, the part left open. r stays 0 for every other kind.
Figures figuresOf(const Record &row, const Payment &pay, const Context &ctx) {
    Figures f;
    f.a2 = RD2(pay.amount);
    f.v = RD2(row.number(QStringLiteral("Valor")));
    f.d = RD2(f.a2 - f.v);
    f.p = RD2(f.d / f.a2 * 100);
    f.a = f.a2;
    // dueOf supplies the days and the computed total (dias, mtotalPg) that settle writes and
    // compares with the amount paid.
    f.due = receivables::dueOf(row.number(QStringLiteral("Valor")), row.number(QStringLiteral("Desconto")),
                  row.date(QStringLiteral("DataVenc")), ctx.today, ctx.jurosDia);
    // Concatenates Controle, CodigoNota and the client code as decimalText, so Controle 1234 with
    // CodigoNota "77" starts as "123477". The text is written to caixa and receber, and the
    // read-back looks for it.
    f.auth = QString::number(row.integer(QStringLiteral("Controle"))) +
             row.text(QStringLiteral("CodigoNota")) +
             (row.isNull(QStringLiteral("CodigoCliente"))
                  ? QString()
                  : cr::decimalText(row.number(QStringLiteral("CodigoCliente"))));
    if (pay.kind == Kind::ValorDpc) f.r = RD2(row.number(QStringLiteral("Valor")) - f.a);
    return f;
}

// Writes the caixa row: cashRowFor's base fields, the kind's texts, the seller when found, f.a as
// credit and the authentication text. Returns the new row's Controle for Result.
qint64 writeCashRow(Connection &c, const Record &row, const Seller &seller, const Figures &f,
                    const Payment &pay, const Context &ctx) {
    const CashTexts t = cashTexts(pay.kind);
    CashRow cash = cashRowFor(ctx, row);
    cash.tipo = QString::fromUtf8(t.tipo);
    if (seller.found) {
        cash.codigoFuncionario = seller.code;
        cash.nomeFuncionario = seller.name;
    }
    cash.credito = f.a;  // whole cents for every kind
    cash.especie = QString::fromUtf8(t.especie);
    cash.condicao = QString::fromUtf8(t.condicao);
    cash.numeroAutenticacao = f.auth;
    return insertCashRow(c, cash);
}

// Each call first switches to the session's private copy of caixatemp. The list row carries only
// the kind's texts, the client fields and the amount, with no seller or authentication.
void writePaymentListRow(Connection &c, const Record &row, const Figures &f, const Payment &pay,
                         const Context &ctx) {
    const CashTexts t = cashTexts(pay.kind);
    cr::usePrivateCopy(c, QStringLiteral("caixatemp"));
    Values v;
    v.set(QStringLiteral("Tipo"), QString::fromUtf8(t.tipo))
        .set(QStringLiteral("Descricao"), row.value(QStringLiteral("Nome")))
        .set(QStringLiteral("Opcao"), QStringLiteral("2"))
        .set(QStringLiteral("Tp"), QStringLiteral("1"))
        .set(QStringLiteral("CodigoNota"), row.value(QStringLiteral("CodigoNota")))
        .set(QStringLiteral("CodigoCliente"), row.value(QStringLiteral("CodigoCliente")))
        .set(QStringLiteral("Data"), ctx.today)
        .set(QStringLiteral("Credito"), f.a)
        .set(QStringLiteral("Especie"), QString::fromUtf8(t.condicao))
        .set(QStringLiteral("Condicao"), QString::fromUtf8(t.condicao));
    cr::insertRow(c, QStringLiteral("caixatemp"), v);
}

// The note must parse as a finite number after trimming. "00123" stores 123 in Codigonota and
// "00123" in Controles, while "12A" refuses the cheque before anything is inserted.
void writeCheque(Connection &c, const Record &row, const Figures &f, const ChequeData &ch) {
    bool numeric = false;
    const QString nota = row.text(QStringLiteral("CodigoNota")).trimmed();
    const double notaNumber = nota.toDouble(&numeric);
    if (!numeric || !std::isfinite(notaNumber)) throw Refused(nonNumericNoteMessage());
    Values v;
    v.set(QStringLiteral("Valor"), f.a)
        .set(QStringLiteral("Banco"), orNull(ch.banco))
        .set(QStringLiteral("Agencia"), orNull(ch.agencia))
        .set(QStringLiteral("Conta"), orNull(ch.conta))
        .set(QStringLiteral("Cheque"), orNull(ch.cheque))
        .set(QStringLiteral("Emitente"), orNull(ch.emitente))
        .set(QStringLiteral("Cpf"), orNull(ch.cpf))
        .set(QStringLiteral("Cnpj"), orNull(ch.cnpj))
        .set(QStringLiteral("Local"), orNull(ch.local))
        .set(QStringLiteral("DataEmissao"), ch.dataEmissao.isValid() ? QVariant(ch.dataEmissao) : QVariant())
        .set(QStringLiteral("Datavencimento"),
             ch.dataVencimento.isValid() ? QVariant(ch.dataVencimento) : QVariant())
        .set(QStringLiteral("Codigonota"), notaNumber)
        .set(QStringLiteral("Controles"), nota);
    cr::insertRow(c, QStringLiteral("cheque"), v);
}

// The settlement update of the installment row, by kind.
void settle(Connection &c, const Record &row, const Seller &seller, const Figures &f,
            const Payment &pay, const Context &ctx) {
    const Kind k = pay.kind;
    const bool card = k == Kind::CartaoCredito || k == Kind::CartaoDebito;
    const bool bank = k == Kind::Banco;
    const bool dpc = k == Kind::ValorDpc;
    const bool cheque = k == Kind::Cheque;
    // Rows of the kCreditLetterClient client get tipobaixacartacreditonocrediario "C" unless the
    // payment is by bank.
    const bool creditLetter = row.number(QStringLiteral("CodigoCliente")) == kCreditLetterClient;

    Values v;
    v.set(QStringLiteral("Pago"), QStringLiteral("S")).set(QStringLiteral("Tipo"), QStringLiteral("2"));
    // The amount paid, for every kind (the cheque's typed amount is whole cents).
    v.set(QStringLiteral("TotalPg"), f.a);
    // Cards and cheques leave Mdias unwritten.
    if (!card && !cheque) v.set(QStringLiteral("Mdias"), double(f.due.dias));
    v.set(QStringLiteral("DataQuitacao"), pay.settlementDate);
    if (!bank) {
        if (creditLetter) v.set(QStringLiteral("tipobaixacartacreditonocrediario"), QStringLiteral("C"));
        // For ValorDpc valororiginal is always overwritten with Valor. For other non-bank kinds it
        // is filled only while still 0, so an existing original value is kept.
        if (dpc || row.number(QStringLiteral("valororiginal")) == 0)
            v.set(QStringLiteral("valororiginal"), f.v);
    }
    if (!card && !cheque && !dpc) {
        // The bank page shows zero as its amount when it posts.
        const double shown = bank ? 0.0 : f.a;
        // Interest columns are written only when the computed total differs from the amount shown.
        // With Valor 100 and mtotalPg 105, paying 105 writes nothing, while paying 100 writes
        // valorcomjuros 0 and Juros 0. A bank posting compares against 0.
        if (RD2(f.due.mtotalPg) != RD2(shown))
            v.set(QStringLiteral("valorcomjuros"), f.d).set(QStringLiteral("Juros"), f.p);
    }
    v.set(QStringLiteral("Fechada"), QStringLiteral("0"))
        .set(QStringLiteral("horafim"), ctx.timeText)
        .set(QStringLiteral("tipopagamento"), kindText(k));
    // Bank postings write neither the seller name, nor the Data, DataPago and Condicaovenda
    // columns, nor the operator, receipt type and computer columns.
    if (!bank && seller.found) v.set(QStringLiteral("NomeFuncionario"), seller.name);
    v.set(QStringLiteral("numeroautenticacao"), f.auth);
    if (!bank) {
        // Data is filled only when the row has none. DataPago always takes now's date, not
        // settlementDate.
        if (row.isNull(QStringLiteral("Data"))) v.set(QStringLiteral("Data"), ctx.now.date());
        v.set(QStringLiteral("DataPago"), ctx.now.date());
        // An empty Condicaovenda is filled from Aplicacao.
        if (row.text(QStringLiteral("Condicaovenda")).isEmpty())
            v.set(QStringLiteral("Condicaovenda"), row.value(QStringLiteral("Aplicacao")));
    }
    v.set(QStringLiteral("Turno"), QString::number(ctx.shift));
    if (!bank)
        v.set(QStringLiteral("usuario"), ctx.user)
            .set(QStringLiteral("TipoRecebimento"), dpc ? QStringLiteral("Dpc") : kindText(k))
            .set(QStringLiteral("NomeComputador"), ctx.computer);

    Params where;
    where.set(QStringLiteral("controle"), row.integer(QStringLiteral("Controle")));
    // The WHERE repeats the open condition, and zero rows changed throws NotOpen.
    if (cr::updateRows(c, QStringLiteral("receber"), v, kStillOpen, where) != 1)
        throw NotOpen();
}

// "Valor do Dpc": the part not paid becomes a new open installment with the
// same control text and due date.
qint64 writeRemainder(Connection &c, const Record &row, const Figures &f, const Context &ctx) {
    const bool creditLetter = row.number(QStringLiteral("CodigoCliente")) == kCreditLetterClient;
    const auto keep = [&](const char *col) { return row.value(QString::fromLatin1(col)); };
    Values v;
    v.set(QStringLiteral("Tipo"), QStringLiteral("2"))
        .set(QStringLiteral("Condicao"), QStringLiteral("DPC / 1"))
        .set(QStringLiteral("Condicaovenda"), keep("Condicaovenda"))
        .set(QStringLiteral("CodigoCliente"), keep("CodigoCliente"))
        .set(QStringLiteral("DataEmissao"), keep("DataEmissao"))
        .set(QStringLiteral("DataVenc"), keep("DataVenc"))
        .set(QStringLiteral("CodigoNota"), keep("CodigoNota"))
        .set(QStringLiteral("Nome"), keep("Nome"))
        .set(QStringLiteral("Valor"), f.r);
    if (creditLetter) v.set(QStringLiteral("tipobaixacartacreditonocrediario"), QStringLiteral("C"));
    v.set(QStringLiteral("valororiginal"), f.v)
        .set(QStringLiteral("Controles"), keep("Controles"))
        .set(QStringLiteral("CodigoFuncionario"), keep("CodigoFuncionario"))
        .set(QStringLiteral("NomeFuncionario"), keep("NomeFuncionario"))
        .set(QStringLiteral("Total"), RD2(row.number(QStringLiteral("Total"))))
        .set(QStringLiteral("Comissao"), keep("Comissao"))
        .set(QStringLiteral("TipoRecebimento"), keep("TipoRecebimento"))
        .set(QStringLiteral("Fechada"), QStringLiteral("0"))
        .set(QStringLiteral("CodigoFilial"), ctx.branchCode)
        .set(QStringLiteral("filial"), ctx.branchName)
        .set(QStringLiteral("CodigoParcela"), keep("CodigoParcela"))
        .set(QStringLiteral("DescParcela"), keep("DescParcela"))
        .set(QStringLiteral("Opcaovenda"), keep("Opcaovenda"))
        .set(QStringLiteral("Pago"), QStringLiteral("N"))
        .set(QStringLiteral("Aplicacao"), keep("Aplicacao"))
        .set(QStringLiteral("hora"), ctx.timeText)
        .set(QStringLiteral("tipovenda"), keep("tipovenda"))
        .set(QStringLiteral("Turno"), QString::number(ctx.shift))
        .set(QStringLiteral("nfce"), keep("nfce"))
        .set(QStringLiteral("NFCancelada"), QStringLiteral("N"));
    // Pago "N", NFCancelada "N" and no TotalPg leave the new row open and unclaimed. Branch, hour
    // and shift come from the current context, not from the original row. Returns the new row's
    // key for Result.remainderControle.
    return cr::insertRow(c, QStringLiteral("receber"), v);
}

void writeBankRows(Connection &c, const Record &row, const Figures &f, const Payment &pay,
                   const Context &ctx) {
    // pay.account must be set. post refuses a bank payment without one before the unit starts.
    const BankAccount &acc = *pay.account;
    // Columns common to both rows: bankDate as launch, settlement and due date, the installment's
    // branch, the client as counterpart, es "S" and the kind text.
    auto base = [&](Values &v) {
        v.set(QStringLiteral("datalancamento"), pay.bankDate)
            .set(QStringLiteral("dataquitacao"), pay.bankDate)
            .set(QStringLiteral("datavencimento"), pay.bankDate)
            .set(QStringLiteral("codigofilial"), row.value(QStringLiteral("CodigoFilial")))
            .set(QStringLiteral("filial"), row.value(QStringLiteral("filial")))
            .set(QStringLiteral("codigofornecedor"), row.value(QStringLiteral("CodigoCliente")))
            .set(QStringLiteral("fornecedor"), row.value(QStringLiteral("Nome")))
            .set(QStringLiteral("obs"), row.value(QStringLiteral("Obs")))
            .set(QStringLiteral("es"), QStringLiteral("S"))
            .set(QStringLiteral("tiposaida"), kindText(pay.kind))
            .set(QStringLiteral("especie"), kindText(pay.kind))
            // The settlement's own time, as in horafim, so a reversal finds it.
            .set(QStringLiteral("hora"), QTime::fromString(ctx.timeText, QStringLiteral("HH:mm:ss")));
    };
    Values account;
    account.set(QStringLiteral("tipos"), QStringLiteral("DEBITO"))
        .set(QStringLiteral("codigoconta"), acc.codigoconta)
        .set(QStringLiteral("conta"), acc.conta)
        .set(QStringLiteral("banco"), acc.banco)
        .set(QStringLiteral("agencia"), acc.agencia)
        .set(QStringLiteral("debito"), f.a);
    base(account);
    cr::insertRow(c, QStringLiteral("contacorrente"), account);
    // Interest gets its own row only when the payment exceeds Valor. Valor 100.00 paid with 103.50
    // writes 103.50 to the chosen account and 3.50 to a second row. An underpayment writes just
    // the account row.
    if (f.d > 0) {
        Values juros;
        juros.set(QStringLiteral("tipos"), QStringLiteral("DEBITO"))
            .set(QStringLiteral("codigoconta"), 99999)
            .set(QStringLiteral("conta"), QStringLiteral("JUROS"))
            .set(QStringLiteral("banco"), QStringLiteral("JUROS"))
            .set(QStringLiteral("agencia"), QStringLiteral("9999"))
            .set(QStringLiteral("debito"), f.d);
        base(juros);
        cr::insertRow(c, QStringLiteral("contacorrente"), juros);
    }
}

}  // namespace

// ---- kinds and texts

QString kindText(Kind k) {
    // Each Kind has a case. The empty return after the switch is reached only for a value outside
    // the enum.
    switch (k) {
        case Kind::Dinheiro:
            return QStringLiteral("Dinheiro");
        case Kind::CartaoCredito:
            return QStringLiteral("Cartão de Credito");
        case Kind::CartaoDebito:
            return QStringLiteral("Cartão de Debito");
        case Kind::Cheque:
            return QStringLiteral("Cheque");
        case Kind::ValorDpc:
            return QStringLiteral("Valor do Dpc");
        case Kind::Vale:
            return QStringLiteral("Vale");
        case Kind::Banco:
            return QStringLiteral("Banco");
        case Kind::Pix:
            return QStringLiteral("Pix");
    }
    return {};
}

// Lists the texts in a fixed order, Dinheiro first and Pix last.
QStringList kindTexts() {
    QStringList out;
    for (Kind k : {Kind::Dinheiro, Kind::CartaoCredito, Kind::CartaoDebito, Kind::Cheque,
                   Kind::ValorDpc, Kind::Vale, Kind::Banco, Kind::Pix})
        out.append(kindText(k));
    return out;
}

// The inverse of kindText, by exact, case-sensitive comparison. "dinheiro" or any unknown text
// gives nullopt.
std::optional<Kind> kindFromText(const QString &text) {
    for (Kind k : {Kind::Dinheiro, Kind::CartaoCredito, Kind::CartaoDebito, Kind::Cheque,
                   Kind::ValorDpc, Kind::Vale, Kind::Banco, Kind::Pix})
        if (kindText(k) == text) return k;
    return std::nullopt;
}

QString notOpenMessage() {
    return QStringLiteral(
        "Esta parcela já foi quitada ou alterada em outra estação. Nada foi gravado.");
}
QString nonNumericNoteMessage() {
    return QStringLiteral("Nº da Nota não numérico: o cheque não pode ser gravado.");
}
QString emptyChequeMessage() { return QStringLiteral("Informe o banco e o número do cheque."); }
QString noAccountMessage() {
    return QStringLiteral("Escolha a conta bancária que recebe o pagamento.");
}

// A Refused that always carries the not-open message and passes the given SQL text on.
NotOpen::NotOpen(const QString &sql) : Refused(notOpenMessage(), sql) {}

// ---- scratch steps

void startPaymentList(Connection &c) {
    // Empties this session's private caixatemp in a unit of its own, so rows that
    // writePaymentListRow adds afterwards start a fresh list.
    cr::runUnit(c, [&] {
        cr::usePrivateCopy(c, QStringLiteral("caixatemp"));
        c.execute(QStringLiteral("DELETE FROM caixatemp"));
    });
}

void writeReceberTemp(Connection &c, qint64 controle, double typedAmount,
                      const QString &kindTextTyped, const Context &ctx) {
    // Only this session's private copy is written, and a lost session takes
    // it along: whatever happened to a lost COMMIT, the step runs again on
    // the new session (the loss policy still counts and may raise).
    cr::UnitOptions unit;
    // Each attempt starts by emptying recebertemp, so a rerun after a lost COMMIT ends with one
    // row, not two.
    unit.committed = [](Connection &) { return false; };
    cr::runUnit(
        c,
        [&] {
            cr::usePrivateCopy(c, QStringLiteral("recebertemp"));
            c.execute(QStringLiteral("DELETE FROM recebertemp"));
            Params p;
            p.set(QStringLiteral("controle"), controle);
            // A plain read without FOR UPDATE, since it only fills a scratch row.
            const ResultSet rs =
                c.select(QStringLiteral("SELECT * FROM receber WHERE Controle = :controle"), p);
            // An unknown controle leaves recebertemp empty.
            if (rs.rows.isEmpty()) return;
            const Record r(rs, 0);
            const receivables::Due due =
                receivables::dueOf(r.number(QStringLiteral("Valor")), r.number(QStringLiteral("Desconto")),
                      r.date(QStringLiteral("DataVenc")), ctx.today, ctx.jurosDia);
            Values v;
            v.set(QStringLiteral("Nome"), r.value(QStringLiteral("Nome")))
                .set(QStringLiteral("CodigoCliente"), r.value(QStringLiteral("CodigoCliente")))
                .set(QStringLiteral("CodigoNota"), r.value(QStringLiteral("CodigoNota")))
                .set(QStringLiteral("Controles"), r.value(QStringLiteral("Controles")))
                .set(QStringLiteral("TotalPg"), typedAmount)
                .set(QStringLiteral("Total"), RD2(r.number(QStringLiteral("Total"))))
                .set(QStringLiteral("DataEmissao"), r.value(QStringLiteral("DataEmissao")))
                .set(QStringLiteral("DataVenc"), r.value(QStringLiteral("DataVenc")))
                .set(QStringLiteral("Condicao"), r.value(QStringLiteral("Condicao")))
                .set(QStringLiteral("especie"), orNull(kindTextTyped))
                .set(QStringLiteral("CodigoFuncionario"),
                     r.value(QStringLiteral("CodigoFuncionario")))
                .set(QStringLiteral("NomeFuncionario"), r.value(QStringLiteral("NomeFuncionario")))
                .set(QStringLiteral("Mdias"), double(due.dias))
                .set(QStringLiteral("valorjuros"), due.valorjuros);
            cr::insertRow(c, QStringLiteral("recebertemp"), v);
        },
        unit);
}

// ---- the posting

Result post(Connection &c, const Payment &pay, const Context &ctxIn) {
    Context ctx = ctxIn;
    // The time text is fixed once, so horafim, the bank rows' hora and the read-back all compare
    // the same value.
    if (ctx.timeText.isEmpty()) ctx.timeText = ctx.now.time().toString(QStringLiteral("HH:mm:ss"));
    // Every refusal comes before the unit starts: a bad amount, a bank payment with no account, a
    // cheque missing its bank or number, or no settlement date.
    const QString amountProblem = checkAmount(pay.amount);
    if (!amountProblem.isEmpty()) throw Refused(amountProblem);
    if (pay.kind == Kind::Banco && !pay.account) throw Refused(noAccountMessage());
    // A cheque without its bank and number could be neither deposited nor
    // returned.
    if (pay.kind == Kind::Cheque &&
        (!pay.cheque || pay.cheque->banco.trimmed().isEmpty() ||
         pay.cheque->cheque.trimmed().isEmpty()))
        throw Refused(emptyChequeMessage());
    if (!pay.settlementDate.isValid())
        throw Refused(QStringLiteral("Ops, Alguma Coisa Errada, Data para a Quitação Vazia  !!!!"));

    Result res;
    cr::UnitOptions unit;
    // Captures res by reference, so it checks the authentication that the last attempt stored.
    unit.committed = [&](Connection &conn) {
        Params p;
        p.set(QStringLiteral("controle"), pay.controle);
        p.set(QStringLiteral("autenticacao"), res.authentication);
        p.set(QStringLiteral("horafim"), ctx.timeText);
        const ResultSet rs = conn.select(kReadBackSql, p);
        const bool done = !rs.rows.isEmpty() && rs.rows[0].value(0, rs.columns[0]).toLongLong() == 1;
        res.resolvedAfterLoss = done;
        return done;
    };
    cr::runUnit(
        c,
        [&] {
            Params p;
            p.set(QStringLiteral("controle"), pay.controle);
            const ResultSet rs = c.select(kInstallmentSql, p);
            // A missing row and a row no longer open both end the attempt with NotOpen before
            // anything is written.
            if (rs.rows.isEmpty()) throw NotOpen(kInstallmentSql);
            const Record row(rs, 0);
            if (!isOpen(row)) throw NotOpen(kInstallmentSql);

            const Figures f = figuresOf(row, pay, ctx);
            // res is reset so a repeated attempt keeps none of the previous attempt's keys. The
            // authentication is stored before any write so the read-back has it.
            res = Result();
            res.receiptKey = row.integer(QStringLiteral("Controle"));
            res.authentication = f.auth;
            res.remainder = f.r;
            const Seller seller = lookupSeller(c, row);

            // Cash kinds and cheques write their rows first and settle last, so a NotOpen from
            // settle comes after them inside the same unit. ValorDpc and Banco settle first. Vale
            // only settles, with no cash or list row.
            switch (pay.kind) {
                case Kind::Dinheiro:
                case Kind::Pix:
                case Kind::CartaoCredito:
                case Kind::CartaoDebito:
                    res.cashControle = writeCashRow(c, row, seller, f, pay, ctx);
                    writePaymentListRow(c, row, f, pay, ctx);
                    settle(c, row, seller, f, pay, ctx);
                    break;
                case Kind::Vale:
                    settle(c, row, seller, f, pay, ctx);
                    break;
                case Kind::ValorDpc:
                    settle(c, row, seller, f, pay, ctx);
                    res.cashControle = writeCashRow(c, row, seller, f, pay, ctx);
                    writePaymentListRow(c, row, f, pay, ctx);
                    // A remainder row is added only when less than Valor was paid. Overpaying with
                    // ValorDpc gives a negative r and no row.
                    if (f.r > 0) res.remainderControle = writeRemainder(c, row, f, ctx);
                    break;
                case Kind::Cheque:
                    // The cheque goes first, so a non-numeric note refuses before the cash row is
                    // written.
                    writeCheque(c, row, f, *pay.cheque);
                    res.cashControle = writeCashRow(c, row, seller, f, pay, ctx);
                    writePaymentListRow(c, row, f, pay, ctx);
                    settle(c, row, seller, f, pay, ctx);
                    break;
                case Kind::Banco:
                    settle(c, row, seller, f, pay, ctx);
                    // Bank payments write only contacorrente rows, with no caixa or payment list
                    // row.
                    writeBankRows(c, row, f, pay, ctx);
                    break;
            }
        },
        unit);
    return res;
}

}  // namespace settlement
