/*
 * Runs one query on a worker thread over a connection of its own, built from the source
 * connection's settings, and hands the results to the thread that made the object. The worker
 * opens the session, reads the server's current second, then streams the columns and rows into
 * buffers guarded by m_mutex. Each publish wakes the waiters on m_cond and queues at most one
 * m_notify call until the next take clears the flag. The caller may block first in waitColumns or
 * waitFirst, then polls take. The destructor sets m_stop, interrupts the live session under the
 * mutex and joins the thread.
 */
#include "data/datasetstream.h"

#include <QMetaObject>
#include <chrono>

#include "data/backgroundrefresh.h"
#include "data/connectionfactory.h"

namespace cr {

namespace {
// Numbers each stream connection in its name.
std::atomic<int> g_serial{0};
}

std::function<void(Connection &)> &StreamRead::connectionHook() {
    static std::function<void(Connection &)> hook;
    return hook;
}

StreamRead::StreamRead(const Connection &source, const QString &sql, const Params &params,
                       std::function<void()> notify)
    : m_proto(makeSiblingConnection(
          source, QStringLiteral("%1-stream-%2").arg(source.name()).arg(++g_serial))),
      m_sql(sql),
      m_params(params),
      m_notifier(new QObject),
      m_notify(std::move(notify)) {
    // The hook adjusts the prototype before the worker copies its settings, so its changes reach
    // the worker's connection, onStatement included.
    if (connectionHook()) connectionHook()(*m_proto);
    m_thread = std::thread([this] { work(); });
}

StreamRead::~StreamRead() {
    m_stop = true;
    {
        // A fetch waiting on the server ends at once as a lost session.
        std::lock_guard<std::mutex> g(m_mutex);
        // m_live is read under the mutex because the worker sets and clears it.
        if (m_live) m_live->interrupt();
    }
    m_thread.join();
    delete m_notifier;  // drops a notification still queued
}

void StreamRead::work() {
    std::unique_ptr<Connection> conn;
    try {
        // Made, used and closed on this thread only.
        conn = std::make_unique<Connection>(m_proto->name());
        conn->copySettingsFrom(*m_proto);
        conn->onStatement = m_proto->onStatement;  // tracing set by the hook
        conn->open();
        m_session = conn->threadId();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_live = conn.get();
        }
        // A stop set while the session opened ends the read before any query. No notification is
        // queued then.
        if (m_stop) throw DbError(QStringLiteral("cancelled"));
        qint64 start = -1;
        const ResultSet t = conn->select(QStringLiteral("SELECT UNIX_TIMESTAMP()"));
        // start stays -1 when the query returns no row.
        if (!t.rows.isEmpty()) start = t.rows[0].value(0, t.columns[0]).toLongLong();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_serverStart = start;
        }
        // Applies a change under the mutex, wakes the waiters, and queues m_notify only when none
        // is pending since the last take, so a burst of rows costs one queued call.
        auto publish = [this](auto &&change) {
            bool notify = false;
            {
                std::lock_guard<std::mutex> g(m_mutex);
                change();
                notify = !std::exchange(m_notified, true);
            }
            m_cond.notify_all();
            if (notify) QMetaObject::invokeMethod(m_notifier, m_notify, Qt::QueuedConnection);
        };
        conn->selectStream(
            m_sql, m_params,
            [&](const QList<ColumnMeta> &cols) {
                publish([&] {
                    m_columns = cols;
                    m_hasColumns = true;
                    m_columnsAtMs = monotonicMs();
                });
            },
            [&](const Row &r) {
                // Once stop is set, a row is no longer kept and the callback returns false.
                if (m_stop) return false;
                publish([&] { m_ready.append(r); });
                return true;
            });
        // Setting m_hasColumns here too makes take report columns even when no column callback
        // came.
        publish([&] {
            m_hasColumns = true;
            m_done = true;
        });
    } catch (const DbError &e) {
        bool notify = false;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_failed = true;
            m_error = e.message();
            m_errorSql = e.sql();
            m_errorCode = e.nativeCode();
            notify = !std::exchange(m_notified, true);
        }
        m_cond.notify_all();
        // No notification while stopping, because the destructor is already running.
        if (notify && !m_stop)
            QMetaObject::invokeMethod(m_notifier, m_notify, Qt::QueuedConnection);
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_live = nullptr;
    }
    // The connection closes on the thread that made it.
    conn.reset();
}

StreamRead::Taken StreamRead::take(int maxRows) {
    Taken t;
    std::lock_guard<std::mutex> g(m_mutex);
    m_notified = false;
    t.hasColumns = m_hasColumns;
    // Columns are handed out once. Later takes return them empty.
    if (m_hasColumns && !m_columnsTaken) {
        t.columns = m_columns;
        m_columnsTaken = true;
    }
    const qsizetype avail = m_ready.size() - m_readyFrom;
    const qsizetype n = std::min<qsizetype>(avail, maxRows);
    // With 10000 rows waiting and maxRows 4000, takes return 4000, 4000 and 2000, and the last one
    // resets the buffer. A first take that fits everything moves the list out whole.
    if (m_readyFrom == 0 && n == avail) {
        t.rows = std::exchange(m_ready, {});
    } else {
        t.rows = m_ready.mid(m_readyFrom, n);
        m_readyFrom += n;
        if (m_readyFrom == m_ready.size()) {
            m_ready.clear();
            m_readyFrom = 0;
        }
    }
    t.more = m_ready.size() > m_readyFrom;
    // done is reported only together with the last rows handed out.
    t.done = m_done && !t.more;
    t.failed = m_failed;
    t.error = m_error;
    t.errorSql = m_errorSql;
    t.errorCode = m_errorCode;
    t.serverStart = m_serverStart;
    return t;
}

void StreamRead::waitFirst(int minRows, int budgetMs, int graceMs) {
    std::unique_lock<std::mutex> lk(m_mutex);
    for (;;) {
        if (m_done || m_failed) return;
        if (m_hasColumns) {
            const bool enough = m_ready.size() - m_readyFrom >= minRows;
            // The deadline counts from the arrival of the columns. With 100, 60 and 400, columns
            // at 1000 ms with 100 rows in return at 1060, and with fewer the wait lasts up to
            // 1400.
            const qint64 left = m_columnsAtMs + (enough ? budgetMs : graceMs) - monotonicMs();
            if (left <= 0) return;
            m_cond.wait_for(lk, std::chrono::milliseconds(left));
        } else {
            // Before the columns arrive there is no deadline, only the wait for columns, the end
            // or a failure.
            m_cond.wait(lk);
        }
    }
}

}  // namespace cr

namespace cr {

bool StreamRead::waitColumns(int ms) {
    std::unique_lock<std::mutex> lk(m_mutex);
    // Returns whether the columns came, the read ended or it failed within `ms`.
    return m_cond.wait_for(lk, std::chrono::milliseconds(ms),
                           [this] { return m_hasColumns || m_done || m_failed; });
}

}  // namespace cr
