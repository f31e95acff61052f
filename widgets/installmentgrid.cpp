/*
 * Holds the shared display rules of the installment lists. The row colour follows
 * ReceberData::rowTone for the given day. The optional fee column is added to a column list only
 * when the shop's setting charges a fee.
 */
#include "widgets/installmentgrid.h"

#include <algorithm>

#include "core/settings.h"
#include "receivables/receberdata.h"

namespace cr {

std::optional<QColor> installmentRowColor(const RecordView &r, const QDate &today) {
    switch (ReceberData::rowTone(r, today)) {
        case ReceberData::RowTone::Overdue:
            return QColor(255, 130, 130);
        case ReceberData::RowTone::SettledUnreported:
            return QColor(192, 220, 192);
        case ReceberData::RowTone::Normal:
            break;
    }
    // Normal rows get no colour and keep the view's default background.
    return std::nullopt;
}

QList<DatasetModel::Column> withFeeColumn(QList<DatasetModel::Column> cols, const QString &before) {
    // Written as !(x > 0), so zero, negative and NaN settings all leave the columns unchanged.
    if (!(settings().multaReceber > 0)) return cols;
    // When no column has the title `before`, `at` is end() and the fee column is appended last.
    const auto at = std::find_if(cols.begin(), cols.end(),
                                 [&](const DatasetModel::Column &c) { return c.title == before; });
    // The column has title "Multa", field "multa", money format and width 70.
    cols.insert(at,
                {QStringLiteral("Multa"), QStringLiteral("multa"), QStringLiteral("#,##0.00"), 70});
    return cols;
}

}  // namespace cr
