/*
 * Scans SQL text once per call and marks each character that is plain SQL outside quotes, comments
 * and parentheses, while collecting :name parameter references. findKeyword matches keyword
 * sequences only on those marked characters, so words inside strings, comments or subqueries are
 * never found. addCondition and replaceCondition splice a condition after the first top-level
 * WHERE, or insert a new WHERE, in either case ahead of GROUP BY, HAVING, ORDER BY, LIMIT, FOR
 * UPDATE or LOCK IN. firstTable reads the name after the first top-level FROM, and returnsRows
 * tests the leading verb with a regular expression.
 */
#include "data/sqltext.h"

#include <QRegularExpression>
#include <QSet>

namespace cr::sqltext {

namespace {

// For every character: is it plain SQL at parenthesis depth 0?
// Also collects parameter references found in plain SQL at any depth.
struct Scan {
    // One flag per character of the text, true only for plain SQL at depth 0.
    QList<bool> top;
    QList<ParamRef> params;
};

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// With wantTop false, top stays empty, so such a Scan only serves its params and must not reach
// findKeyword.
Scan scan(const QString &s, bool wantTop = true) {
    Scan r;
    const int n = s.size();
    if (wantTop) r.top.fill(false, n);
    int depth = 0;
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        // A doubled quote stays inside the run, and an unclosed quote runs to the end of the text.
        // Characters in the run are never marked top.
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Quotes are doubled inside; the session runs with
            // NO_BACKSLASH_ESCAPES, so a backslash is an ordinary character.
            int j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
            continue;
        }
        // A comment is "#", "--" followed by whitespace, or "--" at the very end, so "--x" is not
        // a comment. The newline itself is then scanned as plain text.
        if (c == u'#' || (c == u'-' && i + 2 < n && s[i + 1] == u'-' && s[i + 2].isSpace()) ||
            (c == u'-' && i + 2 == n && s[i + 1] == u'-')) {
            while (i < n && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int j = s.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            continue;
        }
        if (c == u'(') {
            ++depth;
            ++i;
            continue;
        }
        if (c == u')') {
            // An unmatched ')' leaves the depth at 0 rather than going negative.
            if (depth > 0) --depth;
            ++i;
            continue;
        }
        // A preceding ':' excludes "::x", and the name must start with a letter or '_', so ":2" is
        // not a parameter. In "a = :cod1" the reference is {4, 5, "cod1"}: its offset, its length
        // with the colon, and its name without the colon.
        if (c == u':' && i + 1 < n && isNameStart(s[i + 1]) && (i == 0 || s[i - 1] != u':')) {
            int j = i + 1;
            while (j < n && isNameChar(s[j])) ++j;
            r.params.append({i, j - i, s.mid(i + 1, j - i - 1)});
            if (wantTop)
                for (int k = i; k < j; ++k) r.top[k] = false;
            i = j;
            continue;
        }
        // Parentheses and everything inside them stay false, so a WHERE in a subquery is never
        // taken for the outer one.
        if (wantTop && depth == 0) r.top[i] = true;
        ++i;
    }
    return r;
}

// Position of a top-level keyword sequence such as "ORDER BY", or -1.
int findKeyword(const QString &s, const Scan &sc, const QStringList &words, int from = 0,
                int *end = nullptr) {
    const int n = s.size();
    for (int i = from; i < n; ++i) {
        if (!sc.top[i]) continue;
        // A word boundary is required: WHERE inside "SOMEWHERE" is skipped because the 'E' before
        // it is a top name character.
        if (i > 0 && sc.top[i - 1] && isNameChar(s[i - 1])) continue;
        int p = i;
        bool ok = true;
        for (int w = 0; w < words.size() && ok; ++w) {
            if (w > 0) {
                // Between words, at least one whitespace character is needed and any run is
                // accepted, so "ORDER\n  BY" matches and "ORDERBY" does not.
                if (p >= n || !s[p].isSpace()) {
                    ok = false;
                    break;
                }
                while (p < n && s[p].isSpace()) ++p;
            }
            const QString &word = words[w];
            if (p + word.size() > n ||
                QStringView(s).mid(p, word.size()).compare(word, Qt::CaseInsensitive) != 0) {
                ok = false;
                break;
            }
            // Each character of each word must be plain top-level SQL, so a word that runs into a
            // comment or quote fails.
            for (int k = p; k < p + word.size(); ++k)
                if (!sc.top[k]) ok = false;
            p += word.size();
        }
        if (!ok) continue;
        // The same boundary applies after the last word, so "LIMITS" does not match LIMIT.
        if (p < n && isNameChar(s[p])) continue;
        if (end) *end = p;
        return i;
    }
    return -1;
}

// Start of the first clause that follows WHERE (or the end of the text).
int clauseAfterWhere(const QString &s, const Scan &sc, int from) {
    static const QList<QStringList> tails = {
        {QStringLiteral("GROUP"), QStringLiteral("BY")},
        {QStringLiteral("HAVING")},
        {QStringLiteral("ORDER"), QStringLiteral("BY")},
        {QStringLiteral("LIMIT")},
        {QStringLiteral("FOR"), QStringLiteral("UPDATE")},
        {QStringLiteral("LOCK"), QStringLiteral("IN")},
    };
    int best = s.size();
    for (const auto &t : tails) {
        // Every tail is searched from `from`, and the earliest one found wins.
        int p = findKeyword(s, sc, t, from);
        if (p >= 0 && p < best) best = p;
    }
    // Trailing semicolon or blanks stay after the clause.
    while (best > from && (s[best - 1].isSpace() || s[best - 1] == u';')) --best;
    return best;
}

QString rewriteWhere(const QString &sql, const QString &cond, bool keepOld) {
    const Scan sc = scan(sql);
    int whereEnd = 0;
    const int where = findKeyword(sql, sc, {QStringLiteral("WHERE")}, 0, &whereEnd);
    if (where >= 0) {
        const int tail = clauseAfterWhere(sql, sc, whereEnd);
        // For "SELECT * FROM t WHERE a=1 ORDER BY b" with cond "b>2", tail lands on the space
        // before ORDER and old is "a=1". The result is "SELECT * FROM t WHERE (a=1) AND (b>2)
        // ORDER BY b".
        const QString old = sql.mid(whereEnd, tail - whereEnd).trimmed();
        QString clause = keepOld && !old.isEmpty() ? QStringLiteral(" (%1) AND (%2)").arg(old, cond)
                                                   : QStringLiteral(" (%1)").arg(cond);
        QString rest = sql.mid(tail);
        // The tail was moved back over blanks and ';', so rest can start with ';', and a space is
        // put before it.
        if (!rest.isEmpty() && !rest[0].isSpace()) clause += u' ';
        return sql.left(whereEnd) + clause + rest;
    }
    // Without a WHERE, the tail clauses are searched from the top-level FROM, or from the start
    // when there is none, and the new WHERE goes just before them.
    int from = findKeyword(sql, sc, {QStringLiteral("FROM")});
    const int tail = clauseAfterWhere(sql, sc, from < 0 ? 0 : from);
    QString rest = sql.mid(tail);
    return sql.left(tail) + QStringLiteral(" WHERE (%1)").arg(cond) +
           (rest.isEmpty() || rest[0].isSpace() ? QString() : QStringLiteral(" ")) + rest;
}

}  // namespace

