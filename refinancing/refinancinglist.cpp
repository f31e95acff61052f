/*
 * Builds the refinancing window's datasets on one connection and reopens them on demand. The open
 * installments `MyReceber` drive the sale items `Vendas` through a master link on note and client,
 * and `Vendas` takes product names from `Produto` by lookup. `reopenChoices` refills the plan and
 * card-type lists. `search` closes the items before the installments and puts the new statement on
 * the installments. `openSales` makes sure `Produto` is open before the items open.
 */
#include "refinancing/refinancinglist.h"

#include "data/dataset.h"
#include "data/searchcondition.h"

namespace refinancing {

// Installments with no `nfce` and with `pago` null, empty or "N"; `search` later applies its own
// bound statement to the same dataset.
const char *const RefinancingList::kDesignSql =
    "select * from receber where ((nfce is null) or (nfce=\"\")) and ((pago is null) or (pago = "
    "\"\") or (pago =\"N\"))";
const char *const RefinancingList::kVendasSql = "Select * From itenssaida";
const char *const RefinancingList::kProdutoSql = "Select * from produto order by codigoproduto";
const char *const RefinancingList::kParcelaSql = "Select * from parcela order by Descparcela";
const char *const RefinancingList::kTipoCartaoSql =
    "Select codigocartao,nomecartao From tipocartao Order By nomecartao";

RefinancingList::RefinancingList(cr::Connection *conn, cr::Dataset *plans, QObject *parent)
    : QObject(parent) {
    auto make = [&](const char *name, const char *sql) {
        return new cr::Dataset(conn, this, QString::fromLatin1(name), QString::fromUtf8(sql));
    };
    MyReceber = make("MyReceber", kDesignSql);
    Produto = make("Produto", kProdutoSql);
    Vendas = make("Vendas", kVendasSql);
    // Pairs CodigoNota with Codigonota and CodigoCliente with Codigocliente, so the items follow
    // the installment that is current.
    Vendas->setMaster(MyReceber, QStringLiteral("CodigoNota;CodigoCliente"),
                      QStringLiteral("Codigonota;Codigocliente"));
    Vendas->addLookupField(QStringLiteral("DescProduto"), cr::ColType::String,
                           QStringLiteral("Codigoproduto"), Produto,
                           QStringLiteral("CodigoProduto"), QStringLiteral("Descricao"));
    MyTipoCartao = make("MyTipoCartao", kTipoCartaoSql);
    // A dataset passed in is used as it is and is not created with this list as its parent; only
    // the one made here belongs to the list.
    tbParcela = plans ? plans : make("tbParcela", kParcelaSql);
    // The date comes from a function, so each call reads the date of that moment rather than the
    // date the window opened.
    receivables::addDueFields(*MyReceber, [] { return QDate::currentDate(); });
}

void RefinancingList::reopenChoices() {
    tbParcela->close();
    // The statement is set again before opening, so a shared plan list that holds some other
    // statement comes back as all plans in description order.
    tbParcela->setSql(QString::fromLatin1(kParcelaSql));
    tbParcela->open();
    MyTipoCartao->close();
    MyTipoCartao->open();
}

void RefinancingList::search(receivables::TextSearch kind, const QString &typed) {
    const cr::BoundSql sql = receivables::refinancingSearch(*MyReceber->connection(), kind, typed);
    // The items close first because they follow the installments through the master link.
    Vendas->close();
    MyReceber->close();
    sql.applyTo(*MyReceber);
    MyReceber->open();
}

void RefinancingList::openSales() {
    // `Produto` is the lookup source for DescProduto, so it must be open before the items; it is
    // opened only once and left open.
    if (!Produto->isActive()) Produto->open();
    Vendas->open();
}

}  // namespace refinancing
