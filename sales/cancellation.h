#pragma once

// Cancelling a sale: its items back to stock, its installments, items and
// cash rows deleted, the sale marked "CANCELADO" (or deleted), all as one
// unit of work. Plain values and a connection in; no widgets.

#include <QDate>
#include <QList>
#include <QString>

#include "data/connection.h"
#include "data/dberror.h"

namespace sales {

// What the notice of a cancellation tells about the sale, as the sale row
// stood before it was cancelled.
struct SaleFacts {
    qint64 nota = 0;      // Codigonota
    QString cliente;      // Cliente
    QString descParcela;  // Descparcela
    QDate data;           // Data
    double total = 0;     // Total
    double parcela = 0;   // Parcela
};

// An item whose product row was not found: its stock was not returned.
struct MissingProduct {
    QVariant codigoProduto;  // null when the item names no product
    QString produto;
    double qt = 0;
};

struct CancelResult {
    SaleFacts sale;
    int itemsReturned = 0;  // items whose quantity went back to stock
    QList<MissingProduct> missing;
    qint64 installmentsDeleted = 0;
    qint64 itemsDeleted = 0;
    qint64 cashDeleted = 0;
    bool resolvedAfterLoss = false;  // the COMMIT was lost and read back
};

enum class CancelMode {
    Mark,    // "&Cancela Venda": the sale stays, marked "CANCELADO"
    Delete,  // the sales grid's delete command: the sale row goes too
};

// Nothing was changed: the sale is gone or was cancelled meanwhile.
class Refused : public cr::DbError {
public:
    using cr::DbError::DbError;
};

QString alreadyCancelledMessage(qint64 nota);

// Runs the cancellation of sale `nota`. Throws Refused, or the connection's
// errors with nothing changed (or with the whole unit done once, after the
// connection came back under its loss policy).
CancelResult cancelSale(cr::Connection &c, qint64 nota, CancelMode mode);

// The statement texts, for the benchmark's plan check.
namespace sql {
extern const char *const kSale;
extern const char *const kItems;
extern const char *const kReturnStock;
extern const char *const kDeleteInstallments;
extern const char *const kDeleteItems;
extern const char *const kDeleteCash;
extern const char *const kMarkCancelled;
extern const char *const kDeleteSale;
extern const char *const kRecordNotice;
}  // namespace sql

// Records the outcome of the notice on its sale: cancelado 'S' or 'N'.
void recordNoticeOutcome(cr::Connection &c, qint64 nota, bool sent);

}  // namespace sales
