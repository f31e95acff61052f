// Editing: edit, append, post, cancel and delete of the current row.
#include <algorithm>

#include "data/dataset.h"
#include "data/dataset_p.h"
#include "data/sqltext.h"
#include "data/statementbuilder.h"
#include "data/unitofwork.h"

namespace cr {

using namespace detail;

// ---- editing

void Dataset::setState(State s) {
    // Returning early when the state does not change keeps stateChanged from firing twice.
    // Entering Edit or Insert with automatic refresh on stops the timer. Reaching Browse restarts
    // it through startTimer, which checks m_autoRefresh itself, so Inactive leaves the timer
    // stopped.
    if (m_state == s) return;
    m_state = s;
    if (!isEditing())
        m_timer.stop();
    else if (m_autoRefresh)
        m_timer.stop();
    if (m_state == State::Browse) startTimer();
    emit stateChanged();
}

void Dataset::edit() {
    // The message names the dataset by its object name, or by its update table when it has none.
    if (!isActive())
        throw DbError(QStringLiteral("Não é possível alterar: a consulta '%1' não está aberta.")
                          .arg(objectName().isEmpty() ? updateTable() : objectName()),
                      m_sql);
    // Calling edit() again while editing keeps the buffered values instead of overwriting them
    // with the stored row.
    if (isEditing()) return;
    // With no current row, for example on an empty result, editing becomes appending a new record.
    if (m_current < 0) {
        append();
        return;
    }
    // Only data columns are buffered. They come first in m_fields, so a field index below
    // m_columns.size() addresses both m_buf and m_mod.
    m_buf.clear();
    for (int i = 0; i < m_columns.size(); ++i)
        m_buf.append(m_rows[m_current].value(i, m_columns[i]));
    m_mod = QList<bool>(m_columns.size(), false);
    setState(State::Edit);
}

void Dataset::append() {
    if (!isActive())
        throw DbError(QStringLiteral("Não é possível incluir: a consulta '%1' não está aberta.")
                          .arg(objectName().isEmpty() ? updateTable() : objectName()),
                      m_sql);
    // A pending edit is written first. If that write throws, no placeholder row has been added
    // yet.
    if (isEditing()) post();
    const int at = m_rows.size();
    // A blank row is appended at the end so the grids show the new record at once. cancel()
    // removes it again.
    emit rowsAboutToBeInserted(at, at);
    m_rows.append(Row::fromVariants(m_columns, {}));
    emit rowsInserted();
    m_buf = QList<QVariant>(m_columns.size());
    m_mod = QList<bool>(m_columns.size(), false);
    m_current = at;
    // The new record counts as both first and last for bof/eof walking.
    m_eof = m_bof = true;
    setState(State::Insert);
    // onNewRecord runs after the state is Insert, so defaults it sets with setFieldValue go into
    // the buffer without triggering edit().
    if (onNewRecord) onNewRecord(*this);
    emit currentChanged();
}

void Dataset::setFieldValue(int field, const QVariant &v) {
    // Only data fields can be written. Calculated and lookup fields are rejected, and so are
    // indexes outside 0..fieldCount()-1.
    if (field < 0 || field >= m_fields.size())
        throw DbError(QStringLiteral("Campo inexistente."), m_sql);
    if (m_fields[field].kind != FieldKind::Data)
        throw DbError(
            QStringLiteral("Campo '%1' não pode ser alterado.").arg(m_fields[field].name));
    // Writing a field starts editing implicitly. On an empty dataset this appends a new record.
    if (!isEditing()) edit();
    m_buf[field] = v;
    m_mod[field] = true;
    emit fieldChanged(field);
    // The current row is repainted so grids show the buffered value before it is posted.
    emit rowsChanged(m_current, m_current);
}

bool Dataset::isModified(int field) const {
    return isEditing() && field >= 0 && field < m_mod.size() && m_mod[field];
}

bool Dataset::rowMapsToTable(int col) const { return statements().mapsToTable(col); }

StatementBuilder Dataset::statements() const {
    return StatementBuilder(*m_conn, updateTable(), m_columns, m_keyCol);
}

Row Dataset::reread(const QVariant &keyValue) {
    // An empty Row, with zero columns, tells post() to keep the typed values. This happens with no
    // key column, with a null key, or with a grouped statement whose rows cannot be read back
    // singly.
    if (m_keyCol < 0 || isNullValue(keyValue)) return Row();
    if (m_sql.contains(QLatin1String("group by"), Qt::CaseInsensitive)) return Row();
    const QString sql = sqltext::replaceCondition(
        m_sql,
        QStringLiteral("`%1` = %2").arg(m_columns[m_keyCol].orgName, m_conn->literal(keyValue)));
    ResultSet rs = m_conn->select(sql, m_params);
    // Anything other than exactly one row with the same column count is treated as not found.
    if (rs.rows.size() != 1 || rs.columns.size() != m_columns.size()) return Row();
    return rs.rows.first();
}

void Dataset::refreshRows(const QList<QVariant> &keyValues) {
    if (!isActive() || isEditing() || m_keyCol < 0) return;
    if (m_sql.contains(QLatin1String("group by"), Qt::CaseInsensitive)) return;
    QStringList literals;
    // Null keys are skipped. If nothing remains, no statement is sent.
    for (const QVariant &k : keyValues)
        if (!isNullValue(k)) literals.append(m_conn->literal(k));
    if (literals.isEmpty()) return;
    const QString sql = sqltext::replaceCondition(
        m_sql, QStringLiteral("`%1` IN (%2)")
                   .arg(m_columns[m_keyCol].orgName, literals.join(QStringLiteral(", "))));
    const ResultSet rs = m_conn->select(sql, m_params);
    if (rs.columns.size() != m_columns.size()) return;
    QHash<QByteArray, const Row *> fresh;
    // The pointers refer to rows of rs, which lives until the end of this method.
    for (const Row &r : rs.rows) fresh.insert(keyOf(r), &r);
    // replaceIn widens first/last only over rows whose content actually differs. For example,
    // changed rows 3 and 7 give rowsChanged(3, 7).
    auto replaceIn = [&](QList<Row> &rows, int *first, int *last) {
        for (int i = 0; i < rows.size(); ++i) {
            const auto it = fresh.constFind(keyOf(rows[i]));
            if (it == fresh.constEnd() || **it == rows[i]) continue;
            rows[i] = **it;
            if (first) *first = std::min(*first, i);
            if (last) *last = std::max(*last, i);
        }
    };
    int first = int(m_rows.size()), last = -1;
    // When filtering, the unfiltered copy is refreshed too, so turning the filter off later shows
    // the same values.
    if (m_filtered && m_filter) replaceIn(m_all, nullptr, nullptr);
    replaceIn(m_rows, &first, &last);
    // When nothing changed, no signal is sent and the generation is left alone.
    if (last < 0) return;
    bumpGeneration();
    emit rowsChanged(first, last);
    if (m_current >= first && m_current <= last) emit currentChanged();
}

void Dataset::post() {
    if (!isEditing()) return;
    // aboutToPost goes first, so bound controls hand over pending text before beforePost and the
    // statement see the buffer.
    emit aboutToPost();
    if (beforePost) beforePost(*this);
    const QString table = updateTable();
    if (table.isEmpty()) throw DbError(QStringLiteral("Tabela de gravação não definida."), m_sql);
    const StatementBuilder builder = statements();
    // Only columns marked in m_mod are written, by both the update and the insert.
    QList<int> changed;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_mod[i]) changed.append(i);

