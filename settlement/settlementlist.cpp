/*
 * Builds the settlement window's four datasets on one connection and runs the searches that fill
 * the installment list. The installment dataset gets fields computed to dueDate(), a seller-name
 * lookup through the seller dataset, and a filter that keeps only rows without a settlement date.
 * The products dataset follows it as a detail keyed on the note code. Each search closes the list,
 * reloads the sellers so the lookup sees current names, applies the new SQL and reopens it, and
 * clientTotalDue sums over whatever rows the filtered list then holds.
 */
#include "settlement/settlementlist.h"

#include "core/routines.h"
#include "data/dataset.h"

namespace settlement {

// The starting query lists rows whose note is not cancelled and whose Pago is not 'F' or is null;
// every search replaces it.
const char *const SettlementList::kDesignSql =
    "SELECT * FROM RECEBER Where NfCancelada <>'S' and ((Pago <> 'F') or (Pago is null))";
const char *const SettlementList::kFuncionarioSql = "SELECT * FROM FUNCIONARIO";
// Grouped by product code, so each row's total is the sum of price times quantity for that product
// within the current note.
const char *const SettlementList::kVendasSql =
    "SELECT data,contador,codigoproduto,produto,preco,qt,obs,codigonota,valorpg,sum(preco*qt) as "
    "total FROM itenssaida Group by codigoproduto";
const char *const SettlementList::kCaixaTempSql = "SELECT * FROM caixatemp";

SettlementList::SettlementList(cr::Connection *conn, QObject *parent) : QObject(parent) {
    // Every dataset gets the same connection and this object, plus its member's name and its
    // query.
    auto make = [&](const char *name, const char *sql) {
        return new cr::Dataset(conn, this, QString::fromLatin1(name), QString::fromUtf8(sql));
    };
    MytbReceber = make("MytbReceber", kDesignSql);
    MyFuncionario = make("MyFuncionario", kFuncionarioSql);
    mycaixatemp = make("mycaixatemp", kCaixaTempSql);
    myvendas = make("myvendas", kVendasSql);
    // Master-detail link: myvendas follows the current installment by matching its CodigoNota to
    // the detail's codigonota.
    myvendas->setMaster(MytbReceber, QStringLiteral("CodigoNota"), QStringLiteral("codigonota"));

    // Computed as the posting computes them: to today, or to the date of a
    // quote ("Calcular para").
    receivables::addDueFields(*MytbReceber, [this] { return dueDate(); });
    // The seller's name comes from MyFuncionario by CodigoFuncionario, which is why refreshSellers
    // runs before a search reopens the list.
    MytbReceber->addLookupField(
        QStringLiteral("funcionario"), cr::ColType::String, QStringLiteral("CodigoFuncionario"),
        MyFuncionario, QStringLiteral("CodigoFuncionario"), QStringLiteral("NomeFuncionario"));
    // Rows with a settlement date are hidden even when a search query returns them, so a row
    // settled elsewhere drops out on the next refresh.
    MytbReceber->setFilter(
        [](const cr::RecordView &r) { return r.isNull(QStringLiteral("DataQuitacao")); });
    MytbReceber->setFiltered(true);
}

// Only the rows the filtered list holds count, so the client's hidden or unlisted installments are
// left out; each amount is rounded to the cent with RD2 before it is added.
double SettlementList::clientTotalDue() const {
    const cr::Dataset *ds = MytbReceber;
    const QVariant client = ds->value(ds->currentRow(), QStringLiteral("CodigoCliente"));
    double total = 0;
    for (int r = 0; r < ds->rowCount(); ++r)
        if (ds->value(r, QStringLiteral("CodigoCliente")) == client)
            total += RD2(ds->value(r, QStringLiteral("MtotalPg")).toDouble());
    return total;
}

void SettlementList::refreshSellers() {
    // The sellers' names for the lookup, as they are now.
    if (MyFuncionario->isActive())
        MyFuncionario->refresh();
    else
        MyFuncionario->open();
}

// The bound search sets SQL and parameters only while the dataset is closed; the sellers are
// reloaded first so the reopened lookup is current.
void SettlementList::run(const cr::BoundSql &search) {
    refreshSellers();
    MytbReceber->close();
    search.applyTo(*MytbReceber);
    MytbReceber->open();
}

void SettlementList::searchText(receivables::TextSearch kind, const QString &typed) {
    run(receivables::settlementSearch(*MytbReceber->connection(), kind, typed));
}

// Both dates are bound as parameters of the date query; the sellers are refreshed before the open,
// as in run.
void SettlementList::searchDates(receivables::DateSearch kind, const QDate &dti,
                                 const QDate &dtf) {
    MytbReceber->close();
    MytbReceber->setSql(receivables::settlementDateSearch(kind));
    MytbReceber->setParam(QStringLiteral("Dti"), dti);
    MytbReceber->setParam(QStringLiteral("Dtf"), dtf);
    refreshSellers();
    MytbReceber->open();
}

}  // namespace settlement
