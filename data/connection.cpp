/*
 * Wraps one MySQL/MariaDB session, opened through Qt's QMYSQL driver or, with TLS, directly
 * through the client library; statements then run on the native handle. expandUtf8 expands named
 * parameters into SQL literals from cached templates. Every statement goes through withRetry,
 * which connects when needed and, after a lost session, decides from onConnectionLost and from
 * whether the statement may be replayed whether to reissue it. A unit (transaction) sets m_inUnit,
 * so losses inside it go to the caller. Params holds ordered name–value pairs with
 * case-insensitive lookup, and tableInfo caches column facts read from information_schema as
 * TableInfo.
 */
#include "data/connection.h"

#include <mysql.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "data/sqltext.h"

namespace cr {

// ---- Params

int Params::indexOf(const QString &name) const {
    // Above 16 items, a lower-cased hash is built while empty and reused; reshape clears it.
    // Smaller lists are scanned, and an exact match is preferred over a case-insensitive one.
    if (m_items.size() > 16) {
        if (m_index.isEmpty())
            for (int i = int(m_items.size()) - 1; i >= 0; --i)  // the first of a name wins
                m_index.insert(m_items[i].first.toLower(), i);
        return m_index.value(name.toLower(), -1);
    }
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first == name) return i;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Updates the first matching name in place, so order is kept; an unknown name is appended.
void Params::set(const QString &name, const QVariant &value) {
    const int i = indexOf(name);
    if (i >= 0)
        m_items[i].second = value;
    else
        append(name, value);
}

bool Params::contains(const QString &name) const { return indexOf(name) >= 0; }

QVariant Params::value(const QString &name) const {
    const int i = indexOf(name);
    return i >= 0 ? m_items[i].second : QVariant();
}

QStringList Params::names() const {
    QStringList out;
    for (const auto &p : m_items) out.append(p.first);
    return out;
}

// Rebuilds the list in the given order, one entry per name, taking each value by lookup. A name
// not present gets a null QVariant, and names not listed are dropped.
void Params::reshape(const QStringList &names) {
    QList<QPair<QString, QVariant>> items;
    for (const QString &n : names) items.append({n, value(n)});
    m_items = items;
    m_index.clear();
}

// ---- TableInfo

int TableInfo::indexOf(const QString &column) const {
    // Code mostly spells a column as the schema does: no lower-casing then.
    const auto it = exact.constFind(column);
    if (it != exact.constEnd()) return *it;
    return byName.value(column.toLower(), -1);
}

// Only string values in a column with a maxChars are cut; nulls, other types and unknown columns
// come back as given.
QVariant TableInfo::fit(const QString &column, const QVariant &value) const {
    const int i = indexOf(column);
    if (i < 0 || columns[i].maxChars < 0 || value.isNull()) return value;
    if (value.typeId() != QMetaType::QString) return value;
    const QString s = value.toString();
    const int width = columns[i].maxChars;
    if (s.size() <= width) return value;
    // Cut by characters as the server counts them, never inside a pair.
    QString out;
    int chars = 0;
    // Example: width 3 and "ab😀c" gives a, b, then the emoji's two UTF-16 units counted as one
    // character, so the result is "ab😀".
    for (int k = 0; k < s.size() && chars < width; ++k, ++chars) {
        out.append(s[k]);
        if (s[k].isHighSurrogate() && k + 1 < s.size()) out.append(s[++k]);
    }
    return out;
}

// ---- Connection

struct BusyScope {
    // Nested scopes, as in selectStream around withRetry, report busy true on the first entry and
    // false on the last exit only.
    explicit BusyScope(Connection &c) : conn(c) {
        if (conn.m_busyDepth++ == 0 && conn.onBusy) conn.onBusy(true);
    }
    ~BusyScope() {
        if (--conn.m_busyDepth == 0 && conn.onBusy) conn.onBusy(false);
    }
    Connection &conn;
};

Connection::Connection(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

Connection::~Connection() {
    close();
    // The driver's registry entry is removed after closing, so the name can be used again.
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::removeDatabase(m_name);
}

bool Connection::isLostConnection(int code) {
    // 2006 server gone, 2013 lost during query, 2055 lost at reading, 1927
    // the session was killed; 1317 (query interrupted) is not a loss.
    return code == 2006 || code == 2013 || code == 2055 || code == 1927;
}

st_mysql *Connection::handle() const { return m_handle; }

st_mysql *Connection::connectTls() {
    // Qt's driver cannot ask the client library to verify the server's
    // certificate, so a TLS session is made here, with the same options.
    MYSQL *h = mysql_init(nullptr);
    if (!h) throw DbError(QStringLiteral("Memória insuficiente para a conexão."));
    // The connect timeout is always set; the read and write timeouts only when positive.
    const unsigned int connectTimeout = unsigned(m_timeout);
    mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    const unsigned int readTimeout = unsigned(m_readTimeout),
                       writeTimeout = unsigned(m_writeTimeout);
    if (m_readTimeout > 0) mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    if (m_writeTimeout > 0) mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    const my_bool yes = 1;
    // Never a plain link instead, and only a certificate that verifies for
    // this host name or address.
    mysql_options(h, MYSQL_OPT_SSL_ENFORCE, &yes);
    mysql_options(h, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &yes);
    const QByteArray ca = QFile::encodeName(m_tlsCaFile);
    if (!m_tlsCaFile.isEmpty()) {
        if (!QFileInfo(m_tlsCaFile).isReadable()) {
            mysql_close(h);
            throw DbError(QStringLiteral("Não foi possível ler o arquivo de certificados do banco "
                                         "de dados (CERTIFICADOSBANCO): %1")
                              .arg(m_tlsCaFile));
        }
        mysql_options(h, MYSQL_OPT_SSL_CA, ca.constData());
    }
    mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = m_host.toUtf8(), user = m_user.toUtf8(), pw = m_password.toUtf8(),
                     db = m_database.toUtf8();
    // An empty host or database is passed as null, leaving the choice to the client library.
    // CLIENT_FOUND_ROWS counts matched rows as affected, and CLIENT_MULTI_STATEMENTS allows the
    // multi-result loop in run.
    if (!mysql_real_connect(h, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            pw.constData(), db.isEmpty() ? nullptr : db.constData(),
                            unsigned(m_port > 0 ? m_port : 0), nullptr,
                            CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS)) {
        // Code and text are read before mysql_close frees the handle.
        const int code = int(mysql_errno(h));
        const QString text = QString::fromUtf8(mysql_error(h));
        mysql_close(h);
        throw DbError(operatorMessage(code, text), QString(), code);
    }
    if (!mysql_get_ssl_cipher(h)) {  // never reached with SSL_ENFORCE; kept as a guard
        mysql_close(h);
        throw DbError(operatorMessage(2026, QStringLiteral("session not encrypted")), QString(),
                      2026);
    }
    return h;
}

void Connection::connectNow() {
    // A stored refusal blocks every connection attempt with its message.
    if (!m_refusal.isEmpty()) throw DbError(m_refusal);
    close();
    // Session marks belong to the old session, so work guarded by hasSessionMark runs again on the
    // new one.
    m_sessionMarks.clear();
    if (m_tls) {
        st_mysql *h = connectTls();
        // m_ownHandle marks a handle that close must free with mysql_close; a handle from the Qt
        // driver is closed through QSqlDatabase instead.
        m_ownHandle = h;
        m_handle = h;
        m_sharedHandle = h;
        setSessionModes(h);
        return;
    }
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : QSqlDatabase::addDatabase("QMYSQL", m_name);
    if (!db.isValid()) throw DbError(QStringLiteral("Driver QMYSQL não disponível."));
    // Any earlier driver session under this name is closed before its settings are replaced.
    db.close();
    m_handle = nullptr;
    db.setHostName(m_host);
    // -1 leaves the port to the driver.
    db.setPort(m_port > 0 ? m_port : -1);
    db.setDatabaseName(m_database);
    db.setUserName(m_user);
    db.setPassword(m_password);
    // Found rows rather than changed rows, so an update that matched a row
    // whose values were already the same still counts as done.
    QString options =
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;CLIENT_FOUND_ROWS").arg(m_timeout);
    if (m_readTimeout > 0) options += QStringLiteral(";MYSQL_OPT_READ_TIMEOUT=%1").arg(m_readTimeout);
    if (m_writeTimeout > 0)
        options += QStringLiteral(";MYSQL_OPT_WRITE_TIMEOUT=%1").arg(m_writeTimeout);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const int code = e.nativeErrorCode().toInt();
        throw DbError(operatorMessage(code, e.databaseText()), QString(), code);
    }
    QVariant v = db.driver()->handle();
    // The driver names the type after the client library's struct.
    st_mysql *h = (v.isValid() && (qstrcmp(v.typeName(), "MYSQL*") == 0 ||
                                   qstrcmp(v.typeName(), "st_mysql*") == 0))
                      ? *static_cast<st_mysql *const *>(v.constData())
                      : nullptr;
    // Every later call uses the native handle, so a driver that gives none is refused.
    if (!h) throw DbError(QStringLiteral("Conexão sem handle nativo do MySQL."));
    m_handle = h;
    m_sharedHandle = h;
    setSessionModes(h);
}

// Appending keeps the server's own modes. NO_BACKSLASH_ESCAPES is what lets appendLiteral escape
// text by doubling quotes alone.
void Connection::setSessionModes(st_mysql *h) {
    mysql_set_character_set(h, "utf8mb4");
    static const char kMode[] =
        "SET SESSION sql_mode=CONCAT(@@SESSION.sql_mode,',NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES')";
    if (mysql_real_query(h, kMode, sizeof kMode - 1) != 0) {
        // No statement may ever run on a session without its modes.
        const int code = int(mysql_errno(h));
        const QString text = QString::fromUtf8(mysql_error(h));
        close();
        throw DbError(operatorMessage(code, text), QString::fromLatin1(kMode), code);
    }
}

void Connection::open() {
    if (isConnected()) return;
    connectNow();
}

// Handles are cleared first, so isConnected is false from here on and interrupt finds nothing to
// cancel.
void Connection::close() {
    m_handle = nullptr;
    m_sharedHandle = nullptr;
    if (m_ownHandle) {
        mysql_close(m_ownHandle);
        m_ownHandle = nullptr;
    }
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::database(m_name, false).close();
}

// Copies settings only; the session, caches and hooks of this object stay as they are.
void Connection::copySettingsFrom(const Connection &o) {
    m_host = o.m_host;
    m_port = o.m_port;
    m_database = o.m_database;
    m_user = o.m_user;
    m_password = o.m_password;
    m_tls = o.m_tls;
    m_tlsCaFile = o.m_tlsCaFile;
    m_refusal = o.m_refusal;
    m_timeout = o.m_timeout;
    m_readTimeout = o.m_readTimeout;
    m_writeTimeout = o.m_writeTimeout;
}

void Connection::interrupt() noexcept {
    // Reads the atomic m_sharedHandle, so another thread can cancel a running query while this one
    // uses m_handle.
    if (st_mysql *h = m_sharedHandle.load()) mariadb_cancel(h);
}

bool Connection::isConnected() const { return handle() != nullptr; }

unsigned long Connection::threadId() const {
    st_mysql *h = handle();
    return h ? mysql_thread_id(h) : 0;
}

// Known codes get a plain sentence for the operator, followed on the next line by the server's
// text and code. Unknown codes get only that detail line; for example, 1045 gives the password
// sentence and then the server text with "(1045)".
QString Connection::operatorMessage(int code, const QString &serverText) {
    QString sentence;
    if (isLostConnection(code))
        sentence = QStringLiteral("Conexão com o servidor perdida.");
    else if (code == 2002 || code == 2003 || code == 2005)
        sentence = QStringLiteral("Não foi possível conectar ao servidor de banco de dados.");
    else if (code == 1045)
        sentence = QStringLiteral("Usuário ou senha do banco de dados recusados.");
    else if (code == 1142 || code == 1044 || code == 1227 || code == 1143)
        sentence = QStringLiteral(
            "A conta do banco de dados não tem o privilégio que esta operação pede.");
    else if (code == 2026 || code == 3159)
        sentence = QStringLiteral(
            "Conexão segura (TLS) com o servidor de banco de dados recusada: o servidor não "
            "oferece TLS ou o certificado dele não foi confirmado para este endereço.");
    else if (code == 1049)
        sentence = QStringLiteral("O banco de dados informado não existe no servidor.");
    else if (code == 1366 && serverText.contains(QLatin1String("string value")))
        sentence = QStringLiteral("O texto contém caracteres que o banco de dados não aceita.");
    else if (code == 1366 || code == 1265 || code == 1292 || code == 1264 || code == 1406)
        sentence = QStringLiteral("Um valor digitado não é aceito pelo banco de dados.");
    else if (code == 1205 || code == 1213)
        sentence = QStringLiteral("O registro está em uso em outra estação. Tente novamente.");
    const QString detail = QStringLiteral("%1 (%2)").arg(serverText).arg(code);
    return sentence.isEmpty() ? detail : sentence + QLatin1Char('\n') + detail;
}

void Connection::fail(const QString &sql) {
    st_mysql *h = handle();
    if (!h)
        throw DbError(QStringLiteral("Conexão com o banco de dados não está aberta."), sql, 2006);
    int code = int(mysql_errno(h));
    // On an established TLS session a TLS-layer error means the link broke
    // (a killed session, a cut network): a lost connection, as 2013 is.
    if (code == 2026 && m_ownHandle) code = 2013;
    throw DbError(operatorMessage(code, QString::fromUtf8(mysql_error(h))), sql, code);
}

template <typename F>
auto Connection::withRetry(const QString &sql, bool replayable, F &&f) -> decltype(f()) {
    // Busy is reported for the whole call, retries included.
    const BusyScope busy(*this);
    // Loops only after a lost session was reconnected and the statement may be sent again; every
    // other path returns or throws.
    for (;;) {
        try {
            if (!handle()) {
                // A unit whose session went away cannot go on in a new one.
                if (m_inUnit)
                    throw DbError(operatorMessage(2006, QStringLiteral("sessão encerrada")), sql,
                                  2006);
                connectNow();
            }
            return f();
        } catch (const DbError &e) {
            if (!isLostConnection(e.nativeCode())) throw;
            if (m_inUnit) throw;  // the unit's runner decides, never one statement
            // A write whose answer was lost may have been done: never run it
            // blindly again. 2006 means the statement never reached the server.
            const bool again = replayable || e.nativeCode() == 2006;
            // Without a handler the loss is raised.
            const LostAction a = onConnectionLost ? onConnectionLost() : LostAction::Raise;
            if (a == LostAction::Raise) {
                // The session is gone: the next operation connects afresh.
                close();
                throw;
            }
            close();
            connectNow();
            emit reconnected();
            // After reconnecting, the loop runs f again only when the action asks for more than
            // Reconnect and the statement may be repeated. Otherwise the error is raised with the
            // new session already open.
            if (a == LostAction::Reconnect || !again)
                throw DbError(e.message(), sql, e.nativeCode());
        }
    }
}

void Connection::beginUnit(bool readCommitted) {
    if (m_inUnit) throw DbError(QStringLiteral("Transação já aberta."));
    if (!handle()) connectNow();
    // From here a loss belongs to the unit's runner, the first statement too.
    m_inUnit = true;
    try {
        if (readCommitted)
            execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
        execute(QStringLiteral("START TRANSACTION"));
    } catch (...) {
        // A failed start leaves no unit open.
        m_inUnit = false;
        throw;
    }
}

void Connection::commitUnit() {
    // If COMMIT throws, m_inUnit stays set until rollbackUnit or reconnect clears it.
    execute(QStringLiteral("COMMIT"));
    m_inUnit = false;
}

// Never throws: the unit is cleared first, and the ROLLBACK result is ignored.
void Connection::rollbackUnit() noexcept {
    const bool was = m_inUnit;
    m_inUnit = false;
    if (!was) return;
    st_mysql *h = handle();
    if (!h) return;
    static const char kRollback[] = "ROLLBACK";
    mysql_real_query(h, kRollback, sizeof kRollback - 1);
}

void Connection::reconnect() {
    m_inUnit = false;
    close();
    connectNow();
    emit reconnected();
}

void Connection::killSession(unsigned long threadId) noexcept {
    st_mysql *h = handle();
    // An id of 0 and this session's own id are refused, so a session never kills itself.
    if (!h || threadId == 0 || threadId == mysql_thread_id(h)) return;
    const QByteArray sql = "KILL CONNECTION " + QByteArray::number(qulonglong(threadId));
    // 1094: the session is gone already.
    mysql_real_query(h, sql.constData(), sql.size());
}

// Builds the literal by the same rules as parameter expansion.
QString Connection::literal(const QVariant &v) {
    QByteArray out;
    appendLiteral(out, v);
    return QString::fromUtf8(out);
}

QString Connection::expand(const QString &sql, const Params &params) {
    return QString::fromUtf8(expandUtf8(sql, params));
}

void Connection::appendLiteral(QByteArray &out, const QVariant &v) {
    // Invalid and null values become NULL, as do non-finite doubles and invalid dates, date-times
    // and times below.
    if (!v.isValid() || v.isNull()) {
        out += "NULL";
        return;
    }
    char buf[40];
    switch (v.typeId()) {
        case QMetaType::Bool:
            out += v.toBool() ? '1' : '0';
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            // to_chars writes the digits into the 40-byte buffer, and its returned end pointer
            // gives the length.
            out.append(buf, std::to_chars(buf, buf + sizeof buf, v.toLongLong()).ptr - buf);
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong:
            out.append(buf, std::to_chars(buf, buf + sizeof buf, v.toULongLong()).ptr - buf);
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d)) {
                out += "NULL";
                return;
            }
            // The shortest text that reads back as the same double.
            out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr - buf);
            return;
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (!d.isValid()) {
                out += "NULL";
                return;
            }
            int y = 0, m = 0, day = 0;
            d.getDate(&y, &m, &day);
            // Years outside 0..9999 take the snprintf path, because the inline digits below assume
            // exactly four.
            if (y < 0 || y > 9999) {
                std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", y, m, day);
                out += buf;
                return;
            }
            const char text[] = {'\'',
                                 char('0' + y / 1000),
                                 char('0' + y / 100 % 10),
                                 char('0' + y / 10 % 10),
                                 char('0' + y % 10),
                                 '-',
                                 char('0' + m / 10),
                                 char('0' + m % 10),
                                 '-',
                                 char('0' + day / 10),
                                 char('0' + day % 10),
                                 '\''};
            out.append(text, sizeof text);
            return;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) {
                out += "NULL";
                return;
            }
            const QDate d = dt.date();
            const QTime t = dt.time();
            // Whole seconds only; any milliseconds are dropped.
            std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d'", d.year(), d.month(),
                          d.day(), t.hour(), t.minute(), t.second());
            out += buf;
            return;
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (!t.isValid()) {
                out += "NULL";
                return;
            }
            std::snprintf(buf, sizeof buf, "'%02d:%02d:%02d'", t.hour(), t.minute(), t.second());
            out += buf;
            return;
        }
        case QMetaType::QByteArray:
            out += "X'";
            // Bytes go out as a hex literal, so no quoting is needed.
            out += v.toByteArray().toHex();
            out += '\'';
            return;
        default:
            break;
    }
    // Every session runs with NO_BACKSLASH_ESCAPES, so doubling the quote is
    // the whole escape, whether or not a session is open right now.
    QByteArray t = v.toString().toUtf8();
    if (t.contains('\'')) t.replace('\'', "''");
    out += '\'';
    out += t;
    out += '\'';
}

