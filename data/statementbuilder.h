#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "data/connection.h"
#include "data/resultset.h"

namespace cr {

// Builds the INSERT, UPDATE and DELETE statements a dataset writes for one
// row of its update table. Values become literals escaped by the client
// library, texts are cut to their column's width first.
class StatementBuilder {
public:
    // `keyCol` is the column of the table's single key in `columns`, or -1:
    // then a row is found by every column it was read with.
    StatementBuilder(Connection &conn, const QString &table, const QList<ColumnMeta> &columns,
                     int keyCol);

    // True when column `col` of the result is a column of the update table.
    bool mapsToTable(int col) const;
    // The WHERE condition that finds `orig` again.
    QString where(const Row &orig) const;
    // UPDATE of the columns in `changed` of `orig` to `values` (indexed by
    // column, cut to width in place); empty when none of them is written.
    QString update(const Row &orig, const QList<int> &changed, QList<QVariant> &values) const;
    // INSERT of the columns in `given` with `values`.
    QString insert(const QList<int> &given, QList<QVariant> &values) const;
    QString remove(const Row &orig) const;
    // A SELECT COUNT(*) that finds the row by key only when it holds `values`
    // in the columns `changed`: how a lost COMMIT is read back. Empty
    // without a key.
    QString countWritten(const QVariant &key, const QList<int> &changed,
                         const QList<QVariant> &values) const;

private:
    void assignmentsOf(const QList<int> &cols, QList<QVariant> &values, QStringList *names,
                          QStringList *literals) const;

    Connection &m_conn;
    QString m_table;
    const QList<ColumnMeta> &m_columns;
    int m_keyCol;
};

}  // namespace cr
