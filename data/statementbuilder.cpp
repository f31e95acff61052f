/*
 * StatementBuilder turns one row of a dataset into an UPDATE, INSERT or DELETE for m_table, or
 * into a COUNT that reads a write back. A result column takes part only when its origin table is
 * m_table and it has an origin name. Values are cut to width through TableInfo::fit and escaped as
 * literals by the connection. where() finds the original row by the single key column or, without
 * one, by every mappable non-Bytes column, and update and remove then add LIMIT 1. m_columns is
 * held by reference, so that list must outlive the builder.
 */
#include "data/statementbuilder.h"

#include "data/dberror.h"

namespace cr {

namespace {
// Both an invalid variant and a NULL value count as NULL.
bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }
}  // namespace

StatementBuilder::StatementBuilder(Connection &conn, const QString &table,
                                   const QList<ColumnMeta> &columns, int keyCol)
    : m_conn(conn), m_table(table), m_columns(columns), m_keyCol(keyCol) {}

bool StatementBuilder::mapsToTable(int col) const {
    // With an empty table name, no column maps to the table.
    return !m_table.isEmpty() && m_columns[col].orgTable == m_table &&
           !m_columns[col].orgName.isEmpty();
}

QString StatementBuilder::where(const Row &orig) const {
    // The key is read from the original row, so an UPDATE that changes the key still finds the row
    // as it was.
    if (m_keyCol >= 0)
        return QStringLiteral("`%1` = %2")
            .arg(m_columns[m_keyCol].orgName,
                 m_conn.literal(orig.value(m_keyCol, m_columns[m_keyCol])));
    // No single key: match every column as it was read.
    QStringList conds;
    for (int i = 0; i < m_columns.size(); ++i) {
        // Bytes columns are left out of the fallback match.
        if (!mapsToTable(i) || m_columns[i].type == ColType::Bytes) continue;
        const QVariant v = orig.value(i, m_columns[i]);
        if (m_columns[i].type == ColType::Double && !isNullValue(v))
            // Compare doubles through their text, as the server sent them.
            conds.append(QStringLiteral("`%1` = %2")
                             .arg(m_columns[i].orgName, m_conn.literal(v.toDouble())));
        else
            conds.append(QStringLiteral("`%1` <=> %2").arg(m_columns[i].orgName, m_conn.literal(v)));
    }
    // Reached when no column maps to the table, leaving no way to find the row.
    if (conds.isEmpty()) throw DbError(QStringLiteral("Tabela '%1' sem chave.").arg(m_table));
    return conds.join(QStringLiteral(" AND "));
}

void StatementBuilder::assignmentsOf(const QList<int> &cols, QList<QVariant> &values,
                                     QStringList *names, QStringList *literals) const {
    const TableInfo &info = m_conn.tableInfo(m_table);
    for (int i : cols) {
        if (!mapsToTable(i)) continue;
        const QString col = m_columns[i].orgName;
        // values[i] is replaced in place, so the caller keeps the cut value it wrote.
        values[i] = info.fit(col, values[i]);
        names->append(QStringLiteral("`%1`").arg(col));
        literals->append(m_conn.literal(values[i]));
    }
}

QString StatementBuilder::update(const Row &orig, const QList<int> &changed,
                                 QList<QVariant> &values) const {
    QStringList names, lits;
    assignmentsOf(changed, values, &names, &lits);
    // Empty when no changed column maps to the table, so there is nothing to write.
    if (names.isEmpty()) return {};
    QStringList sets;
    for (int i = 0; i < names.size(); ++i) sets.append(names[i] + QStringLiteral(" = ") + lits[i]);
    return QStringLiteral("UPDATE `%1` SET %2 WHERE %3%4")
        .arg(m_table, sets.join(QStringLiteral(", ")), where(orig),
             m_keyCol < 0 ? QStringLiteral(" LIMIT 1") : QString());
}

QString StatementBuilder::insert(const QList<int> &given, QList<QVariant> &values) const {
    QStringList names, lits;
    assignmentsOf(given, values, &names, &lits);
    return QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
        .arg(m_table, names.join(QStringLiteral(", ")), lits.join(QStringLiteral(", ")));
}

QString StatementBuilder::remove(const Row &orig) const {
    return QStringLiteral("DELETE FROM `%1` WHERE %2%3")
        .arg(m_table, where(orig), m_keyCol < 0 ? QStringLiteral(" LIMIT 1") : QString());
}

QString StatementBuilder::countWritten(const QVariant &key, const QList<int> &changed,
                                      const QList<QVariant> &values) const {
    // Empty without a key column or with a NULL key.
    if (m_keyCol < 0 || isNullValue(key)) return {};
    QStringList conds{
        QStringLiteral("`%1` = %2").arg(m_columns[m_keyCol].orgName, m_conn.literal(key))};
    // The key column and Bytes columns are skipped, and <=> lets a written NULL count as held.
    for (int i : changed)
        if (mapsToTable(i) && i != m_keyCol && m_columns[i].type != ColType::Bytes)
            conds.append(QStringLiteral("`%1` <=> %2").arg(m_columns[i].orgName,
                                                           m_conn.literal(values[i])));
    return QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE %2")
        .arg(m_table, conds.join(QStringLiteral(" AND ")));
}

}  // namespace cr
