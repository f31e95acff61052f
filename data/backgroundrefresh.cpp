/*
 * Runs dataset refreshes on a private thread that has its own connection. RefreshService::submit
 * queues a RefreshRequest to the RefreshWorker, whose run first reads the tables' change time from
 * information_schema; decideRefresh then chooses a full read, a read of the on-screen rows by key,
 * or nothing. Results travel back by queued calls to the service's thread, where deliver hands
 * them to the waiting Dataset through a QPointer, so a dataset deleted meanwhile simply drops its
 * answer. The worker and its connection are moved to the thread before it starts. The destructor
 * interrupts any running read, releases the connection on the refresh thread, then joins that
 * thread.
 */
#include "data/backgroundrefresh.h"

#include <QHash>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <cmath>

#include "data/connectionfactory.h"
#include "data/dataset.h"

namespace cr {

qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without a usable change time, a full read comes every kBlindFullEverySeconds and a key read in
// between. With one, a full read comes when the change is not strictly before the last read's
// start second. Example: lastCostMs 500 and sinceEndMs 4000 is below 19 × 500 = 9500, so a Full
// from the first two branches becomes Keys.
RefreshStep decideRefresh(bool hintKnown, qint64 changed, qint64 lastFullStart, qint64 sinceFullMs,
                          qint64 lastCostMs, qint64 sinceEndMs) {
    RefreshStep step = RefreshStep::Nothing;
    if (!hintKnown || changed < 0)
        step = sinceFullMs >= RefreshService::kBlindFullEverySeconds * 1000 ? RefreshStep::Full
                                                                            : RefreshStep::Keys;
    // A change in the same second as the read began may have come after it.
    else if (lastFullStart < 0 || changed >= lastFullStart)
        step = RefreshStep::Full;
    else if (sinceFullMs >= RefreshService::kFullEverySeconds * 1000)
        return RefreshStep::Full;
    if (step == RefreshStep::Full && sinceEndMs < RefreshService::kFullSpacing * lastCostMs)
        step = RefreshStep::Keys;
    return step;
}

// Lives on the service's thread; owns the refresh connection there.
class RefreshWorker : public QObject {
public:
    // The connection is built here, from the source's settings as they are
    // now, so the source may go away before this does.
    RefreshWorker(const Connection &source, const QString &name)
        : m_conn(makeSiblingConnection(source, name)) {
        // The hook, when set, adjusts the connection before any statement runs on it.
        if (RefreshService::connectionHook()) RefreshService::connectionHook()(*m_conn);
    }

    // The connection is moved as well as the worker, so both live on the refresh thread.
    void moveAll(QThread *t) {
        moveToThread(t);
        m_conn->moveToThread(t);
    }
    // `early` gets the rows on screen read back ahead of a slow full read.
    RefreshResult run(const RefreshRequest &req,
                      const std::function<void(RefreshResult &&)> &early);
    // Releasing the connection here, on the refresh thread, ends it on the thread that used it;
    // later run calls see no connection and answer Nothing.
    void shutdown() { m_conn.reset(); }
    // Atomic because the window's thread reads it through RefreshService::threadId while the
    // worker writes it.
    std::atomic<unsigned long> threadId{0};
    Connection *connection() const { return m_conn.get(); }

private:
    void sessionSetup();

