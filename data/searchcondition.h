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

// A code typed to be found exactly (a client code, a note number) on
// `column` of `table`. Digits only, without a leading zero (or "0" alone), at
// most 15 digits: an equality the column's index answers, bound as a number
// on a numeric column and as text on a text column. It finds exactly the
// rows of the exact LIKE used for anything else: on a number, LIKE compares
// its text form, which for integers and DOUBLE is the plain digits (the
// server writes a DOUBLE as the shortest text that reads back as the same
// value, and up to 15 places without an exponent), so "0123" or a 16-digit
// code can never be equal to what LIKE finds. Where the text form can differ
// from the value (ZEROFILL, decimal places, a text column's trailing
// spaces, which PAD SPACE collations ignore in '=' but LIKE does not) the
// LIKE stays beside the equality to filter the few rows the index gives.
// Anything else, and FLOAT or other column types, keeps
// `column LIKE(:codigo) ESCAPE '\'` with the typed text as the pattern. The
// column's type is read once per connection.
BoundSql exactCodeCondition(Connection &conn, const QString &table, const QString &column,
                            const QString &typed);

}  // namespace cr
