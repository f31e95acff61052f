#pragma once

// How the installment lists show a row and their columns.

#include <QColor>
#include <QDate>
#include <optional>

#include "widgets/datasetmodel.h"

namespace cr {

// The background of an installment's row in the lists: red when overdue,
// green when settled and not reported to the credit-protection service.
std::optional<QColor> installmentRowColor(const RecordView &r, const QDate &today);
// An installment list's columns with "Multa" (the late fee, field `multa`)
// just before the column titled `before` when the shop charges a fee
// (MULTARECEBER above 0); unchanged otherwise.
QList<DatasetModel::Column> withFeeColumn(QList<DatasetModel::Column> cols, const QString &before);

}  // namespace cr
