#pragma once

// The conditions every posting and every batch agrees on when it asks
// whether an installment may still be taken.

#include <QString>

namespace settlement {

// Not settled, not refinanced and not marked for a refinancing.
inline QString openCondition() {
    return QStringLiteral("DataQuitacao IS NULL AND (Pago IS NULL OR Pago NOT IN ('S','F'))");
}

// Open, of a sale not cancelled, and marked by no batch: a batch mark is a
// `TotalPg` set before the payment.
inline QString openAndUnclaimedCondition() {
    return openCondition() +
           QStringLiteral(" AND (NFCancelada IS NULL OR NFCancelada <> 'S') AND TotalPg IS NULL");
}

}  // namespace settlement
