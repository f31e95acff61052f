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
// Every table named after FROM or JOIN, lower-cased.
QStringList tablesRead(const QString &sql);
inline bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

}  // namespace cr::detail
