#pragma once

#include <QString>

namespace cr {

// A typed search text as the pattern of a LIKE: trimmed, "%" appended for
// prefix searches. A backslash is LIKE's escape character, so it is doubled
// and a typed "\" is searched as itself; "%" and "_" keep their wildcard
// meaning. The statement names the escape character (ESCAPE '\'): without
// it the server's default depends on the column's character set under
// NO_BACKSLASH_ESCAPES.
inline QString likePattern(const QString &typed, bool prefix) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (prefix) t += QLatin1Char('%');
    return t;
}

// The same pattern as a quoted literal (single quotes doubled).
inline QString likeLiteral(const QString &typed, bool prefix) {
    QString t = likePattern(typed, prefix);
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

}  // namespace cr
