// Client-side filter, master-detail link and automatic refresh.
#include <algorithm>

#include "data/dataset.h"
#include "data/dataset_p.h"

namespace cr {

using namespace detail;

// ---- filter

void Dataset::setFilter(std::function<bool(const RecordView &)> f) {
    m_filter = std::move(f);
    if (m_filtered && isActive() && !isEditing()) {
        if (m_all.isEmpty() && !m_rows.isEmpty()) m_all = m_rows;
        applyRows(m_filter ? filtered(m_all) : m_all);
    }
}

void Dataset::setFiltered(bool on) {
    if (on == m_filtered) return;
    if (isEditing()) post();
    m_filtered = on;
    if (!isActive()) return;
    if (on && m_filter) {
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
    if (m_master) disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterFields = splitFields(masterFields);
    m_detailFields = splitFields(detailFields);
    m_linkValues.clear();
    if (!master) return;
    connect(master, &Dataset::currentChanged, this, &Dataset::masterMoved);
}

QList<QVariant> Dataset::masterValues() const {
    QList<QVariant> out;
    for (const QString &f : m_masterFields) {
        QVariant v;
        if (m_master && m_master->isActive() && m_master->currentRow() >= 0)
            v = m_master->value(m_master->currentRow(), f);
        out.append(v);
    }
    return out;
}

void Dataset::masterMoved() {
    if (!isActive()) return;
    const QList<QVariant> vals = masterValues();
    if (keyText(vals) == keyText(m_linkValues) && vals.size() == m_linkValues.size()) return;
    if (isEditing()) cancel();
    m_linkValues = vals;
    try {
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
        if (errorReporter()) errorReporter()(e);
    }
}

// ---- automatic refresh

void Dataset::setAutoRefresh(bool on, int seconds) {
    m_autoRefresh = on;
    m_timer.setInterval(std::max(1, seconds) * 1000);
    if (!on)
        m_timer.stop();
    else
        startTimer();
}

void Dataset::startTimer() {
    if (m_autoRefresh && m_state == State::Browse && !m_timer.isActive()) m_timer.start();
}

void Dataset::onTimer() {
    if (m_state != State::Browse) return;
    try {
        refresh();
    } catch (const DbError &e) {
        // Shown once; the operator would otherwise get a box every second.
        m_autoRefresh = false;
        m_timer.stop();
        emit autoRefreshFailed(e.message());
        if (errorReporter()) errorReporter()(e);
    }
}

}  // namespace cr
