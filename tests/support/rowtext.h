#pragma once

#include <QDate>
#include <QStringList>
#include <QVariant>

#include "data/resultset.h"
#include "tests/support/money.h"

namespace crtest {

// A cell as the suites compare it: NULL as "-", money as fixed text, dates
// dd/mm/yyyy, anything else as the server sent it.
inline QString cellText(const QVariant &v, cr::ColType type) {
    if (v.isNull()) return QStringLiteral("-");
    if (type == cr::ColType::Double) return money(v.toDouble());
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}

// Each row as its cells joined by '|', as "column=value" when `named`.
inline QStringList rowsText(const cr::ResultSet &rs, bool named) {
    QStringList out;
    for (const cr::Row &row : rs.rows) {
        QStringList cells;
        for (int i = 0; i < rs.columns.size(); ++i) {
            const QString t = cellText(row.value(i, rs.columns[i]), rs.columns[i].type);
            cells.append(named ? rs.columns[i].name + QLatin1Char('=') + t : t);
        }
        out.append(cells.join(QLatin1Char('|')));
    }
    return out;
}

}  // namespace crtest
