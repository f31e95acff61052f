#include "data/rowwriter.h"

#include <QDate>
#include <cmath>

namespace cr {

Record::Record(const ResultSet &rs, int row)
    : m_rs(&rs), m_row(row >= 0 && row < rs.rows.size() ? &rs.rows[row] : nullptr) {}

int Record::indexOf(const QString &column) const {
    // A few dozen columns: a scan beats building an index per row. The
    // first of two columns with one name wins, as in a dataset.
    const QList<ColumnMeta> &cols = m_rs->columns;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name == column) return i;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
    throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(column));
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
        const QString name = QLatin1Char('p') + QString::number(i++);
        names.append(QLatin1Char('`') + column + QLatin1Char('`'));
        holders.append(QLatin1Char(':') + name);
        p.append(name, info.fit(column, value));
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
        const QString name = QLatin1String("set") + QString::number(i++);
        sets.append(QLatin1Char('`') + column + QLatin1String("` = :") + name);
        p.append(name, info.fit(column, value));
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
