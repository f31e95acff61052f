#pragma once

#include <functional>

#include "data/connection.h"

namespace cr {

// Scoped guard of one transaction: begins at construction, rolls back when
// left without commit() (an exception), never throws from the destructor.
class Transaction {
public:
    explicit Transaction(Connection &c, bool readCommitted = false);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_conn;
    bool m_done = false;
};

// Raised by a unit whose COMMIT got no answer and whose outcome could not be
// read back: nothing is run again, the operator is told to look first.
class UnitOutcomeUnknown : public DbError {
public:
    using DbError::DbError;
};

struct UnitOptions {
    // Re-runs of the whole unit after a deadlock (1213) or lock-wait
    // timeout (1205), which a cluster also reports for a write conflict.
    int conflictRetries = 4;
    // Reads back, on a fresh session, whether the attempt whose COMMIT was
    // lost went through (its own rows recognised). Without it a lost COMMIT
    // cannot be resolved and raises UnitOutcomeUnknown.
    std::function<bool(Connection &)> committed;
    // Statement-fresh reads without shared locks (see beginUnit).
    bool readCommitted = false;
};

// A private copy of a shared scratch table for this session, made once per
// session: the shared table hides behind it, so two workstations never
// empty or read each other's rows. Usable inside a unit (no implicit
// commit). The copy has the columns and types, not the keys: an
// AUTO_INCREMENT column takes 0 unless written.
void usePrivateCopy(Connection &c, const QString &table);
// Drops this session's copy (if any): a fresh copy is quicker to fill than
// emptying a large one, and dropping frees its rows at once.
void dropPrivateCopy(Connection &c, const QString &table);

// Runs `body` as one transaction on `c`. A lost connection rolls the unit
// back on the server; the loss policy of the connection then either raises
// (nothing written) or the whole unit runs again from its start on a new
// session. A unit that is already inside another one just runs its body.
void runUnit(Connection &c, const std::function<void()> &body, const UnitOptions &options = {});

// True for the codes that re-run a unit: deadlock and lock-wait timeout.
bool isConflict(int nativeCode);

}  // namespace cr
