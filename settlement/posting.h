#pragma once

// Settlement of one installment: what a payment writes to `receber`,
// `caixa`, `caixatemp`, `cheque` and `contacorrente`, each payment one unit
// of work. Plain values and a connection in; no widgets.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/connection.h"
#include "core/typedamount.h"
#include "data/dberror.h"

namespace settlement {

// The client code under which the shop books its credit-letter sales: their
// settled rows are marked "C" in tipobaixacartacreditonocrediario, and the
// settlement window lists that client again after each payment.
inline constexpr int kCreditLetterClient = 571;

// The kinds of the payment window, in the order of its drop-down.
enum class Kind { Dinheiro, CartaoCredito, CartaoDebito, Cheque, ValorDpc, Vale, Banco, Pix };

// "Dinheiro", "Cartão de Credito", ... exactly as the drop-down shows them.
QString kindText(Kind k);
QStringList kindTexts();
// The kind whose text is exactly `text`; nothing for any other text.
std::optional<Kind> kindFromText(const QString &text);

// Who and where: the values the posting takes from the data module, the
// settings and the workstation at the moment of the payment.
struct Context {
    QString user;          // CurrentUserName
    QString computer;      // the workstation's name
    int branchCode = 0;    // tbFilial Codigofilial
    QString branchName;    // tbFilial Nomefilial
    int shift = 0;         // tbturno controle
    double jurosDia = 0;   // JUROSDIA, percent a day
    QDate today = QDate::currentDate();
    QDateTime now = QDateTime::currentDateTime();
    QString timeText;      // CurrentTimeText(); filled from `now` when empty
};

// This workstation's context now: the operator, the machine, the data
// module's branch and shift, and the settings' daily interest.
Context currentContext();

// The cheque typed on the "Cheque" page.
struct ChequeData {
    QString banco, agencia, conta, cheque, emitente, cpf, cnpj, local;
    QDate dataEmissao, dataVencimento;
};

// The account picked on the "Banco" page (a row of `conta`).
struct BankAccount {
    int codigoconta = 0;
    QString banco, agencia, conta;
};

// One payment of one installment.
struct Payment {
    qint64 controle = 0;    // the installment chosen (its key)
    QDate settlementDate;   // "Data de Quitação" typed in the settlement window
    double amount = 0;      // "Valor Pagto.": the amount typed as "Vl.Pago R$"
    Kind kind = Kind::Dinheiro;
    std::optional<ChequeData> cheque;  // Kind::Cheque
    std::optional<BankAccount> account;  // Kind::Banco
    QDate bankDate;         // Kind::Banco: "Data de Quitação" of the bank page
};

// What a payment wrote.
struct Result {
    qint64 receiptKey = 99999999;  // Controle of the installment, for the receipt
    QString authentication;        // numeroautenticacao
    double remainder = 0;          // "Valor do Dpc": R
    qint64 remainderControle = 0;  // the new open row, 0 when none was written
    qint64 cashControle = 0;       // the caixa row, 0 when none was written
    bool resolvedAfterLoss = false;  // the unit's COMMIT was read back after a loss
};

// Checks that refuse a payment before anything is written; the message is
// the one the operator sees (title "Atenção").
class Refused : public cr::DbError {
public:
    using cr::DbError::DbError;
};

// The installment is no longer open (settled, refinanced, cancelled or gone
// since it was listed): nothing was written.
class NotOpen : public Refused {
public:
    explicit NotOpen(const QString &sql = {});
};

// Texts of the refusals.
using cr::emptyAmountMessage;      // "Ops, Valor de pagamento vazio !!!!"
QString notOpenMessage();          // "Esta parcela já foi quitada ou alterada ..."
QString nonNumericNoteMessage();   // cheque with a note number that is not a number
QString noAccountMessage();        // Banco without an account
QString emptyChequeMessage();      // a cheque page left without bank or number

// Amount rules of "Vl.Pago R$": those of every typed amount.
using cr::checkAmount;
using cr::parseAmount;

// "&Baixa": a fresh payment list for this workstation. The scratch tables
// are private copies of this session (they hide the shared ones), so two
// workstations never empty each other's rows.
void startPaymentList(cr::Connection &c);

// Common first part of "&Ok": the installment's row of `recebertemp`,
// rewritten for this session, as its own short step before the unit.
void writeReceberTemp(cr::Connection &c, qint64 controle, double typedAmount,
                      const QString &kindTextTyped, const Context &ctx);

// Posts the payment as one unit of work: checks first (amount, installment
// still open, cheque note number, bank account), then every row of the kind,
// all or nothing. Throws Refused/NotOpen with nothing written, or the
// connection's errors with nothing written (or the whole unit once, after
// the connection came back). Kind::Vale writes no cash rows.
Result post(cr::Connection &c, const Payment &p, const Context &ctx);

}  // namespace settlement