    // One unit: a lost answer is read back, never written again blindly.
    QVariant keyValue;
    // The key as typed is kept aside because the insert branch may overwrite m_buf with the
    // generated id.
    const QVariant keyBefore = m_keyCol >= 0 ? m_buf[m_keyCol] : QVariant();
    UnitOptions unit;
    // The check runs against the key held in keyValue, which the body sets by reference. A count
    // above zero means the write reached the table. When no check statement can be built, the
    // outcome is reported as unknown.
    unit.committed = [&](Connection &c) {
        const QString check = builder.countWritten(keyValue, changed, m_buf);
        if (check.isEmpty())
            throw UnitOutcomeUnknown(
                QStringLiteral("A conexão caiu ao gravar e não foi possível verificar se o "
                               "registro foi gravado. Confira antes de gravar de novo."));
        const ResultSet rs = c.select(check);
        return !rs.rows.isEmpty() && rs.rows[0].value(0, rs.columns[0]).toLongLong() > 0;
    };
    runUnit(
        *m_conn,
        [&] {
            if (m_state == State::Edit) {
                // The update locates the row by its old key. keyValue is moved to the new key
                // afterwards so reread() finds the row even if the key itself was edited.
                if (m_keyCol >= 0) keyValue = m_rows[m_current].value(m_keyCol, m_columns[m_keyCol]);
                const QString sql = builder.update(m_rows[m_current], changed, m_buf);
                // Rows found, not rows changed: none means the key is gone.
                if (!sql.isEmpty() && m_conn->execute(sql) == 0) {
                    if (m_keyCol >= 0)
                        throw RowGoneError(QStringLiteral("O registro não foi gravado: ele foi "
                                                          "excluído em outra estação."),
                                           sql);
                    throw DbError(QStringLiteral("O registro não foi gravado: ele foi excluído "
                                                 "ou alterado em outra estação."),
                                  sql);
                }
                if (m_keyCol >= 0) keyValue = m_buf[m_keyCol];
            } else {
                // This restores the key as typed, so a run of this body never starts from an id an
                // earlier run stored in the buffer.
                if (m_keyCol >= 0) m_buf[m_keyCol] = keyBefore;
                m_conn->execute(builder.insert(changed, m_buf));
                if (m_keyCol >= 0) {
                    // A generated id is taken only when the key was left null and the server
                    // reports a nonzero insert id.
                    if (isNullValue(m_buf[m_keyCol]) && m_conn->lastInsertId() != 0)
                        m_buf[m_keyCol] = QVariant(qlonglong(m_conn->lastInsertId()));
                    keyValue = m_buf[m_keyCol];
                }
            }
        },
        unit);

