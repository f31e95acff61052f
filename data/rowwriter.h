#pragma once

// Small helpers for posting code: read a fetched row by column name, and
// write one row from column/value pairs, every value escaped by the
// connection and texts cut to their column's width first.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "data/connection.h"

namespace cr {

// One row of a result, read by column name without regard to case.
class Record {
public:
    Record() = default;
    Record(const ResultSet &rs, int row);
    bool isValid() const { return m_row != nullptr; }
    QVariant value(const QString &column) const;  // throws when the column is absent
    bool isNull(const QString &column) const;
    QString text(const QString &column) const;    // empty for NULL
    double number(const QString &column) const;   // 0 for NULL
    qint64 integer(const QString &column) const;
    QDate date(const QString &column) const;

private:
    int indexOf(const QString &column) const;

    const ResultSet *m_rs = nullptr;
    const Row *m_row = nullptr;

};

// Column/value pairs in the order they are written.
class Values {
public:
    Values &set(const QString &column, const QVariant &value) {
        m_items.append({column, value});
        return *this;
    }
    const QList<QPair<QString, QVariant>> &items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QList<QPair<QString, QVariant>> m_items;
};

// INSERT INTO table (...) VALUES (...); returns the new auto-increment key
// (0 when the table has none).
qint64 insertRow(Connection &c, const QString &table, const Values &values);

// UPDATE table SET ... WHERE `where` (which may name its own parameters in
// `whereParams`); returns the rows it matched.
qint64 updateRows(Connection &c, const QString &table, const Values &values, const QString &where,
                  const Params &whereParams);

// A value as the decimal text the suite writes into text columns: whole
// numbers without ".0" ("3"), others with up to 15 significant digits.
QString decimalText(double v);

}  // namespace cr
