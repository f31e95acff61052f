/*
 * Holds the four datasets behind the sales window, all on one connection. The two searches put
 * their condition into a SAIDA statement and open MySaida. showSale reloads the three child
 * datasets for one note. MySaida gets no SQL here, so its statement always comes from a search. A
 * client-side filter hides rows whose Tipopagamento is CANCELADO, on top of the NfCancelada test
 * in the SQL.
 */
#include "sales/salelist.h"

#include "data/dataset.h"
#include "data/searchcondition.h"

namespace sales {

// The %1 slot takes the condition that a search builds, through in().
const char *const SaleList::kSqlNota =
    "SELECT * FROM SAIDA WHERE (NfCancelada <>\"S\") and %1 ORDER BY CODIGONOTA";
const char *const SaleList::kSqlNome =
    "SELECT * FROM SAIDA WHERE (NfCancelada <>\"S\") and %1 ORDER BY CodigoNota";
// The lists of the selected sale, by its note exactly: a number in
// itenssaida, a text in receber and caixa, so each lookup uses its index.
const char *const SaleList::kItensSql =
    "SELECT * FROM ItensSaida WHERE Codigonota = :nota ORDER BY Contador";
const char *const SaleList::kReceberSql =
    "SELECT * FROM Receber WHERE CodigoNota = :nota ORDER BY Controle";
const char *const SaleList::kCaixaSql =
    "SELECT * FROM Caixa WHERE CodigoNota = :nota ORDER BY Controle";

SaleList::SaleList(cr::Connection *conn, QObject *parent) : QObject(parent) {
    // Every dataset is a child of this object and shares the given connection; a null SQL gives an
    // empty statement.
    auto make = [&](const char *name, const char *sql) {
        return new cr::Dataset(conn, this, QString::fromLatin1(name),
                               sql ? QString::fromLatin1(sql) : QString());
    };
    MySaida = make("MySaida", nullptr);
    MyItensSaida = make("MyItensSaida", kItensSql);
    MyReceber = make("MyReceber", kReceberSql);
    MyCaixa = make("MyCaixa", kCaixaSql);
    // A sale without a payment kind is not a cancelled one.
    MySaida->setFilter([](const cr::RecordView &r) {
        return r.asString(QStringLiteral("Tipopagamento")) != QLatin1String("CANCELADO");
    });
    MySaida->setFiltered(true);
}

void SaleList::searchByNote(const QString &typed) {
    // The exact-code condition is given the connection and the table and column names, while the
    // name search needs neither, only a prefix match on Cliente.
    cr::exactCodeCondition(*MySaida->connection(), QStringLiteral("SAIDA"),
                           QStringLiteral("CODIGONOTA"), typed)
        .in(QString::fromLatin1(kSqlNota))
        .applyTo(*MySaida);
    MySaida->open();
}

void SaleList::searchByName(const QString &typed) {
    cr::likeCondition(QStringLiteral("Cliente"), typed, true, QStringLiteral("texto"))
        .in(QString::fromLatin1(kSqlNome))
        .applyTo(*MySaida);
    MySaida->open();
}

qint64 SaleList::currentNote() const {
    // A closed list, or one with no current row, both count as no sale.
    if (!MySaida->isActive() || MySaida->currentRow() < 0) return -1;
    const QVariant v = MySaida->value(MySaida->currentRow(), QStringLiteral("Codigonota"));
    return v.isNull() ? -1 : v.toLongLong();
}

void SaleList::showSale(qint64 nota) {
    // All three are closed first, so with -1 they stay closed instead of still showing the
    // previous sale.
    for (cr::Dataset *ds : {MyItensSaida, MyReceber, MyCaixa}) ds->close();
    if (nota < 0) return;
    MyItensSaida->setParam(QStringLiteral("nota"), nota);
    MyReceber->setParam(QStringLiteral("nota"), QString::number(nota));
    MyCaixa->setParam(QStringLiteral("nota"), QString::number(nota));
    for (cr::Dataset *ds : {MyItensSaida, MyReceber, MyCaixa}) ds->open();
}

}  // namespace sales
