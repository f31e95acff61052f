#include "data/rowwriter.h"

#include <QDate>
#include <cmath>

namespace cr {

Record::Record(const ResultSet &rs, int row)
    : m_rs(&rs), m_row(row >= 0 && row < rs.rows.size() ? &rs.rows[row] : nullptr) {
    m_index.reserve(rs.columns.size());
    // The first of two columns with one name wins, as in a dataset.
    for (int i = int(rs.columns.size()) - 1; i >= 0; --i)
        m_index.insert(rs.columns[i].name.toLower(), i);
}

int Record::indexOf(const QString &column) const {
    const int i = m_index.value(column.toLower(), -1);
    if (i < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(column));
    return i;
}

QVariant Record::value(const QString &column) const {
    if (!m_row) return {};
    const int i = indexOf(column);
    return m_row->value(i, m_rs->columns[i]);
}

bool Record::isNull(const QString &column) const {
    const QVariant v = value(column);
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
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

qint64 insertRow(Connection &c, const QString &table, const Values &values) {
    const TableInfo &info = c.tableInfo(table);
    QStringList names, holders;
    Params p;
    int i = 0;
    for (const auto &[column, value] : values.items()) {
        const QString name = QStringLiteral("p%1").arg(i++);
        names.append(QStringLiteral("`%1`").arg(column));
        holders.append(QLatin1Char(':') + name);
        p.set(name, info.fit(column, value));
    }
    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
              p);
    return qint64(c.lastInsertId());
}

qint64 updateRows(Connection &c, const QString &table, const Values &values, const QString &where,
                  const Params &whereParams) {
    const TableInfo &info = c.tableInfo(table);
    QStringList sets;
    Params p = whereParams;
    int i = 0;
    for (const auto &[column, value] : values.items()) {
        const QString name = QStringLiteral("set%1").arg(i++);
        sets.append(QStringLiteral("`%1` = :%2").arg(column, name));
        p.set(name, info.fit(column, value));
    }
    return c.execute(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QStringLiteral(", ")), where),
        p);
}

QString decimalText(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

}  // namespace cr
