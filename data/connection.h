#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>

#include "data/dberror.h"
#include "data/resultset.h"
#include "data/sqltext.h"

struct st_mysql;
struct st_mysql_res;

namespace cr {

// Named parameter values, looked up without regard to case.
class Params {
public:
    void set(const QString &name, const QVariant &value);
    // Adds a value whose name is known to be new (statement builders).
    void append(const QString &name, const QVariant &value) {
        m_items.append({name, value});
        m_index.clear();
    }
    bool contains(const QString &name) const;
    QVariant value(const QString &name) const;
    QStringList names() const;
    // Keeps the values of names that stay, drops the others, adds new ones null.
    void reshape(const QStringList &names);
    void clear() {
        m_items.clear();
        m_index.clear();
    }

private:
    int indexOf(const QString &name) const;
    QList<QPair<QString, QVariant>> m_items;
    // Lower-case name -> position, built when a long list (an IN list of
    // many keys) is first searched.
    mutable QHash<QString, int> m_index;
};

struct TableColumn {
    QString name;
    QString dataType;   // information_schema DATA_TYPE
    QString columnType;  // information_schema COLUMN_TYPE ("decimal(10,2) unsigned")
    int maxChars = -1;  // width of a text column, -1 otherwise
    bool isKey = false;
    bool autoIncrement = false;
};

struct TableInfo {
    QString name;  // lower case
    QList<TableColumn> columns;
    QStringList keyColumns;
    int indexOf(const QString &column) const;  // without regard to case, -1 if absent
    // `text` cut to the column's width (in characters); other columns untouched.
    QVariant fit(const QString &column, const QVariant &value) const;

    QHash<QString, int> byName;  // lower-case name -> index
    QHash<QString, int> exact;   // name as the schema spells it -> index
};

// The program's single database connection. Opened through QtSql's MySQL
// driver; statements run on the driver's native handle with parameters
// substituted as literals escaped by the client library, so a typed text can
// never leave its quotes. Every (re)connect sets NO_BACKSLASH_ESCAPES.
class Connection : public QObject {
    Q_OBJECT
public:
    // What to do after the server connection was lost during an operation.
    enum class LostAction { Raise, Reconnect, ReconnectExecute };

    explicit Connection(const QString &name = QStringLiteral("MyConnection1"),
                        QObject *parent = nullptr);
    ~Connection() override;

    void setHost(const QString &h) { m_host = h; }
    void setPort(int p) { m_port = p; }
    void setDatabase(const QString &d) { m_database = d; }
    void setUserName(const QString &u) { m_user = u; }
    void setPassword(const QString &p) { m_password = p; }
    void setConnectTimeout(int seconds) { m_timeout = seconds; }
    void setReadWriteTimeouts(int readSeconds, int writeSeconds) {
        m_readTimeout = readSeconds;
        m_writeTimeout = writeSeconds;
    }
    // TLS with the server's certificate and host name verified against
    // `caFile` (PEM) or the system's CAs; a server without TLS is refused.
    void setTls(bool on, const QString &caFile = {}) {
        m_tls = on;
        m_tlsCaFile = caFile;
    }
    // Non-empty: every open fails with this text, nothing is sent.
    void setRefusal(const QString &message) { m_refusal = message; }
    bool tls() const { return m_tls; }
    QString userName() const { return m_user; }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString database() const { return m_database; }
    QString name() const { return m_name; }
    // Takes host, port, database, credentials and timeouts of `other` (not
    // its loss handling): a second session of the same login.
    void copySettingsFrom(const Connection &other);

    void open();  // throws DbError
    void close();
    bool isConnected() const;
    unsigned long threadId() const;  // server-side id of the session
    // Called from another thread: makes the statement running now (and any
    // later one on this session) fail as a lost connection at once.
    void interrupt() noexcept;

    // Sees the text of every statement just before it is sent (tracing,
    // benches). Unset by default.
    std::function<void(const QByteArray &)> onStatement;

    // Told when the first statement starts and when the last one ends (the
    // window layer shows a wait cursor meanwhile).
    std::function<void(bool busy)> onBusy;

    // Asked on the thread of the failed call; default: Raise.
    std::function<LostAction()> onConnectionLost;