// Includes references inside parentheses and subqueries, but none inside quotes or comments.
QList<ParamRef> findParams(const QString &sql) { return scan(sql, false).params; }

// Duplicates are compared without case, and the first spelling is kept in order of appearance, so
// ":Cod ... :cod" gives ["Cod"].
QStringList paramNames(const QString &sql) {
    QStringList out;
    QSet<QString> seen;
    for (const auto &p : findParams(sql)) {
        const QString key = p.name.toLower();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(p.name);
    }
    return out;
}

QString addCondition(const QString &sql, const QString &cond) {
    return rewriteWhere(sql, cond, true);
}

QString replaceCondition(const QString &sql, const QString &cond) {
    return rewriteWhere(sql, cond, false);
}

QString firstTable(const QString &sql) {
    const Scan sc = scan(sql);
    int end = 0;
    if (findKeyword(sql, sc, {QStringLiteral("FROM")}, 0, &end) < 0) return {};
    int p = end;
    const int n = sql.size();
    while (p < n && sql[p].isSpace()) ++p;
    QString name;
    while (p < n) {
        // A backticked part is taken as written between the two backticks.
        if (sql[p] == u'`') {
            int q = sql.indexOf(u'`', p + 1);
            if (q < 0) break;
            name = sql.mid(p + 1, q - p - 1);
            p = q + 1;
        } else {
            int q = p;
            while (q < n && (isNameChar(sql[q]) || sql[q] == u'$')) ++q;
            if (q == p) break;
            name = sql.mid(p, q - p);
            p = q;
        }
        // For "db.`Cliente`" the loop passes "db" and returns "cliente".
        if (p < n && sql[p] == u'.') {
            ++p;  // schema-qualified: keep the last part
            continue;
        }
        break;
    }
    return name.toLower();
}

bool returnsRows(const QString &sql) {
    // Leading whitespace and opening parentheses are skipped, so "(SELECT 1)" and "show tables"
    // match while "INSERT ..." does not.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\(\\s*)*(SELECT|SHOW|DESCRIBE|DESC|EXPLAIN|WITH|VALUES|TABLE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

}  // namespace cr::sqltext
