#pragma once

// Helpers shared by the files of the dataset implementation.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "data/dberror.h"

namespace cr::detail {

std::function<void(const DbError &)> &errorReporter();
QStringList splitFields(const QString &s);
// Values joined into one text, for indexes and comparisons.
QString keyText(const QList<QVariant> &values);
inline bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

}  // namespace cr::detail