// Splits the SQL once at the parameters found by sqltext::findParams and caches the chunks and
// names by SQL text. There is always one chunk more than there are names: two parameters give
// three chunks, with each name's literal placed between two of them.
QByteArray Connection::expandUtf8(const QString &sql, const Params &params) {
    auto it = m_paramCache.constFind(sql);
    if (it == m_paramCache.constEnd()) {
        Template tpl;
        int pos = 0;
        for (const auto &r : sqltext::findParams(sql)) {
            tpl.chunks.append(QStringView(sql).mid(pos, r.pos - pos).toUtf8());
            tpl.names.append(r.name);
            pos = r.pos + r.len;
        }
        tpl.chunks.append(QStringView(sql).mid(pos).toUtf8());
        // Above 256 entries the whole cache is dropped rather than one entry evicted.
        if (m_paramCache.size() > 256) m_paramCache.clear();
        it = m_paramCache.insert(sql, tpl);
    }
    const Template &tpl = *it;
    // With no parameters the single chunk is the whole text, returned as is.
    if (tpl.names.isEmpty()) return tpl.chunks.first();
    QByteArray out;
    out.reserve(tpl.chunks.size() * 48 + sql.size());
    for (int i = 0; i < tpl.names.size(); ++i) {
        out += tpl.chunks[i];
        // A name absent from params expands to NULL, since value returns an invalid QVariant.
        appendLiteral(out, params.value(tpl.names[i]));
    }
    out += tpl.chunks.last();
    return out;
}

