// Client-side filter, master-detail link and automatic refresh.
#include <QRegularExpression>
#include <algorithm>

#include "data/backgroundrefresh.h"
#include "data/dataset.h"
#include "data/dataset_p.h"
#include "data/sqltext.h"

namespace cr {

using namespace detail;

// ---- filter

void Dataset::setFilter(std::function<bool(const RecordView &)> f) {
    m_filter = std::move(f);
    // The new filter is applied at once only while filtering is on, the dataset is open and no
    // edit is pending. Otherwise it takes effect on the next read or toggle.
    if (m_filtered && isActive() && !isEditing()) {
        // If no unfiltered copy exists yet, the visible rows become it. A null filter then shows
        // that copy whole.
        if (m_all.isEmpty() && !m_rows.isEmpty()) m_all = m_rows;
        applyRows(m_filter ? filtered(m_all) : m_all);
    }
}

void Dataset::setFiltered(bool on) {
    if (on == m_filtered) return;
    // A pending edit is posted first and may throw, leaving the flag unchanged.
    if (isEditing()) post();
    m_filtered = on;
    if (!isActive()) return;
    if (on && m_filter) {
        // Turning the filter on keeps every row in m_all and shows the matches. Turning it on with
        // no filter set changes only the flag.
        m_all = m_rows;
        applyRows(filtered(m_all));
    } else if (!on) {
        QList<Row> all = m_all;
        m_all.clear();
        applyRows(std::move(all));
    }
}

// ---- master-detail

void Dataset::setMaster(Dataset *master, const QString &masterFields, const QString &detailFields) {
    // Every connection from the old master to this dataset is dropped, not only masterMoved.
    if (m_master) disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterFields = splitFields(masterFields);
    m_detailFields = splitFields(detailFields);
    // Clearing the stored link values makes the next move of the master reload, even if its values
    // are unchanged.
    m_linkValues.clear();
    if (!master) return;
    connect(master, &Dataset::currentChanged, this, &Dataset::masterMoved);
}

QList<QVariant> Dataset::masterValues() const {
    QList<QVariant> out;
    for (const QString &f : m_masterFields) {
        QVariant v;
        // An inactive master, or one with no current row, yields one null per master field.
        if (m_master && m_master->isActive() && m_master->currentRow() >= 0)
            v = m_master->value(m_master->currentRow(), f);
        out.append(v);
    }
    return out;
}

void Dataset::masterMoved() {
    if (!isActive()) return;
    const QList<QVariant> vals = masterValues();
    // The rows are re-read only when the master's linked values really change. A move to another
    // row with the same values keeps the rows.
    if (keyText(vals) == keyText(m_linkValues) && vals.size() == m_linkValues.size()) return;
    // An edit in progress is discarded, not posted, before the rows are replaced.
    if (isEditing()) cancel();
    m_linkValues = vals;
    try {
        // This is a full read on the program's connection, so the background refresh no longer
        // trusts the last server start time.
        noteSyncRead();
        ResultSet rs = fetch(effectiveSql());
        emit aboutToReset();
        if (rs.columns.size() != m_columns.size()) adoptColumns(rs.columns);
        if (m_filtered && m_filter) {
            m_all = rs.rows;
            m_rows = filtered(m_all);
        } else {
            m_rows = std::move(rs.rows);
        }
        m_current = m_rows.isEmpty() ? -1 : 0;
        m_bof = true;
        m_eof = m_rows.isEmpty();
        bumpGeneration();
        emit reset();
        emit currentChanged();
    } catch (const DbError &e) {
        // This runs from the master's currentChanged signal, so errors are reported rather than
        // thrown.
        if (errorReporter()) errorReporter()(e);
    }
}

// ---- automatic refresh

namespace {
bool &backgroundDefault() {
    // This is a process-wide switch, read on each tick, so changing it affects every dataset's
    // next tick.
    static bool on = true;
    return on;
}

}  // namespace

namespace detail {
// Every table named after FROM or JOIN, lower-cased.
QStringList tablesRead(const QString &sql) {
    // The regex skips an optional qualifier and backquotes. For example, "FROM `db`.`Clientes` c
    // JOIN pedidos" yields clientes and pedidos. "FROM (" is not matched, and repeated names are
    // kept once.
    static const QRegularExpression re(
        QStringLiteral("\\b(?:FROM|JOIN)\\s+`?(?:\\w+`?\\.`?)?(\\w+)`?"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const QString t = it.next().captured(1).toLower();
        if (!out.contains(t)) out.append(t);
    }
    return out;
}
}  // namespace detail

void Dataset::setBackgroundRefresh(bool on) { backgroundDefault() = on; }
bool Dataset::backgroundRefresh() { return backgroundDefault(); }

void Dataset::setAutoRefresh(bool on, int seconds) {
    m_autoRefresh = on;
    // The interval is at least one second: seconds = 0 gives 1000 ms.
    m_timer.setInterval(std::max(1, seconds) * 1000);
    if (!on)
        m_timer.stop();
    else
        startTimer();
}

void Dataset::startTimer() {
    // An already running timer is not restarted, so its countdown is not reset.
    if (m_autoRefresh && m_state == State::Browse && !m_timer.isActive()) m_timer.start();
}

void Dataset::noteSyncRead() {
    m_lastFullStart = -1;
    m_lastReadMono = monotonicMs();
    m_lastCostMs = 0;
}

bool Dataset::readsPrivateTable(const QStringList &tables) const {
    for (const QString &t : tables)
        if (m_conn->hasSessionMark(QStringLiteral("private:") + t)) return true;
    return false;
}

// Turning automatic refresh off before signalling makes the failure show only once. The report
// flag lets callers signal without passing the error to the reporter.
void Dataset::failAutoRefresh(const DbError &e, bool report) {
    // Shown once; the operator would otherwise get a box every second.
    m_autoRefresh = false;
    m_timer.stop();
    emit autoRefreshFailed(e.message());
    if (report && errorReporter()) errorReporter()(e);
}

void Dataset::onTimer() {
    if (m_state != State::Browse) return;
    // A streamed open still arriving is the newest whole read.
    if (m_stream) return;
    if (backgroundDefault()) {
        const QStringList tables = tablesRead(effectiveSql());
        // A private copy of a table lives only in this program's session.
        if (!readsPrivateTable(tables)) {
            // At most one background request per dataset is outstanding. Ticks that arrive while
            // one is in flight are skipped.
            if (!m_inFlight) submitBackgroundRefresh();
            return;
        }
    }
    try {
        refresh();
    } catch (const DbError &e) {
        failAutoRefresh(e);
    }
}

void Dataset::submitBackgroundRefresh() {
    RefreshRequest req;
    // The ticket is the generation at submission. A later edit, search or post bumps the
    // generation and makes the answer stale.
    req.ticket = m_generation;
    req.sql = effectiveSql();
    req.params = m_params;
    // Master link values travel as parameters named __m0, __m1 and so on, by position.
    for (int i = 0; i < m_linkValues.size(); ++i)
        req.params.set(QStringLiteral("__m%1").arg(i), m_linkValues[i]);
    req.tables = tablesRead(req.sql);
    req.lastFullStart = m_lastFullStart;
    req.lastReadMono = m_lastReadMono;
    req.lastCostMs = m_lastCostMs;
    req.lastEndMono = m_lastEndMono;
    const bool filtering = m_filtered && m_filter;
    // The previous rows given for comparison are the unfiltered set when filtering.
    req.old = filtering ? m_all : m_rows;
    const bool grouped = m_sql.contains(QLatin1String("group by"), Qt::CaseInsensitive);
    // The quick read-back of visible rows by key needs a key column, no filter, no grouping and at
    // least one row.
    if (m_keyCol >= 0 && !filtering && !grouped && !m_rows.isEmpty()) {
        QPair<int, int> range =
            m_visibleRows ? m_visibleRows() : QPair<int, int>(m_current - 20, m_current + 20);
        range.first = std::max(0, range.first);
        range.second = std::min(int(m_rows.size()) - 1, range.second);
        QByteArray keys;
        for (int r = range.first; r <= range.second; ++r) {
            // Rows with null keys are left out, so keyRows lists exactly the rows whose keys are
            // in the IN list.
            if (m_rows[r].isNull(m_keyCol)) continue;
            if (!keys.isEmpty()) keys += ", ";
            Connection::appendLiteral(keys, m_rows[r].value(m_keyCol, m_columns[m_keyCol]));
            req.keyRows.append(r);
        }
        if (!req.keyRows.isEmpty())
            req.keySql = sqltext::addCondition(
                req.sql, QStringLiteral("`%1` IN (%2)")
                             .arg(m_columns[m_keyCol].orgName, QString::fromUtf8(keys)));
    }
    m_inFlight = true;
    m_flightTicket = m_generation;
    m_pendingMono = monotonicMs();
    RefreshService::of(m_conn)->submit(this, std::move(req));
}

void Dataset::takeBackgroundResult(RefreshResult &&res) {
    if (res.partial) {
        // The rows on screen, ahead of the full read of the same request:
        // that one then lays itself over what this changed.
        if (m_flightTicket != m_generation || m_state != State::Browse) return;
        applyKeyRows(res);
        // The ticket is reset to the current generation so the full answer of the same request
        // still counts as current after these rows are applied.
        m_flightTicket = m_generation;
        return;
    }
    m_inFlight = false;
    // Every non-partial answer is judged by the ticket recorded at submission, whatever the
    // service set.
    res.ticket = m_flightTicket;
    if (res.kind == RefreshResult::Kind::Failed) {
        // Once automatic refresh is off, further failures from old requests are ignored.
        if (!m_autoRefresh) return;
        const DbError e(res.error, res.errorSql, res.errorCode);
        if (Connection::isLostConnection(res.errorCode)) {
            // The refresh session's losses count with the program's own and
            // the policy decides here, on the window's thread; the next tick
            // connects afresh.
            const Connection::LostAction a = m_conn->onConnectionLost
                                                 ? m_conn->onConnectionLost()
                                                 : Connection::LostAction::Raise;
            // Any policy other than Raise leaves refresh on, and the next tick tries again. Raise
            // stops every background refresh through the service.
            if (a != Connection::LostAction::Raise) return;
            RefreshService::of(m_conn)->stopAll(e, this);
            return;
        }
        // Other errors switch refresh off only if they belong to the current rows and the dataset
        // is still open.
        if (res.ticket == m_generation && isActive()) failAutoRefresh(e);
        return;
    }
    // Anything that moved the rows since (a search, an edit, a save) wins.
    if (res.ticket != m_generation || m_state != State::Browse) return;
    if (res.kind == RefreshResult::Kind::Full) {
        // The timings of this read are kept for the next request, which uses them to decide
        // whether a full re-read is needed.
        m_lastFullStart = res.serverStart;
        m_lastReadMono = m_pendingMono;
        m_lastCostMs = res.costMs;
        m_lastEndMono = monotonicMs();
        // A changed column count means the statement's shape changed, so the dataset is reopened
        // instead of patched.
        if (res.rs.columns.size() != m_columns.size()) {
            close();
            open();
            return;
        }
        if (m_filtered && m_filter) {
            m_all = std::move(res.rs.rows);
            applyRows(filtered(m_all));
        } else {
            applyRows(std::move(res.rs.rows));
        }
        emit refreshed();
    } else if (res.kind == RefreshResult::Kind::Keys) {
        applyKeyRows(res);
    }
}

void Dataset::applyKeyRows(RefreshResult &res) {
    if (res.rs.columns.size() != m_columns.size()) return;
    QHash<QByteArray, Row> fresh;
    for (const Row &r : res.rs.rows) fresh.insert(keyOf(r), r);
    QList<Row> next = m_rows;
    bool changed = false;
    // Indices are visited from the highest down so removing a row does not shift rows still to be
    // checked. With keyRows [3, 7], row 7 is handled before row 3.
    std::sort(res.keyRows.begin(), res.keyRows.end(), std::greater<int>());
    for (int r : res.keyRows) {
        // Indices past the end, left by rows that have since vanished, are skipped.
        if (r >= next.size()) continue;
        const auto it = fresh.constFind(keyOf(next[r]));
        if (it == fresh.constEnd()) {
            // Deleted, or no longer matching the search.
            next.remove(r);
            changed = true;
        } else if (*it != next[r]) {
            next[r] = *it;
            changed = true;
        }
    }
    if (changed) applyRows(std::move(next));
}

}  // namespace cr