    // `keep`, when given, sees each row as it arrives and returns the row to
    // store: a refresh hands back its old copy of an unchanged row, so the
    // new result shares memory with the old one instead of doubling it.
    using RowKeeper = std::function<Row(Row &&fresh, int index)>;
    ResultSet select(const QString &sql, const Params &params = {}, const RowKeeper &keep = {});
    // Streams a result row by row without keeping it: `onRow` returns false
    // to stop early. No other statement may run on this connection from
    // inside the callbacks.
    void selectStream(const QString &sql, const Params &params,
                      const std::function<void(const QList<ColumnMeta> &)> &onColumns,
                      const std::function<bool(const Row &)> &onRow);

    // Runs a statement that returns no rows; returns the rows it affected.
    qint64 execute(const QString &sql, const Params &params = {});
    // The same for a statement the data layer built itself with literals
    // from appendLiteral(); `sqlForErrors` names it in errors.
    qint64 executeText(const QByteArray &text, const QString &sqlForErrors);
    quint64 lastInsertId() const { return m_lastInsertId; }

    // --- units of work (see data/unitofwork.h). Inside a unit no statement
    // is ever run again on its own: a lost connection is thrown at once and
    // the unit's runner decides.
    // READ COMMITTED: a unit that copies many rows with INSERT ... SELECT
    // must not hold shared locks on them (settlements would wait).
    void beginUnit(bool readCommitted = false);
    void commitUnit();
    // Rolls back when the session is still there; never throws.
    void rollbackUnit() noexcept;
    bool inUnit() const { return m_inUnit; }
    // Drops the session and connects afresh (the session settings again).
    void reconnect();
    // Ends another session of this server (a session that lost its link),
    // so it can neither commit later nor keep its locks. Never throws.
    void killSession(unsigned long threadId) noexcept;

    // Things set up once per server session (a private scratch table, a
    // session variable): forgotten whenever the session is new.
    bool hasSessionMark(const QString &key) const { return m_sessionMarks.contains(key); }
    void setSessionMark(const QString &key) { m_sessionMarks.insert(key); }
    void clearSessionMark(const QString &key) { m_sessionMarks.remove(key); }

    // `sql` with every :name replaced by the literal of its value.
    QString expand(const QString &sql, const Params &params);
    QString literal(const QVariant &value);
    // The same, straight into the bytes sent to the server.
    QByteArray expandUtf8(const QString &sql, const Params &params);
    static void appendLiteral(QByteArray &out, const QVariant &value);

    const TableInfo &tableInfo(const QString &table);

    static bool isLostConnection(int nativeCode);
    // A Portuguese sentence for the operator where the code has one, with
    // the server's own text and code on the line below.
    static QString operatorMessage(int nativeCode, const QString &serverText);

signals:
    void reconnected();

private:
    QList<ColumnMeta> columnsOf(st_mysql_res *res);
    qint64 run(const QByteArray &text, const QString &sql);
    template <typename F>
    auto withRetry(const QString &sql, bool replayable, F &&f) -> decltype(f());
    void connectNow();
    st_mysql *connectTls();
    void setSessionModes(st_mysql *h);
    st_mysql *handle() const;
    [[noreturn]] void fail(const QString &sql);

    QString m_name;
    QString m_host;
    int m_port = 0;
    QString m_database;
    QString m_user = QStringLiteral("root");
    QString m_password;
    bool m_tls = false;
    QString m_tlsCaFile;
    QString m_refusal;
    st_mysql *m_ownHandle = nullptr;  // a TLS session made without the driver
    int m_timeout = 120;
    int m_readTimeout = 0;  // 0: the client library's default
    int m_writeTimeout = 0;
    quint64 m_lastInsertId = 0;
    bool m_inUnit = false;
    st_mysql *m_handle = nullptr;  // the open session's native handle
    std::atomic<st_mysql *> m_sharedHandle{nullptr};  // the same, for interrupt()
    int m_busyDepth = 0;
    friend struct BusyScope;
    QSet<QString> m_sessionMarks;
    // Where the parameters stand in the texts run lately (posting code runs
    // the same few texts again and again).
    struct Template {
        QList<QByteArray> chunks;  // UTF-8 text before each parameter, and the tail
        QStringList names;
    };
    QHash<QString, Template> m_paramCache;
    QHash<QString, TableInfo> m_tables;
};

}  // namespace cr