QList<ColumnMeta> Connection::columnsOf(MYSQL_RES *res) {
    const unsigned nf = mysql_num_fields(res);
    QList<ColumnMeta> cols;
    MYSQL_FIELD *fields = mysql_fetch_fields(res);
    cols.reserve(nf);
    for (unsigned i = 0; i < nf; ++i) {
        const MYSQL_FIELD &f = fields[i];
        ColumnMeta m;
        m.name = QString::fromUtf8(f.name, f.name_length);
        m.orgName = QString::fromUtf8(f.org_name, f.org_name_length);
        m.orgTable = QString::fromUtf8(f.org_table, f.org_table_length).toLower();
        m.isUnsigned = f.flags & UNSIGNED_FLAG;
        switch (f.type) {
            case MYSQL_TYPE_TINY:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_YEAR:
            case MYSQL_TYPE_BIT:
                m.type = ColType::Int;
                break;
            case MYSQL_TYPE_FLOAT:
            case MYSQL_TYPE_DOUBLE:
            case MYSQL_TYPE_DECIMAL:
            case MYSQL_TYPE_NEWDECIMAL:
                m.type = ColType::Double;
                break;
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_NEWDATE:
                m.type = ColType::Date;
                break;
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP:
                m.type = ColType::DateTime;
                break;
            case MYSQL_TYPE_TIME:
                m.type = ColType::Time;
                break;
            case MYSQL_TYPE_TINY_BLOB:
            case MYSQL_TYPE_MEDIUM_BLOB:
            case MYSQL_TYPE_LONG_BLOB:
            case MYSQL_TYPE_BLOB:
                // Charset 63 is binary, so such blobs become bytes and the rest strings.
                m.type = f.charsetnr == 63 ? ColType::Bytes : ColType::String;
                break;
            default:
                m.type = ColType::String;
                break;
        }
        cols.append(m);
    }
    return cols;
}

