#include "data/searchcondition.h"

#include <QRegularExpression>

#include "data/dataset.h"
#include "data/likepattern.h"

namespace cr {

namespace {

// Digits only, no leading zero unless "0" alone, at most 15 digits: a
// DOUBLE holds every such number exactly and writes it as these digits.
bool isPlainCode(const QString &t) {
    if (t.isEmpty() || t.size() > 15) return false;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return false;
    return t.size() == 1 || t[0] != u'0';
}

enum class CodeColumn { Number, NumberPadded, Text, Other };

CodeColumn classify(const TableColumn &c) {
    static const QStringList numbers = {QStringLiteral("tinyint"),   QStringLiteral("smallint"),
                                        QStringLiteral("mediumint"), QStringLiteral("int"),
                                        QStringLiteral("bigint"),    QStringLiteral("decimal"),
                                        QStringLiteral("double")};
    static const QStringList texts = {QStringLiteral("char"),       QStringLiteral("varchar"),
                                      QStringLiteral("tinytext"),   QStringLiteral("text"),
                                      QStringLiteral("mediumtext"), QStringLiteral("longtext")};
    if (texts.contains(c.dataType)) return CodeColumn::Text;
    // FLOAT writes only 6 significant digits: its text can match a code its
    // value does not equal.
    if (!numbers.contains(c.dataType)) return CodeColumn::Other;
    // ZEROFILL and decimal places change the text form, not the value.
    static const QRegularExpression scale(QStringLiteral(",\\s*([0-9]+)\\s*\\)"));
    const QRegularExpressionMatch m = scale.match(c.columnType);
    if (c.columnType.contains(QLatin1String("zerofill")) ||
        (m.hasMatch() && m.captured(1).toInt() > 0))
        return CodeColumn::NumberPadded;
    return CodeColumn::Number;
}

}  // namespace

BoundSql BoundSql::in(const QString &statement) const {
    BoundSql out = *this;
    out.sql = statement.arg(sql);
    return out;
}

void BoundSql::applyTo(Dataset &ds) const {
    ds.setSql(sql);
    for (const QString &name : params.names()) ds.setParam(name, params.value(name));
}

BoundSql likeCondition(const QString &column, const QString &typed, bool prefix,
                       const QString &param) {
    BoundSql b;
    b.sql = QStringLiteral("%1 LIKE(:%2) ESCAPE '\\'").arg(column, param);
    b.params.set(param, likePattern(typed, prefix));
    return b;
}

BoundSql exactCodeCondition(Connection &conn, const QString &table, const QString &column,
                            const QString &typed) {
    const QString param = QStringLiteral("codigo");
    const QString t = typed.trimmed();
    if (!isPlainCode(t)) return likeCondition(column, t, false, param);
    const TableInfo &info = conn.tableInfo(table);
    const int at = info.indexOf(column);
    const CodeColumn kind = at < 0 ? CodeColumn::Other : classify(info.columns[at]);
    BoundSql b;
    switch (kind) {
        case CodeColumn::Other:
            return likeCondition(column, t, false, param);
        case CodeColumn::Number:
            b.sql = QStringLiteral("%1 = :%2").arg(column, param);
            b.params.set(param, t.toLongLong());
            b.match = BoundSql::Match::Equal;
            return b;
        case CodeColumn::NumberPadded:
        case CodeColumn::Text: {
            // The equality picks the rows through the index, the LIKE keeps
            // those whose text is exactly the code.
            const QString number = QStringLiteral("%1n").arg(param);
            b.sql = QStringLiteral("(%1 = :%2 AND %1 LIKE(:%3) ESCAPE '\\')")
                        .arg(column, kind == CodeColumn::Text ? param : number, param);
            if (kind == CodeColumn::NumberPadded) b.params.set(number, t.toLongLong());
            b.params.set(param, t);
            b.match = BoundSql::Match::EqualAndLike;
            return b;
        }
    }
    return b;
}

}  // namespace cr
