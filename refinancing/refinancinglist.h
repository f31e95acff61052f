#pragma once

#include <QObject>

#include "receivables/installments.h"

namespace cr {
class Connection;
class Dataset;
}  // namespace cr

namespace refinancing {

// The refinancing window's data: the open store-credit installments
// `MyReceber` with their days late and amount due today (information only:
// the amount refinanced is typed), the sale's items `Vendas` with their
// product names, the plans `tbParcela` and the card types `MyTipoCartao`.
class RefinancingList : public QObject {
    Q_OBJECT
public:
    // `plans` is the data module's plan list when there is one; otherwise the
    // list opens its own.
    RefinancingList(cr::Connection *conn, cr::Dataset *plans, QObject *parent = nullptr);

    static const char *const kDesignSql;
    static const char *const kVendasSql;
    static const char *const kProdutoSql;
    static const char *const kParcelaSql;
    static const char *const kTipoCartaoSql;

    cr::Dataset *MyReceber;
    cr::Dataset *Vendas;
    cr::Dataset *Produto;
    cr::Dataset *MyTipoCartao;
    cr::Dataset *tbParcela;

    // Plans and card types as they are now.
    void reopenChoices();
    // Lists what a note, a client code or a name finds (Nota, Codigo, Nome).
    void search(receivables::TextSearch kind, const QString &typed);
    // The items of the listed sales.
    void openSales();
};

}  // namespace refinancing