ResultSet Connection::select(const QString &sql, const Params &params, const RowKeeper &keep) {
    // Replayable: a lost read is sent again when the loss handler allows it.
    return withRetry(sql, true, [&]() {
        const QByteArray text = expandUtf8(sql, params);
        if (onStatement) onStatement(text);
        st_mysql *h = handle();
        if (mysql_real_query(h, text.constData(), text.size()) != 0) fail(sql);
        // mysql_use_result streams rows one at a time; the session is occupied until every row is
        // fetched and the result freed.
        MYSQL_RES *res = mysql_use_result(h);
        ResultSet rs;
        // No result set and no field count means a statement without rows, whose insert id is
        // kept.
        if (!res) {
            if (mysql_field_count(h) != 0) fail(sql);
            m_lastInsertId = mysql_insert_id(h);
            return rs;
        }
        const unsigned nf = mysql_num_fields(res);
        rs.columns = columnsOf(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const unsigned long *len = mysql_fetch_lengths(res);
            Row r = Row::fromRaw(int(nf), row, len);
            // keep may return a different Row for the same position; RefreshWorker uses it to
            // reuse unchanged old rows.
            rs.rows.append(keep ? keep(std::move(r), int(rs.rows.size())) : std::move(r));
        }
        // Read before freeing, because an error while fetching ends the loop just as the end of
        // the rows does.
        const unsigned err = mysql_errno(h);
        mysql_free_result(res);
        if (err != 0) fail(sql);
        return rs;
    });
}

