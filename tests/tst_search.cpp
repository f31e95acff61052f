// Client-code searches against a real server: the equality that the
// client-code index answers finds exactly the rows of the LIKE the windows
// always ran, on a numeric and on a text column; anything else keeps the LIKE.
#include <QtTest>

#include "data/likepattern.h"
#include "data/searchcondition.h"
#include "receivables/receberdata.h"
#include "tests/support/testdb.h"

using namespace cr;

namespace {
QVariant cell(const ResultSet &rs, int row, const QString &column) {
    for (int i = 0; i < rs.columns.size(); ++i)
        if (rs.columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return rs.rows[row].value(i, rs.columns[i]);
    return {};
}

// The main list's code search as it was written before the equality.
const char *const kLegacyCodeSql =
    "SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\")  and ((Pago <> \"F\") or "
    "(Pago is null)) and CODIGOCLIENTE LIKE(%1) ESCAPE '\\' ORDER BY CODIGOCLIENTE";
}  // namespace

class TstSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    std::unique_ptr<Connection> conn;
    QString columnType;

    // receber with CodigoCliente of `type`: ten rows every type holds, a few
    // only a text or a DOUBLE column can tell apart, and 500 others so the
    // optimizer has a table worth an index.
    void useColumn(const QString &type) {
        if (type == columnType) return;
        db->exec("DELETE FROM receber");
        db->exec(
            QString("ALTER TABLE receber MODIFY CodigoCliente %1 NULL DEFAULT NULL").arg(type));
        QString codes =
            "(1,1234),(2,1234),(3,12340),(4,123),(5,0),(6,NULL),(7,123456789012345),"
            "(8,1234567890123456),(9,1234.5),(10,120)";
        if (type.startsWith("VARCHAR")) codes += ",(20,'1234 '),(21,'0123'),(22,'12a')";
        if (type == "DOUBLE") codes += ",(20,1234.0000000000002e0)";
        db->exec("INSERT INTO receber (Controle, CodigoCliente) VALUES " + codes);
        db->exec(
            "INSERT INTO receber (Controle, CodigoCliente) SELECT 1000 + seq, 5000 + seq "
            "FROM seq_1_to_500");
        db->exec("UPDATE receber SET Nome = 'CLIENTE', NfCancelada = 'N'");
        db->exec("ANALYZE TABLE receber");
        // The column's type is read once per connection.
        conn = db->connect();
        columnType = type;
    }

    QString controles(const QString &sql, const Params &params = {}) {
        const ResultSet rs = conn->select(sql, params);
        QList<int> ids;
        for (int i = 0; i < rs.rows.size(); ++i) ids.append(cell(rs, i, "Controle").toInt());
        std::sort(ids.begin(), ids.end());
        QStringList out;
        for (int id : ids) out.append(QString::number(id));
        return out.join(u',');
    }

private slots:
    void initTestCase() { db = std::make_unique<crtest::TestDb>("search"); }

    void codeSearchFindsTheLikeRows_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("match");
        const int like = int(BoundSql::Match::Like);
        const int equal = int(BoundSql::Match::Equal);
        const int both = int(BoundSql::Match::EqualAndLike);
        struct Column {
            const char *name, *type;
            int plainMatch;
            const char *leadingZero, *prefix, *letters, *digits16;
        };
        // What each column's LIKE finds, worked out from the rows' text forms:
        // a DOUBLE writes 1234567890123456 as "1.234567890123456e15" and
        // 1234.0000000000002 in full; BIGINT stores 1234.5 as 1235; text
        // keeps "1234 ", "0123" and "12a" as typed.
        const Column columns[] = {
            {"double", "DOUBLE", equal, "", "1,2,3,4,7,9,10,20", "", ""},
            {"bigint", "BIGINT", equal, "", "1,2,3,4,7,8,9,10", "", "8"},
            {"varchar", "VARCHAR(20)", both, "21", "1,2,3,4,7,8,9,10,20,22", "22", "8"},
        };
        for (const Column &c : columns) {
            auto row = [&](const char *what, const char *typed, const char *expected, int match) {
                QTest::addRow("%s: %s", c.name, what) << c.type << typed << expected << match;
            };
            row("plain code", "1234", "1,2", c.plainMatch);
            row("plain code typed with spaces", " 1234 ", "1,2", c.plainMatch);
            row("zero alone", "0", "5", c.plainMatch);
            row("15 digits", "123456789012345", "7", c.plainMatch);
            row("leading zero", "0123", c.leadingZero, like);
            row("wildcard", "12%", c.prefix, like);
            row("letters", "12a", c.letters, like);
            row("16 digits", "1234567890123456", c.digits16, like);
        }
    }
    void codeSearchFindsTheLikeRows() {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(int, match);
        useColumn(column);
        const BoundSql search =
            ReceberData::textSearchSql(*conn, ReceberData::TextSearch::Codigo, typed);
        QCOMPARE(controles(search.sql, search.params), expected);
        QCOMPARE(controles(QString(kLegacyCodeSql).arg(likeLiteral(typed, false))), expected);
        QCOMPARE(int(search.match), match);
        QVERIFY2(!search.sql.contains(typed.trimmed()), qPrintable(search.sql));
    }

    void codeSearchUsesTheIndex_data() {
        QTest::addColumn<QString>("column");
        QTest::newRow("DOUBLE") << "DOUBLE";
        QTest::newRow("BIGINT") << "BIGINT";
        QTest::newRow("VARCHAR") << "VARCHAR(20)";
    }
    void codeSearchUsesTheIndex() {
        QFETCH(QString, column);
        useColumn(column);
        const BoundSql search =
            ReceberData::textSearchSql(*conn, ReceberData::TextSearch::Codigo, "1234");
        const ResultSet plan = conn->select("EXPLAIN " + search.sql, search.params);
        QCOMPARE(plan.rows.size(), 1);
        const QString type = cell(plan, 0, "type").toString();
        const QString key = cell(plan, 0, "key").toString();
        QVERIFY2(type == "ref" || type == "const", qPrintable(type));
        QCOMPARE(key, QString("ix_receber_codigocliente"));
    }
};

QTEST_GUILESS_MAIN(TstSearch)
#include "tst_search.moc"