    Row fresh;
    try {
        fresh = reread(keyValue);
    } catch (const DbError &) {
        // The row is written; showing the values as typed is good enough.
    }
    // A row with zero columns means reread found nothing. The buffer's values then become the row.
    if (fresh.columns() == 0) fresh = Row::fromVariants(m_columns, m_buf);
    if (m_filtered && m_filter) {
        // The unfiltered rows hold the edited row already: replace it there;
        // only a new row is added.
        const qsizetype at = m_state == State::Edit ? m_all.indexOf(m_rows[m_current]) : -1;
        if (at >= 0)
            m_all[at] = fresh;
        else
            m_all.append(fresh);
    }
    // The visible row is replaced without passing through the filter, so a posted row stays on
    // screen until the rows are next applied.
    m_rows[m_current] = fresh;
    m_buf.clear();
    m_mod.clear();
    // The new generation makes any background refresh answer already in flight be dropped by
    // takeBackgroundResult.
    bumpGeneration();
    setState(State::Browse);
    emit rowsChanged(m_current, m_current);
    emit currentChanged();
    if (afterPost) afterPost(*this);
}

void Dataset::cancel() {
    if (!isEditing()) return;
    const bool inserting = m_state == State::Insert;
    m_buf.clear();
    m_mod.clear();
    // Cancelling an insert removes its placeholder row. The current row stays at the same index,
    // clamped: with at = 5 and five rows left, it becomes 4. Cancelling an edit leaves the stored
    // row untouched.
    if (inserting) {
        const int at = m_current;
        emit rowsAboutToBeRemoved(at, at);
        m_rows.remove(at);
        emit rowsRemoved();
        m_current = m_rows.isEmpty() ? -1 : std::min<int>(at, m_rows.size() - 1);
    }
    setState(State::Browse);
    if (m_current >= 0) emit rowsChanged(m_current, m_current);
    emit currentChanged();
}

void Dataset::remove() {
    if (!isActive() || m_current < 0) return;
    // Deleting a record that was never posted just discards it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (beforeDelete) beforeDelete(*this);
    const QString table = updateTable();
    if (table.isEmpty()) throw DbError(QStringLiteral("Tabela de gravação não definida."), m_sql);
    const Row orig = m_rows[m_current];
    const StatementBuilder builder = statements();
    UnitOptions unit;
    if (m_keyCol >= 0)
        unit.committed = [&](Connection &c) {
            const ResultSet rs =
                c.select(builder.countWritten(orig.value(m_keyCol, m_columns[m_keyCol]), {}, {}));
            return !rs.rows.isEmpty() && rs.rows[0].value(0, rs.columns[0]).toLongLong() == 0;
        };
    runUnit(*m_conn, [&] { m_conn->execute(builder.remove(orig)); }, unit);
    m_buf.clear();
    m_mod.clear();
    if (m_state != State::Browse) setState(State::Browse);
    const int at = m_current;
    emit rowsAboutToBeRemoved(at, at);
    m_rows.remove(at);
    emit rowsRemoved();
    // Only the first equal row is removed from the unfiltered copy.
    if (m_filtered && m_filter) m_all.removeOne(orig);
    bumpGeneration();
    m_current = m_rows.isEmpty() ? -1 : std::min<int>(at, m_rows.size() - 1);
    // After a delete, eof is true when the list is empty or the current row is the last one. bof
    // is left as it was.
    m_eof = m_rows.isEmpty() || m_current == m_rows.size() - 1;
    emit currentChanged();
}

}  // namespace cr