void Connection::selectStream(const QString &sql, const Params &params,
                              const std::function<void(const QList<ColumnMeta> &)> &onColumns,
                              const std::function<bool(const Row &)> &onRow) {
    // This outer scope keeps busy set while rows are handed out too, not only during withRetry.
    const BusyScope busy(*this);
    // Only the start is retried: rows already handed out cannot be taken back.
    MYSQL_RES *res = withRetry(sql, true, [&]() -> MYSQL_RES * {
        const QByteArray text = expandUtf8(sql, params);
        if (onStatement) onStatement(text);
        st_mysql *h = handle();
        if (mysql_real_query(h, text.constData(), text.size()) != 0) fail(sql);
        MYSQL_RES *r = mysql_use_result(h);
        if (!r && mysql_field_count(h) != 0) fail(sql);
        return r;
    });
    if (!res) return;
    st_mysql *h = handle();
    const int nf = int(mysql_num_fields(res));
    try {
        if (onColumns) onColumns(columnsOf(res));
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const Row r = Row::fromRaw(nf, row, mysql_fetch_lengths(res));
            // onRow returning false stops early, and mysql_free_result then discards the remaining
            // rows.
            if (!onRow(r)) break;
        }
    } catch (...) {
        mysql_free_result(res);  // reads what is left, so the session stays usable
        throw;
    }
    const unsigned err = mysql_errno(h);
    mysql_free_result(res);
    if (err != 0) fail(sql);
}