    std::unique_ptr<Connection> m_conn;
};

// Opens the connection if needed and records its server session id. The expiry setting is sent
// once per session: connectNow clears the marks, so a new session gets it again.
void RefreshWorker::sessionSetup() {
    Connection &c = *m_conn;
    c.open();
    threadId = c.threadId();
    static const QString kMark = QStringLiteral("refresh:stats");
    if (c.hasSessionMark(kMark)) return;
    try {
        // MySQL 8 caches the change times unless told not to; MariaDB has
        // no such variable and refuses it.
        c.execute(QStringLiteral("SET SESSION information_schema_stats_expiry = 0"));
    } catch (const DbError &e) {
        // Only a lost session propagates. Any other refusal is swallowed and the mark is still
        // set, so the statement is not tried again on this session.
        if (Connection::isLostConnection(e.nativeCode())) throw;
    }
    c.setSessionMark(kMark);
}

namespace {
// A full read slower than this is preceded by the rows on screen.
constexpr qint64 kEarlyKeysAfterMs = 200;
// The four columns are the server's current second, how many listed tables exist, how many of them
// have an UPDATE_TIME, and the latest of those times.
const char *const kHintSql =
    "SELECT UNIX_TIMESTAMP(), COUNT(*), COUNT(UPDATE_TIME), UNIX_TIMESTAMP(MAX(UPDATE_TIME)) "
    "FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (%1)";
}  // namespace

RefreshResult RefreshWorker::run(const RefreshRequest &req,
                                 const std::function<void(RefreshResult &&)> &early) {
    RefreshResult res;
    res.ticket = req.ticket;
    if (!m_conn) {
        res.kind = RefreshResult::Kind::Nothing;
        return res;
    }
    try {
        sessionSetup();
        Connection &c = *m_conn;
        const qint64 asked = monotonicMs();
        qint64 now = -1;
        // A forced request, or one with no known tables, skips the change check and goes straight
        // to a full read.
        bool full = req.forceFull || req.tables.isEmpty();
        RefreshStep step = RefreshStep::Full;
        if (!full) {
            qint64 changed = -1;
            bool known = false;
            bool missing = false;
            try {
                QStringList lits;
                // Each table name is quoted by Connection::literal to build the IN list.
                for (const QString &t : req.tables) lits.append(c.literal(t));
                const ResultSet rs =
                    c.select(QString::fromLatin1(kHintSql).arg(lits.join(QStringLiteral(", "))));
                if (rs.rows.size() == 1 && rs.columns.size() == 4) {
                    const Row &r = rs.rows.first();
                    now = r.value(0, rs.columns[0]).toLongLong();
                    const int found = r.value(1, rs.columns[1]).toInt();
                    const int withTime = r.value(2, rs.columns[2]).toInt();
                    missing = found < req.tables.size();
                    // A table missing from the schema forces a full read. The change time counts
                    // as known only when every found table has one: with three tables found and
                    // two times, known is false and the blind rule applies.
                    known = !missing && withTime == found && !r.isNull(3);
                    if (known) changed = r.value(3, rs.columns[3]).toLongLong();
                }
            } catch (const DbError &e) {
                if (Connection::isLostConnection(e.nativeCode())) throw;
                // No change information on this server: read blind.
            }
            res.hintKnown = known;
            qint64 start = req.lastFullStart;
            if (start < 0 && now >= 0) {
                // The read ran on the program's connection: it began no later
                // than this many whole seconds before the server's "now".
                const qint64 age = asked - req.lastReadMono;
                // Example: server now 1000 and the last read asked 2300 ms ago gives ceil(2.3) =
                // 3, then one second more, so start = 996.
                start = now - qint64(std::ceil(double(std::max<qint64>(age, 0)) / 1000.0)) - 1;
            }
            step = missing ? RefreshStep::Full
                           : decideRefresh(known, changed, start, asked - req.lastReadMono,
                                           req.lastCostMs, asked - req.lastEndMono);
            // Without a key statement there is nothing cheaper to read, so Keys becomes Nothing.
            if (step == RefreshStep::Keys && req.keySql.isEmpty()) step = RefreshStep::Nothing;
        }
        // The early read happens only when the last full read took at least kEarlyKeysAfterMs. The
        // partial flag tells the dataset that a full result still follows under the same ticket.
        if (step == RefreshStep::Full && !req.keySql.isEmpty() &&
            req.lastCostMs >= kEarlyKeysAfterMs) {
            // A change on screen shows now, not after the whole result.
            RefreshResult keys;
            keys.ticket = req.ticket;
            keys.kind = RefreshResult::Kind::Keys;
            keys.partial = true;
            keys.hintKnown = res.hintKnown;
            keys.rs = c.select(req.keySql, req.params);
            keys.keyRows = req.keyRows;
            early(std::move(keys));
        }
        if (step == RefreshStep::Full) {
            // Without a hint, the server's second is read here, before the full read, so
            // serverStart is not later than the read's real start.
            if (now < 0) {
                const ResultSet t = c.select(QStringLiteral("SELECT UNIX_TIMESTAMP()"));
                if (!t.rows.isEmpty()) now = t.rows[0].value(0, t.columns[0]).toLongLong();
            }
            const QList<Row> &old = req.old;
            const qint64 began = monotonicMs();
            // A row equal to the old one at the same position reuses the old Row, so the dataset
            // can share it with what is on screen; any other row is taken fresh.
            res.rs = c.select(req.sql, req.params, [&old](Row &&fresh, int i) {
                if (i < old.size() && old[i] == fresh) return old[i];
                return std::move(fresh);
            });
            res.kind = RefreshResult::Kind::Full;
            res.serverStart = now;
            res.costMs = monotonicMs() - began;
        } else if (step == RefreshStep::Keys) {
            res.rs = c.select(req.keySql, req.params);
            res.kind = RefreshResult::Kind::Keys;
            res.keyRows = req.keyRows;
        } else {
            res.kind = RefreshResult::Kind::Nothing;
        }
    } catch (const DbError &e) {
        res.kind = RefreshResult::Kind::Failed;
        res.error = e.message();
        res.errorSql = e.sql();
        res.errorCode = e.nativeCode();
    }
    return res;
}

// ---- service

std::function<void(Connection &)> &RefreshService::connectionHook() {
    // A function-local static, so every service built after the hook is set applies it.
    static std::function<void(Connection &)> hook;
    return hook;
}

RefreshService *RefreshService::of(Connection *source) {
    // Reuses the direct-child service when there is one. Otherwise the new service is parented to
    // the source and is destroyed with it.
    auto *s = source->findChild<RefreshService *>(QString(), Qt::FindDirectChildrenOnly);
    if (!s) s = new RefreshService(source);
    return s;
}

RefreshService::RefreshService(Connection *source) : QObject(source) {
    // The serial keeps connection names distinct between services, because Connection uses its
    // name as the key in QSqlDatabase's registry.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("%1-refresh-%2").arg(source->name()).arg(++serial);
    m_worker = new RefreshWorker(*source, name);
    m_worker->moveAll(&m_thread);
    m_thread.setObjectName(QStringLiteral("refresh"));
    m_thread.start();
}

RefreshService::~RefreshService() {
    // A read that waits on a slow server is cut short rather than waited for.
    if (Connection *c = m_worker->connection()) c->interrupt();
    // Blocks until the worker has dropped its connection on its own thread. This runs after any
    // queued run already ahead of it, which the interrupt above cuts short.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted by hand, and only after the thread has stopped, because the worker has no parent.
    delete m_worker;
}

unsigned long RefreshService::threadId() const { return m_worker->threadId; }

void RefreshService::stopAll(const DbError &e, Dataset *origin) {
    // Datasets already destroyed, or not following automatically, are skipped; origin is handled
    // last, with true.
    for (const QPointer<Dataset> &d : std::as_const(m_users))
        if (d && d != origin && d->autoRefresh()) d->failAutoRefresh(e, false);
    if (origin) origin->failAutoRefresh(e, true);
}

void RefreshService::submit(Dataset *ds, RefreshRequest req) {
    // Dead pointers are pruned first, and a dataset is added only once.
    m_users.removeAll(QPointer<Dataset>());
    if (!m_users.contains(ds)) m_users.append(ds);
    // Each submission gets its own id, and the answer is matched to its dataset by that id, so
    // several pending requests from one dataset stay apart.
    const quint64 id = ++m_nextId;
    m_waiting.insert(id, ds);
    QMetaObject::invokeMethod(
        m_worker,
        [this, w = m_worker, id, req = std::move(req)] {
            // Runs on the worker thread. The early callback posts a Keys result back without
            // removing the id, so the final result still finds its dataset.
            RefreshResult res = w->run(req, [this, id](RefreshResult &&early) {
                QMetaObject::invokeMethod(
                    this,
                    [this, id, early = std::move(early)]() mutable {
                        const QPointer<Dataset> ds = m_waiting.value(id);
                        if (ds) ds->takeBackgroundResult(std::move(early));
                    },
                    Qt::QueuedConnection);
            });
            // The final result goes back to the service's thread, where deliver removes the id.
            QMetaObject::invokeMethod(
                this, [this, id, res = std::move(res)]() mutable { deliver(id, std::move(res)); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RefreshService::deliver(quint64 id, RefreshResult res) {
    // take removes the entry, so each id is delivered once; a null QPointer means the dataset is
    // gone and the result is dropped.
    const QPointer<Dataset> ds = m_waiting.take(id);
    if (ds) ds->takeBackgroundResult(std::move(res));
}

}  // namespace cr
