/*
 * Builds and writes rows of the caixa cash book. cashRowFor takes the client fields from a receber
 * row and the date, time, operator, branch and shift from the context. Callers then set the type,
 * amount and texts, and insertCashRow turns the struct into one insert.
 */
#include "settlement/cashrow.h"

#include "data/rowwriter.h"
#include "settlement/posting.h"

namespace settlement {

CashRow cashRowFor(const Context &ctx, const cr::Record &installment) {
    CashRow cash;
    cash.descricao = installment.value(QStringLiteral("Nome"));
    cash.codigoNota = installment.value(QStringLiteral("CodigoNota"));
    cash.codigoCliente = installment.value(QStringLiteral("CodigoCliente"));
    cash.data = ctx.today;
    cash.hora = ctx.timeText;
    cash.usuario = ctx.user;
    cash.branchCode = ctx.branchCode;
    cash.branchName = ctx.branchName;
    cash.shift = ctx.shift;
    return cash;
}

qint64 insertCashRow(cr::Connection &c, const CashRow &row) {
    cr::Values v;
    v.set(QStringLiteral("Tipo"), row.tipo)
        .set(QStringLiteral("Descricao"), row.descricao)
        .set(QStringLiteral("Opcao"), QStringLiteral("2"))
        .set(QStringLiteral("Tp"), QStringLiteral("1"))
        .set(QStringLiteral("es"), row.counterEntry ? QStringLiteral("S") : QStringLiteral("E"));
    // An invalid or null code skips all three seller columns.
    if (row.codigoFuncionario.isValid() && !row.codigoFuncionario.isNull())
        v.set(QStringLiteral("CodigoFuncionario"), row.codigoFuncionario)
            .set(QStringLiteral("NomeFuncionario"), row.nomeFuncionario)
            .set(QStringLiteral("NomeFunciionario"), row.nomeFuncionario);
    v.set(QStringLiteral("CodigoNota"), row.codigoNota)
        .set(QStringLiteral("CodigoCliente"), row.codigoCliente)
        .set(QStringLiteral("Data"), row.data)
        .set(QStringLiteral("Hora"), row.hora)
        .set(QStringLiteral("Usuario"), row.usuario)
        .set(row.counterEntry ? QStringLiteral("Debito") : QStringLiteral("Credito"), row.credito)
        .set(QStringLiteral("valor"), row.credito)
        .set(QStringLiteral("especie"), row.especie.isEmpty() ? QVariant() : QVariant(row.especie))
        .set(QStringLiteral("Condicao"), row.condicao)
        .set(QStringLiteral("filial"), row.branchName)
        .set(QStringLiteral("codigofilial"), row.branchCode)
        .set(QStringLiteral("Turno"), QString::number(row.shift));
    if (!row.numeroAutenticacao.isEmpty())
        v.set(QStringLiteral("numeroautenticacao"), row.numeroAutenticacao);
    if (row.dataMovimento.isValid()) v.set(QStringLiteral("datamovimento"), row.dataMovimento);
    return cr::insertRow(c, QStringLiteral("caixa"), v);
}

}  // namespace settlement