qint64 Connection::execute(const QString &sql, const Params &params) {
    // Not replayable: a write whose answer was lost is never sent again unless the code was 2006.
    return withRetry(sql, false, [&]() -> qint64 { return run(expandUtf8(sql, params), sql); });
}

// Takes already expanded text; sqlForErrors is what errors report.
qint64 Connection::executeText(const QByteArray &text, const QString &sqlForErrors) {
    return withRetry(sqlForErrors, false, [&]() -> qint64 { return run(text, sqlForErrors); });
}

qint64 Connection::run(const QByteArray &text, const QString &sql) {
    if (onStatement) onStatement(text);
    st_mysql *h = handle();
    if (mysql_real_query(h, text.constData(), text.size()) != 0) fail(sql);
    qint64 affected = 0;
    // Drain every result, so the session is ready for the next call.
    for (;;) {
        // Each result of a multi-statement text is taken and freed in turn. The count returned
        // comes from the last result without rows.
        MYSQL_RES *res = mysql_store_result(h);
        if (res) {
            mysql_free_result(res);
        } else if (mysql_field_count(h) == 0) {
            affected = qint64(mysql_affected_rows(h));
            m_lastInsertId = mysql_insert_id(h);
        } else {
            fail(sql);
        }
        // 0 means another result follows, -1 none, and a positive value an error in a later
        // statement.
        const int more = mysql_next_result(h);
        if (more > 0) fail(sql);
        if (more < 0) break;
    }
    return affected;
}

