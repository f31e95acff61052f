/*
 * Record reads one row of a ResultSet by column name and converts the stored value to text,
 * double, integer or date, turning NULL into an empty or zero result. insertRow and updateRows
 * build INSERT and UPDATE text as UTF-8 bytes. Column names go in backticks, and each value is
 * passed through the table's TableInfo::fit and then escaped by Connection::appendLiteral before
 * the connection executes the text. decimalText writes a double without a fraction when it is
 * whole.
 */
#include "data/rowwriter.h"

#include <QDate>
#include <cmath>

namespace cr {

// An index outside the result leaves m_row null, so isValid is false and value returns an invalid
// QVariant.
Record::Record(const ResultSet &rs, int row)
    : m_rs(&rs), m_row(row >= 0 && row < rs.rows.size() ? &rs.rows[row] : nullptr) {}

int Record::indexOf(const QString &column) const {
    // A few dozen columns: a scan beats building an index per row. The
    // first of two columns with one name wins, as in a dataset.
    const QList<ColumnMeta> &cols = m_rs->columns;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name == column) return i;
    // Runs only when no name matches exactly, so "CODIGO" still finds "Codigo".
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
    throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(column));
}

QVariant Record::value(const QString &column) const {
    // Checked before indexOf, so a record without a row returns an invalid value even for a name
    // that is not a column, instead of throwing.
    if (!m_row) return {};
    const int i = indexOf(column);
    return m_row->value(i, m_rs->columns[i]);
}

bool Record::isNull(const QString &column) const {
    const QVariant v = value(column);
    // Covers both a record without a row (invalid variant) and a NULL column value.
    return !v.isValid() || v.isNull();
}

QString Record::text(const QString &column) const {
    return isNull(column) ? QString() : value(column).toString();
}

double Record::number(const QString &column) const {
    return isNull(column) ? 0.0 : value(column).toDouble();
}

qint64 Record::integer(const QString &column) const {
    return isNull(column) ? 0 : value(column).toLongLong();
}

QDate Record::date(const QString &column) const {
    const QVariant v = value(column);
    // No NULL check here: a DATETIME value keeps only its date, and any other value goes through
    // toDate, which gives an invalid QDate for NULL.
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Statements are built here straight into the bytes sent, every value a
// literal escaped by the connection: these helpers run on every posting.
qint64 insertRow(Connection &c, const QString &table, const Values &values) {
    const TableInfo &info = c.tableInfo(table);
    QByteArray names, literals;
    names.reserve(values.items().size() * 24);
    literals.reserve(values.items().size() * 24);
    for (const auto &[column, value] : values.items()) {
        // The separator goes before every pair after the first, so names and literals always hold
        // the same count of entries.
        if (!names.isEmpty()) {
            names += ", ";
            literals += ", ";
        }
        names += '`';
        names += column.toUtf8();
        names += '`';
        // The value is cut to the column's width by fit before it is escaped.
        Connection::appendLiteral(literals, info.fit(column, value));
    }
    const QByteArray text = "INSERT INTO " + table.toUtf8() + " (" + names + ") VALUES (" +
                            literals + ')';
    // Alongside the full text goes a label holding only the verb and the table, not the values.
    c.executeText(text, QStringLiteral("INSERT INTO ") + table);
    return qint64(c.lastInsertId());
}

qint64 updateRows(Connection &c, const QString &table, const Values &values, const QString &where,
                  const Params &whereParams) {
    const TableInfo &info = c.tableInfo(table);
    QByteArray text = "UPDATE " + table.toUtf8() + " SET ";
    bool first = true;
    for (const auto &[column, value] : values.items()) {
        if (!first) text += ", ";
        first = false;
        text += '`';
        text += column.toUtf8();
        text += "` = ";
        Connection::appendLiteral(text, info.fit(column, value));
    }
    text += " WHERE ";
    // Unlike the SET values, the condition keeps its named parameters, and the connection expands
    // them from whereParams.
    text += c.expandUtf8(where, whereParams);
    return c.executeText(text, QStringLiteral("UPDATE ") + table + QStringLiteral(" ... WHERE ") +
                                   where);
}

QString decimalText(double v) {
    // Whole finite values below 1e15 go through qint64, so 3.0 gives "3" and -12.0 gives "-12".
    // The value 2.5 fails the trunc test and gives "2.5", and 1e15 itself falls to 'g' with 15
    // digits, giving "1e+15".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

}  // namespace cr
