#pragma once

// Confirmation of a refinancing: the marked installments are replaced by a
// new plan (an optional paid down payment and one row per installment, due
// every 30 days) and the down payment goes to the cash book, all as one
// unit of work. Plain values and a connection in; no widgets.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/connection.h"
#include "settlement/posting.h"

namespace refinancing {

// A row of `parcela`: the plan chosen in "Modalidade de Refinanciamento:".
struct Plan {
    int codigo = 0;
    QString descricao;  // Descparcela
    int quantidade = 0;
    bool entrada = false;
    QString aplicacao;
    QString especie;
    QString tipo;
    double percentual = 0;
    // "CARTÃO CREDITO" or "CARTÃO DEBITO": the card number and type go on
    // the new rows.
    bool isCard() const;
};

// "select * from parcela where codigoparcela=:Mcodigo"; nothing when the
// plan is gone.
std::optional<Plan> readPlan(cr::Connection &c, int codigo);

// "DINHEIRO", "CARTAO DE DEBITO", "CARTAO DE CREDITO", "CHEQUE", "PIX".
QStringList paymentMethods();

// The amounts of the new plan, in cents: the last installment takes the
// difference, so the installments add up to exactly amount - down payment.
struct Schedule {
    bool hasDownPayment = false;
    double downPayment = 0;
    QList<double> installments;
};
Schedule scheduleOf(double amount, double downPayment, const Plan &plan);

// Does the plan ask the down payment in "Valor da Entrada"?
inline bool asksDownPayment(const Plan &p) { return p.entrada && p.quantidade >= 1; }

// What the operator typed and chose.
struct Request {
    QList<qint64> marks;     // Controles in the order they were marked
    QDate date;              // "Data do Refinanciamento:"
    double amount = 0;       // "Valor a Receber Com Juros :"
    double downPayment = 0;  // "Valor da Entrada", when the plan asks it
    Plan plan;
    QString method;  // "Tipo de Financiamento : "
    QString cardNumber;
    QVariant cardTypeCode;
    QString cardTypeName;
};

// Refusals, each before anything is written; the message is the one the
// operator sees (title "Atenção").
class Refused : public settlement::Refused {
public:
    using settlement::Refused::Refused;
};

QString noMarksMessage();         // "Nenhuma parcela marcada !!!"
QString severalClientsMessage();  // "Parcelas de clientes diferentes !!!"
QString noMethodMessage();        // "Tipo de Financiamento está Vazia!!!"
QString marksLostMessage();

// The checks that need no database, in the order the window makes them:
// the amount and the plan first, the down payment once it is known.
// Empty when good.
QString checkAmountAndPlan(double amount, const Plan &plan);
QString checkDownPayment(double amount, double downPayment);

// The installment the new plan is built from (the first mark) with the
// look-ups of its seller, file number and branch.
struct Source {
    qint64 controle = 0;
    QString codigoNota;
    QVariant codigoCliente;
    QVariant nome, fechada, codigoFuncionario, cpf, senha, codigoFilial;
    double valor = 0;
    QString nomeFuncionario;
    QString ficha;
    QVariant nomeFilial;
    bool sellerNotFound = false;  // "Funcionario não Encontrado!!!"
    bool clientNotFound = false;  // "Cliente não Encontrado!!!"
};
Source readSource(cr::Connection &c, qint64 controle);

struct Result {
    QString note;             // the new plan's CodigoNota
    QList<qint64> newRows;    // Controle of every row appended
    qint64 cashControle = 0;  // the down payment's caixa row, 0 when none
    bool resolvedAfterLoss = false;
};

// One unit of work: every mark must still be this workstation's claim and
// of one client; then the down payment row and the installment rows are
// appended, the cash row written and the replaced rows stamped with the
// new note. Throws Refused with nothing written, or the connection's
// errors with nothing written (or the whole unit once more after the
// connection came back).
Result confirm(cr::Connection &c, const Request &r, const settlement::Context &ctx);

}  // namespace refinancing