const TableInfo &Connection::tableInfo(const QString &table) {
    // Cached by lower-cased name for the connection's life; the query lower-cases TABLE_NAME to
    // match.
    const QString key = table.toLower();
    auto it = m_tables.find(key);
    if (it != m_tables.end()) return *it;
    Params p;
    p.set(QStringLiteral("t"), key);
    const ResultSet rs =
        select(QStringLiteral(
                   "SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH, DATA_TYPE, COLUMN_KEY, EXTRA, "
                   "COLUMN_TYPE "
                   "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "LOWER(TABLE_NAME) = :t ORDER BY ORDINAL_POSITION"),
               p);
    TableInfo info;
    info.name = key;
    for (const Row &r : rs.rows) {
        TableColumn c;
        c.name = r.value(0, rs.columns[0]).toString();
        const QString type = r.value(2, rs.columns[2]).toString().toLower();
        c.dataType = type;
        c.columnType = r.value(5, rs.columns[5]).toString().toLower();
        // Only char and varchar columns get maxChars from the schema.
        if (type == QLatin1String("varchar") || type == QLatin1String("char"))
            c.maxChars = r.value(1, rs.columns[1]).toInt();
        c.isKey = r.value(3, rs.columns[3]).toString() == QLatin1String("PRI");
        c.autoIncrement =
            r.value(4, rs.columns[4]).toString().contains(QLatin1String("auto_increment"));
        // byName serves case-insensitive lookup, and exact the spelling the schema uses.
        info.byName.insert(c.name.toLower(), info.columns.size());
        info.exact.insert(c.name, info.columns.size());
        if (c.isKey) info.keyColumns.append(c.name);
        info.columns.append(c);
    }
    // No columns means no such table; 1146 is the server's code for a missing table.
    if (info.columns.isEmpty())
        throw DbError(QStringLiteral("Tabela '%1' não existe.").arg(table), QString(), 1146);
    // Only a found table is cached, so a missing one is looked up again next time.
    return *m_tables.insert(key, info);
}

}  // namespace cr
