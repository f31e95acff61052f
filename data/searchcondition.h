#pragma once

#include <QString>

#include "data/connection.h"

namespace cr {

class Dataset;

// SQL text with named parameters and their values. The text never holds
// what the operator typed; the values travel as parameters.
struct BoundSql {
    QString sql;
    Params params;
    // How a client code was compared (tests and benches look).
    enum class Match { Like, Equal, EqualAndLike } match = Match::Like;

    // This condition in place of %1 in `statement` (a constant SQL text).
    BoundSql in(const QString &statement) const;
    // The statement and its values on `ds` (closed by setSql).
    void applyTo(Dataset &ds) const;
};

// `column LIKE(:param) ESCAPE '\'` with the typed text as its pattern
// (trimmed; "%" appended for a prefix search).
BoundSql likeCondition(const QString &column, const QString &typed, bool prefix,
                       const QString &param);

// A typed client code on `column` of `table`. Digits only, without a
// leading zero (or "0" alone), at most 15 digits: an equality the column's
// index answers, bound as a number on a numeric column and as text on a text
// column. It finds exactly the rows the exact LIKE below finds, because a
// number's text form is its plain digits (MariaDB and MySQL write a DOUBLE
// as the shortest text that reads back as the same value, and plain digits
// up to 15 places); where the column's text form can differ (ZEROFILL,
// decimals, a text column's trailing spaces, which PAD SPACE collations
// ignore in '=' but LIKE does not) the LIKE is kept beside the equality to
// filter the few rows the index gives. Anything else, and FLOAT or other
// column types, is `column LIKE(:codigo) ESCAPE '\'` with the typed text
// as an exact pattern, as it always was. The column's type is read once
// per connection.
BoundSql clientCodeCondition(Connection &conn, const QString &table, const QString &column,
                             const QString &typed);

}  // namespace cr
