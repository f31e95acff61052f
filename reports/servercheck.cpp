/*
 * Checks a database server against what the program needs and reports each finding as a CheckLine
 * at level OK, AVISO or ERRO. checkServer opens one connection and reads version, account,
 * lower_case_table_names, current database and server clock in a single query. When a database is
 * set, it then checks the charset, compares information_schema's columns and leading index columns
 * with the schema parsed from the embedded schema SQL, and inspects the account's global and
 * schema grants. runServerCheck prints every line and turns any ERRO into ExitCheck. A failed open
 * stops after one line, and a later DbError ends the checks with one more.
 */
#include "reports/servercheck.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <cmath>

#include "core/settings.h"
#include "data/connectionfactory.h"
#include "reports/headless.h"
#include "schema_sql.h"  // generated from data/schema.sql: kSchemaSql

namespace reports {

namespace {

using cr::Row;

// Decodes the column's raw bytes as UTF-8.
QString text(const Row &r, int col) { return QString::fromUtf8(r.raw(col)); }

// ok, aviso and erro build a CheckLine at their level, so each finding reads as one call.
CheckLine ok(const QString &t) { return {CheckLine::Ok, t}; }
CheckLine aviso(const QString &t) { return {CheckLine::Aviso, t}; }
CheckLine erro(const QString &t) { return {CheckLine::Erro, t}; }

// The operator's sentence and the server's text on one line.
QString oneLine(const cr::DbError &e) {
    // Unlike the export's version, the server's part is trimmed too. Later line breaks are kept as
    // they are.
    QString t = e.message().trimmed();
    const qsizetype nl = t.indexOf(u'\n');
    if (nl > 0) t = t.left(nl).trimmed() + QStringLiteral(" — ") + t.mid(nl + 1).trimmed();
    return t;
}

// What every function of the program needs on the shop's schema.
const QStringList kNeeded = {QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                             QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                             QStringLiteral("CREATE TEMPORARY TABLES")};

// A schema name of a grant matches with SQL wildcards ('%', '_', '\_').
bool grantMatches(const QString &pattern, const QString &db) {
    // Translates the grant's pattern into a regular expression. A backslash takes the next
    // character literally, '%' becomes ".*", '_' becomes '.', and everything else is escaped.
    // Example: "loja\_db%" matches "loja_db2" but not "lojaXdb", while "loja_db" matches
    // "lojaXdb". A trailing lone backslash is matched literally.
    QString rx;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size())
            rx += QRegularExpression::escape(QString(pattern[++i]));
        else if (c == u'%')
            rx += QStringLiteral(".*");
        else if (c == u'_')
            rx += u'.';
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchored, so the whole schema name must match, and case-insensitive.
    return QRegularExpression(QRegularExpression::anchoredPattern(rx),
                              QRegularExpression::CaseInsensitiveOption)
        .match(db)
        .hasMatch();
}

// Splits at the last '@', so a user part containing '@' stays whole: "app@localhost" becomes
// "'app'@'localhost'", the form GRANTEE holds.
QString quotedAccount(const QString &currentUser) {
    // CURRENT_USER() gives user@host; the grant tables write 'user'@'host'.
    const qsizetype at = currentUser.lastIndexOf(u'@');
    return QStringLiteral("'%1'@'%2'").arg(currentUser.left(at), currentUser.mid(at + 1));
}

using Columns = QHash<QString, QHash<QString, QString>>;  // table -> column -> data type

// Names and types are lowercased on both sides, so the comparison ignores case whatever the
// server's setting. The server's map is returned even when something is missing, so checkIndexes
// can skip what is absent. Produces exactly one line: an OK with the counts, or one ERRO joining
// every missing table, missing column and type mismatch.
Columns checkSchema(cr::Connection &c, QList<CheckLine> &out) {
    const cr::ResultSet cols = c.select(
        QStringLiteral("SELECT LOWER(TABLE_NAME), LOWER(COLUMN_NAME), LOWER(DATA_TYPE) FROM "
                       "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"));
    Columns have;
    for (const Row &r : cols.rows) have[text(r, 0)].insert(text(r, 1), text(r, 2));

    const QList<ExpectedTable> expected = expectedSchema();
    QStringList missingTables, missingColumns, otherFamily;
    // Counts only the columns of tables found on the server.
    int columnCount = 0;
    for (const ExpectedTable &t : expected) {
        const auto table = have.constFind(t.name.toLower());
        if (table == have.constEnd()) {
            missingTables << t.name;
            continue;
        }
        for (const ExpectedColumn &col : t.columns) {
            ++columnCount;
            const auto type = table->constFind(col.name.toLower());
            if (type == table->constEnd()) {
                missingColumns << t.name + u'.' + col.name;
            } else if (typeFamily(*type) != col.family) {
                const QString fam = typeFamily(*type);
                otherFamily << QStringLiteral("%1.%2 é %3 (%4), o programa espera %5")
                                   .arg(t.name, col.name,
                                        fam.isEmpty() ? QStringLiteral("outro tipo") : fam, *type,
                                        col.family);
            }
        }
    }
    if (missingTables.isEmpty() && missingColumns.isEmpty() && otherFamily.isEmpty()) {
        out << ok(QStringLiteral("Tabelas e colunas: as %1 tabelas e %2 colunas que o programa lê "
                                 "e grava estão presentes, com tipos compatíveis.")
                      .arg(expected.size())
                      .arg(columnCount));
        return have;
    }
    QStringList parts;
    if (!missingTables.isEmpty())
        parts
            << QStringLiteral("faltam as tabelas %1").arg(missingTables.join(QStringLiteral(", ")));
    if (!missingColumns.isEmpty())
        parts << QStringLiteral("faltam as colunas %1")
                     .arg(missingColumns.join(QStringLiteral(", ")));
    if (!otherFamily.isEmpty()) parts << otherFamily.join(QStringLiteral("; "));
    out << erro(QStringLiteral("Tabelas e colunas: %1.").arg(parts.join(QStringLiteral("; "))));
    return have;
}

// Indexes on a missing table or column are left to the error above.
void checkIndexes(cr::Connection &c, const Columns &have, QList<CheckLine> &out) {
    // Only SEQ_IN_INDEX = 1 rows are read, so an expected index counts as present when its column
    // leads some index on that table, whatever that index is named.
    const cr::ResultSet idx = c.select(QStringLiteral(
        "SELECT LOWER(TABLE_NAME), LOWER(COLUMN_NAME) FROM information_schema.STATISTICS "
        "WHERE TABLE_SCHEMA = DATABASE() AND SEQ_IN_INDEX = 1"));
    QSet<QString> firstColumns;  // "table.column"
    for (const Row &r : idx.rows) firstColumns.insert(text(r, 0) + u'.' + text(r, 1));

    int needed = 0, missing = 0;
    for (const ExpectedTable &t : expectedSchema()) {
        const auto table = have.constFind(t.name.toLower());
        if (table == have.constEnd()) continue;
        for (const auto &[name, column] : t.indexes) {
            // Columns missing from the server are skipped here, having already been reported by
            // checkSchema.
            if (!table->contains(column.toLower())) continue;
            ++needed;
            if (firstColumns.contains(t.name.toLower() + u'.' + column.toLower())) continue;
            ++missing;
            // One AVISO per missing index, carrying the ALTER statement to create it online with
            // the expected index name.
            out << aviso(QStringLiteral("Índice ausente em %1(%2): buscas e baixas ficam lentas. "
                                        "Crie fora do horário de expediente: ALTER TABLE `%1` ADD "
                                        "INDEX `%3` (`%2`), ALGORITHM=INPLACE, LOCK=NONE;")
                             .arg(t.name, column, name));
        }
    }
    // The OK line appears only when no index is missing. Example: 12 needed, none missing gives
    // "os 12 índices".
    if (missing == 0)
        out << ok(QStringLiteral("Índices: os %1 índices das buscas e baixas estão presentes.")
                      .arg(needed));
}

// Reads only global grants (USER_PRIVILEGES) and schema grants (SCHEMA_PRIVILEGES) for the quoted
// account. Missing privileges give one ERRO with the GRANT to run, and excess gives one AVISO. OK
// is given only when nothing is missing and nothing is in excess, so an account can get both ERRO
// and AVISO.
void checkPrivileges(cr::Connection &c, const QString &currentUser, const QString &db,
                     QList<CheckLine> &out) {
    const QString grantee = quotedAccount(currentUser);
    const QString account = currentUser;
    cr::Params p;
    p.set(QStringLiteral("g"), grantee);
    QSet<QString> have;
    QStringList global, extraSchema, otherSchemas;
    bool grantOption = false;
    const cr::ResultSet g =
        c.select(QStringLiteral(
                     "SELECT PRIVILEGE_TYPE, IS_GRANTABLE FROM information_schema.USER_PRIVILEGES "
                     "WHERE GRANTEE = :g"),
                 p);
    for (const Row &r : g.rows) {
        const QString priv = text(r, 0);
        // Any row marked grantable, global or per schema, counts as GRANT OPTION.
        grantOption = grantOption || text(r, 1) == u"YES";
        // USAGE means no privilege at all, so it is neither listed nor counted.
        if (priv == u"USAGE") continue;
        global << priv;
        // A global privilege covers every schema, so it also counts toward what the database
        // needs.
        have.insert(priv);
    }
    const cr::ResultSet s =
        c.select(QStringLiteral("SELECT TABLE_SCHEMA, PRIVILEGE_TYPE, IS_GRANTABLE FROM "
                                "information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE = :g"),
                 p);
    for (const Row &r : s.rows) {
        const QString schema = text(r, 0), priv = text(r, 1);
        grantOption = grantOption || text(r, 2) == u"YES";
        // Grants on schemas matching the database add to what is held. Privileges beyond kNeeded,
        // and other schemas, are each listed once.
        if (grantMatches(schema, db)) {
            have.insert(priv);
            if (!kNeeded.contains(priv) && !extraSchema.contains(priv)) extraSchema << priv;
        } else if (!otherSchemas.contains(schema)) {
            otherSchemas << schema;
        }
    }

    QStringList missing;
    for (const QString &n : kNeeded)
        if (!have.contains(n)) missing << n;
    // Missing privileges are listed in kNeeded's order.
    if (!missing.isEmpty())
        out << erro(QStringLiteral("Privilégios: falta à conta %1 no banco `%2`: %3. Como "
                                   "administrador: GRANT SELECT, INSERT, UPDATE, DELETE, CREATE "
                                   "TEMPORARY TABLES ON `%2`.* TO %4;")
                        .arg(account, db, missing.join(QStringLiteral(", ")), grantee));

    QStringList more;
    // With 20 or more global privileges the list is summed up as "all privileges" rather than
    // spelled out.
    if (!global.isEmpty())
        more << (global.size() >= 20
                     ? QStringLiteral("todos os privilégios em todos os bancos (*.*)")
                     : QStringLiteral("privilégios em todos os bancos (*.*): %1")
                           .arg(global.join(QStringLiteral(", "))));
    if (grantOption) more << QStringLiteral("GRANT OPTION");
    if (!extraSchema.isEmpty())
        more << QStringLiteral("%1 em `%2`").arg(extraSchema.join(QStringLiteral(", ")), db);
    if (!otherSchemas.isEmpty())
        more << QStringLiteral("privilégios em outros bancos (%1)")
                    .arg(otherSchemas.join(QStringLiteral(", ")));
    if (!more.isEmpty())
        out << aviso(QStringLiteral("Privilégios: a conta %1 tem muito mais do que o programa "
                                    "precisa (%2). Crie uma conta só para ele (USUARIOBANCO e "
                                    "SENHABANCO) com SELECT, INSERT, UPDATE, DELETE e CREATE "
                                    "TEMPORARY TABLES em `%3`.")
                         .arg(account, more.join(QStringLiteral("; ")), db));
    else if (missing.isEmpty())
        out << ok(
            QStringLiteral("Privilégios: a conta %1 tem exatamente o que o programa precisa "
                           "em `%2` (SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES).")
                .arg(account, db));
}

// Works on the absolute value, and the caller words the sign. Examples: 45 gives "45 s", 125 gives
// "2 min 5 s", 3725 gives "1 h 2 min" (seconds dropped).
QString duration(qint64 seconds) {
    seconds = std::llabs(seconds);
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

}  // namespace

QString CheckLine::formatted() const {
    // level is used directly as the index, taking Ok, Aviso and Erro as 0, 1 and 2.
    static const char *const kPrefix[] = {"OK: ", "AVISO: ", "ERRO: "};
    return QString::fromLatin1(kPrefix[level]) + text;
}

// Sorts a MySQL DATA_TYPE into one of four families, ignoring case, so "INT" and "int" agree. It
// is used both for the server's types and for the schema file's. "year" counts as a number and
// "enum"/"set" as text, and any other type gives an empty string.
QString typeFamily(const QString &dataType) {
    static const QSet<QString> number = {
        QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
        QStringLiteral("int"),     QStringLiteral("integer"),  QStringLiteral("bigint"),
        QStringLiteral("decimal"), QStringLiteral("numeric"),  QStringLiteral("float"),
        QStringLiteral("double"),  QStringLiteral("real"),     QStringLiteral("bit"),
        QStringLiteral("year")};
    static const QSet<QString> textual = {QStringLiteral("char"),       QStringLiteral("varchar"),
                                          QStringLiteral("tinytext"),   QStringLiteral("text"),
                                          QStringLiteral("mediumtext"), QStringLiteral("longtext"),
                                          QStringLiteral("enum"),       QStringLiteral("set")};
    static const QSet<QString> date = {QStringLiteral("date"), QStringLiteral("datetime"),
                                       QStringLiteral("timestamp"), QStringLiteral("time")};
    static const QSet<QString> binary = {QStringLiteral("binary"),     QStringLiteral("varbinary"),
                                         QStringLiteral("tinyblob"),   QStringLiteral("blob"),
                                         QStringLiteral("mediumblob"), QStringLiteral("longblob")};
    const QString t = dataType.toLower();
    if (number.contains(t)) return QStringLiteral("número");
    if (textual.contains(t)) return QStringLiteral("texto");
    if (date.contains(t)) return QStringLiteral("data");
    if (binary.contains(t)) return QStringLiteral("binário");
    return {};
}

// Reads the schema SQL line by line and expects one item per line. "CREATE TABLE `x`" opens a
// table and a line starting with ')' closes it. Inside a table, a KEY/INDEX line adds an index on
// its first column, and a line starting with a backticked name adds a column whose type word stops
// at '(': "`Codigo` int(11) NOT NULL" gives Codigo, número. Blank lines, "--" comments and lines
// outside a table are ignored.
QList<ExpectedTable> parseSchema(const QString &sql) {
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE `(\\w+)`"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^`(\\w+)`\\s+(\\w+)"));
    static const QRegularExpression key(
        QStringLiteral("^(?:UNIQUE\\s+)?(?:KEY|INDEX)\\s+`(\\w+)`\\s*\\(`(\\w+)`"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression primary(QStringLiteral("\\bPRIMARY KEY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<ExpectedTable> out;
    ExpectedTable *current = nullptr;
    for (const QString &raw : sql.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("--")) || line.isEmpty()) continue;
        // current is taken right after the append, and out grows only at the next CREATE, which
        // replaces current, so the pointer stays valid for the table's lines.
        if (const auto m = create.match(line); m.hasMatch()) {
            out.append({m.captured(1), {}, {}});
            current = &out.last();
            continue;
        }
        if (!current) continue;
        if (line.startsWith(u')')) {
            current = nullptr;
            continue;
        }
        if (const auto m = key.match(line); m.hasMatch()) {
            current->indexes.append({m.captured(1), m.captured(2)});
            continue;
        }
        if (const auto m = column.match(line); m.hasMatch()) {
            const QString family = typeFamily(m.captured(2));
            current->columns.append({m.captured(1), family});
            // Rows are updated and deleted by their key.
            if (primary.match(line).hasMatch())
                current->indexes.append({QStringLiteral("PRIMARY"), m.captured(1)});
        }
    }
    return out;
}

QList<ExpectedTable> expectedSchema() {
    // Parsed once, on the first call, and the same list is returned afterwards.
    static const QList<ExpectedTable> schema = parseSchema(QString::fromUtf8(kSchemaSql));
    return schema;
}

QList<CheckLine> checkServer(const cr::Settings &s) {
    QList<CheckLine> out;
    // An unreadable ini is an ERRO, but the check goes on with the default values.
    if (!s.iniReadable)
        out << erro(QStringLiteral("Admin.ini não encontrado ou ilegível em %1: valem os valores "
                                   "padrão.")
                        .arg(QFileInfo(s.iniPath).absoluteFilePath()));
    cr::ConnectionOptions o = cr::connectionOptions(s);
    o.lossPolicy = false;
    // Only the label used in the messages: an empty server shows as localhost and a port of zero
    // or less as 3306.
    const QString where = QStringLiteral("%1:%2")
                              .arg(s.servidor.isEmpty() ? QStringLiteral("localhost") : s.servidor)
                              .arg(s.porta > 0 ? s.porta : 3306);
    try {
        const auto c = cr::makeConnection(o, QStringLiteral("Verificar"));
        // Its own try, so a failed open is reported as a connection failure naming the server, and
        // nothing more is checked.
        try {
            c->open();
        } catch (const cr::DbError &e) {
            out << erro(
                QStringLiteral("Conexão com o servidor %1 falhou: %2").arg(where, oneLine(e)));
            return out;
        }
        // The query is bracketed by local times so the server's clock can be compared with the
        // middle of the round trip. The server returns its time as integer milliseconds.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const cr::ResultSet info = c->select(QStringLiteral(
            "SELECT VERSION(), CURRENT_USER(), @@lower_case_table_names, DATABASE(), "
            "CAST(ROUND(UNIX_TIMESTAMP(NOW(3)) * 1000) AS SIGNED)"));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const Row &r = info.rows.at(0);
        const QString user = text(r, 1), db = text(r, 3);
        out << ok(
            QStringLiteral("Servidor %1 alcançado: versão %2, conta %3%4.")
                .arg(where, text(r, 0), user, o.tls ? QStringLiteral(", conexão TLS") : QString()));
        // Only "0" is an error, and any other value is reported as OK.
        if (text(r, 2) == u"0")
            out << erro(
                QStringLiteral("lower_case_table_names = 0: o servidor distingue maiúsculas "
                               "nos nomes das tabelas e as instruções do programa escrevem "
                               "RECEBER, Receber e receber. Configure lower_case_table_names "
                               "= 1 no my.cnf (seção [mysqld]) antes de criar o diretório "
                               "de dados."));
        else
            out << ok(QStringLiteral("lower_case_table_names = %1.").arg(text(r, 2)));
        // DATABASE() is NULL when the connection selected no database. Schema, index and privilege
        // checks then make no sense, so they are skipped.
        if (r.isNull(3)) {
            out << erro(QStringLiteral("Nenhum banco informado em [LOCAL] BANCO do Admin.ini."));
        } else {
            cr::Params p;
            p.set(QStringLiteral("db"), db);
            const cr::ResultSet cs = c->select(
                QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                               "information_schema.SCHEMATA WHERE SCHEMA_NAME = :db"),
                p);
            // With no SCHEMATA row the charset is empty, so it falls into the AVISO branch with an
            // empty name.
            const QString charset = cs.rows.isEmpty() ? QString() : text(cs.rows[0], 0);
            static const QStringList known = {QStringLiteral("latin1"), QStringLiteral("utf8mb4"),
                                              QStringLiteral("utf8mb3"), QStringLiteral("utf8")};
            if (known.contains(charset))
                out << ok(QStringLiteral("Conjunto de caracteres do banco `%1`: %2 (%3).")
                              .arg(db, charset, text(cs.rows[0], 1)));
            else
                out << aviso(QStringLiteral("Conjunto de caracteres do banco `%1`: %2; o programa "
                                            "é testado com latin1 e utf8mb4.")
                                 .arg(db, charset));
            // Order matters: the columns found by checkSchema decide which indexes checkIndexes
            // looks for.
            const Columns columns = checkSchema(*c, out);
            checkIndexes(*c, columns, out);
            checkPrivileges(*c, user, db, out);
        }
        // The server's clock at the middle of the round trip.
        const qint64 diff = (text(r, 4).toLongLong() - (before + after) / 2) / 1000;
        // Example: server 500000 ms, local 400000 before and 400200 after, gives (500000 − 400100)
        // / 1000 = 99 s after truncation. That exceeds 60 and reads "1 min 39 s", server ahead. A
        // difference of exactly 60 s is still OK.
        if (std::llabs(diff) > 60)
            out << aviso(
                QStringLiteral("O relógio desta estação difere do servidor em %1 (servidor "
                               "%2): \"hoje\" nos vencimentos e juros é a data desta "
                               "estação. Acerte o relógio.")
                    .arg(duration(diff),
                         diff > 0 ? QStringLiteral("adiantado") : QStringLiteral("atrasado")));
        else
            out << ok(QStringLiteral("Relógio desta estação confere com o do servidor (diferença "
                                     "de %1).")
                          .arg(duration(diff)));
    } catch (const cr::DbError &e) {
        // A query error after the open ends the checks, but the lines gathered so far are kept and
        // followed by this one.
        out << erro(QStringLiteral("Erro no banco de dados: %1").arg(oneLine(e)));
    }
    return out;
}

// Every line is printed, whatever its level. Only ERRO lines change the status, so AVISO alone
// still returns ExitOk.
int runServerCheck(const QString &iniPath) {
    const cr::Settings s = cr::Settings::load(iniPath);
    QTextStream o(stdout);
    bool failed = false;
    for (const CheckLine &l : checkServer(s)) {
        o << l.formatted() << '\n';
        failed = failed || l.level == CheckLine::Erro;
    }
    o.flush();
    return failed ? ExitCheck : ExitOk;
}

}  // namespace reports
