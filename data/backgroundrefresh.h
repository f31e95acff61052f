#pragma once

// The automatic refresh away from the window's thread: one thread and one
// connection of its own per program connection. Each tick a dataset asks
// whether its tables changed (a cheap look at the server's change time of
// the tables it reads) and only then reads its whole result again; the
// answer comes back to the window's thread, which merges it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

#include "data/connection.h"
#include "data/resultset.h"

namespace cr {

class Dataset;
class RefreshWorker;

// What a dataset asks for at one tick.
struct RefreshRequest {
    quint64 ticket = 0;  // the dataset's generation when asked
    QString sql;         // the whole statement
    Params params;
    QStringList tables;  // tables the statement reads (lower case)
    bool forceFull = false;
    // Server second at which the last full read started; -1 when that read
    // ran on the program's connection (its start is then estimated from
    // `lastReadMono`).
    qint64 lastFullStart = -1;
    qint64 lastReadMono = 0;  // steady clock (ms) when the last full read started
    qint64 lastCostMs = 0;    // how long the last background full read took
    qint64 lastEndMono = 0;   // steady clock (ms) when it ended
    // The statement limited to the rows on screen, by key; empty: none.
    QString keySql;
    QList<int> keyRows;  // rows of the list asked for by keySql
    QList<Row> old;      // the rows shown, shared with the new result where unchanged
};

struct RefreshResult {
    enum class Kind { Nothing, Full, Keys, Failed };
    quint64 ticket = 0;
    Kind kind = Kind::Nothing;
    ResultSet rs;
    qint64 serverStart = -1;  // Full: the server second the read started
    qint64 costMs = 0;        // Full: how long it took
    bool hintKnown = false;   // the change time was there to look at
    QList<int> keyRows;       // Keys: the rows asked for
    bool partial = false;     // Keys read first; the full read follows
    QString error;            // Failed
    QString errorSql;
    int errorCode = 0;
};

// Steady clock in milliseconds (the same on every thread).
qint64 monotonicMs();

// Decides, from the change time of the tables, whether to read again.
// Exposed for the tests: `changed` and `lastFullStart` are server seconds
// (`changed` -1 when unknown), `sinceFullMs` the time since the last full
// read began. A full read that cost `lastCostMs` is not repeated within
// nineteen times that after it ended (`sinceEndMs`), so re-reading a large
// result under steady writes takes about a twentieth of the time; meanwhile
// the rows on screen are read back by key.
enum class RefreshStep { Nothing, Full, Keys };
RefreshStep decideRefresh(bool hintKnown, qint64 changed, qint64 lastFullStart, qint64 sinceFullMs,
                          qint64 lastCostMs = 0, qint64 sinceEndMs = 0);

class RefreshService : public QObject {
    Q_OBJECT
public:
    // The service of `source` (made on first use, ends with it).
    static RefreshService *of(Connection *source);
    ~RefreshService() override;

    void submit(Dataset *ds, RefreshRequest req);
    // The policy raised a loss of the refresh session: every list on it
    // stops following (the error shown once, by `origin`).
    void stopAll(const DbError &e, Dataset *origin);
    // Server session id of the refresh connection (0 before its first use).
    unsigned long threadId() const;

    // Tests and benches: adjusts each refresh connection after it is built
    // (e.g. sends it through a relay).
    static std::function<void(Connection &)> &connectionHook();

    // Seconds with no sign of change before a full read anyway; and with no
    // change time at all.
    static constexpr int kFullEverySeconds = 300;
    static constexpr int kBlindFullEverySeconds = 30;
    // A full read is not repeated within this many times its own cost: under
    // steady writes the server spends about a twentieth of a core re-reading
    // one large list, and a read of a second or more comes once per 20 s.
    static constexpr int kFullSpacing = 19;

private:
    explicit RefreshService(Connection *source);
    void deliver(quint64 id, RefreshResult res);

    QThread m_thread;
    RefreshWorker *m_worker = nullptr;
    quint64 m_nextId = 0;
    QHash<quint64, QPointer<Dataset>> m_waiting;
    QList<QPointer<Dataset>> m_users;
};

}  // namespace cr
