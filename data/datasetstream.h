#pragma once

// One dataset read streamed on a thread and session of its own: the rows are
// handed to the window's thread as they arrive, so a large result shows its
// first screen at once. The program's connection stays free meanwhile (a
// result being read blocks every other statement on its session).

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "data/connection.h"
#include "data/resultset.h"

namespace cr {

class StreamRead {
public:
    // `notify` runs on the calling (window) thread, queued, when rows wait.
    StreamRead(const Connection &source, const QString &sql, const Params &params,
               std::function<void()> notify);
    ~StreamRead();  // stops the read and waits for its thread

    // What arrived since the last call (at most `maxRows` rows).
    struct Taken {
        bool hasColumns = false;
        QList<ColumnMeta> columns;
        QList<Row> rows;
        bool more = false;  // rows still wait after these
        bool done = false;  // the last row is in (with these)
        bool failed = false;
        QString error;
        QString errorSql;
        int errorCode = 0;
        qint64 serverStart = -1;  // server second the read began
    };
    Taken take(int maxRows);
    // Blocks until the read ended, or `budgetMs` passed since the columns
    // came with at least `minRows` rows in, or `graceMs` passed with fewer.
    void waitFirst(int minRows, int budgetMs, int graceMs);
    // Blocks until the server began answering (or the read ended), at most
    // `ms`; says whether it did.
    bool waitColumns(int ms);
    unsigned long sessionId() const { return m_session; }

    // Tests and benches: adjusts each streaming connection after it is built.
    static std::function<void(Connection &)> &connectionHook();

private:
    void work();

    std::unique_ptr<Connection> m_proto;  // settings only, never opened
    QString m_sql;
    Params m_params;
    QObject *m_notifier;  // lives on the calling thread
    std::function<void()> m_notify;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    Connection *m_live = nullptr;  // the worker's open session, guarded by m_mutex
    bool m_hasColumns = false;
    bool m_columnsTaken = false;
    QList<ColumnMeta> m_columns;
    QList<Row> m_ready;
    qsizetype m_readyFrom = 0;
    bool m_notified = false;
    bool m_done = false;
    bool m_failed = false;
    QString m_error;
    QString m_errorSql;
    int m_errorCode = 0;
    qint64 m_serverStart = -1;
    qint64 m_columnsAtMs = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long> m_session{0};
    std::thread m_thread;
};

}  // namespace cr
