#include "data/unitofwork.h"

#include <QThread>

namespace cr {

Transaction::Transaction(Connection &c, bool readCommitted) : m_conn(c) {
    m_conn.beginUnit(readCommitted);
}

Transaction::~Transaction() {
    if (!m_done) m_conn.rollbackUnit();
}

void Transaction::commit() {
    m_conn.commitUnit();
    m_done = true;
}

void usePrivateCopy(Connection &c, const QString &table) {
    const QString mark = QStringLiteral("private:") + table;
    if (c.hasSessionMark(mark)) return;
    // The server refuses "LIKE itself"; an empty select copies the columns
    // with their types and character sets.
    c.execute(QStringLiteral("CREATE TEMPORARY TABLE %1 SELECT * FROM %1 LIMIT 0").arg(table));
    c.setSessionMark(mark);
}

void dropPrivateCopy(Connection &c, const QString &table) {
    const QString mark = QStringLiteral("private:") + table;
    if (!c.hasSessionMark(mark)) return;
    // Only the TEMPORARY keyword keeps the shared table out of reach, and it
    // does not commit the unit either.
    c.execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS %1").arg(table));
    c.clearSessionMark(mark);
}

bool isConflict(int code) { return code == 1213 || code == 1205; }

namespace {

const QString kUnknown = QStringLiteral(
    "A conexão com o servidor caiu durante a confirmação e não foi possível verificar se a "
    "operação foi gravada. Confira antes de repeti-la.");

// After a lost COMMIT: reach the server again whatever the loss policy says,
// end the old session, and read back whether the attempt went through.
bool resolveLostCommit(Connection &c, unsigned long oldSession, const UnitOptions &o,
                       const DbError &e) {
    try {
        c.reconnect();
    } catch (const DbError &) {
        throw UnitOutcomeUnknown(kUnknown + QLatin1Char('\n') + e.message(), e.sql(),
                                 e.nativeCode());
    }
    c.killSession(oldSession);
    if (!o.committed)
        throw UnitOutcomeUnknown(kUnknown + QLatin1Char('\n') + e.message(), e.sql(),
                                 e.nativeCode());
    return o.committed(c);
}

}  // namespace

void runUnit(Connection &c, const std::function<void()> &body, const UnitOptions &o) {
    if (c.inUnit()) {
        body();
        return;
    }
    int conflicts = 0;
    bool afterLostCommit = false;
    for (;;) {
        unsigned long session = 0;
        bool committing = false;
        try {
            Transaction t(c, o.readCommitted);
            session = c.threadId();
            body();
            committing = true;
            t.commit();
            return;
        } catch (const DbError &e) {
            if (Connection::isLostConnection(e.nativeCode())) {
                const auto a = c.onConnectionLost ? c.onConnectionLost()
                                                  : Connection::LostAction::Raise;
                if (committing) {
                    // Whatever the policy says, nothing is said before the
                    // outcome is known.
                    if (resolveLostCommit(c, session, o, e)) return;
                    afterLostCommit = true;
                } else if (a == Connection::LostAction::ReconnectExecute) {
                    c.reconnect();
                    c.killSession(session);
                }
                if (a != Connection::LostAction::ReconnectExecute) {
                    c.close();
                    throw;
                }
                continue;
            }
            // A re-run after a lost COMMIT may meet the rows of the attempt
            // that did go through after all.
            if (afterLostCommit && o.committed && c.isConnected() && o.committed(c)) return;
            if (isConflict(e.nativeCode()) && ++conflicts <= o.conflictRetries) {
                QThread::msleep(20 * conflicts);
                continue;
            }
            throw;
        } catch (...) {
            if (afterLostCommit && o.committed && c.isConnected()) {
                bool done = false;
                try {
                    done = o.committed(c);
                } catch (...) {
                }
                if (done) return;
            }
            throw;
        }
    }
}

}  // namespace cr
