// The refresh merge: a new result laid over the rows the grids show.
#include <algorithm>

#include "data/dataset.h"
#include "data/dataset_p.h"

namespace cr {

using namespace detail;

// Brings m_rows to `rows` with the fewest row operations, so grids keep
// their current row, selection and scroll position.
void Dataset::applyRows(QList<Row> rows) {
    // The current row's key is taken before anything changes, so the same row can be found again
    // after the merge. It stays null when there is no key column or no current row.
    const QByteArray curKey = (m_keyCol >= 0 && m_current >= 0 && m_current < m_rows.size())
                                  ? keyOf(m_rows[m_current])
                                  : QByteArray();
    // A copy of the current row's values lets the end of the merge fire currentChanged when the
    // index stays the same but the values under it changed.
    const Row curRow = (m_current >= 0 && m_current < m_rows.size()) ? m_rows[m_current] : Row();
    const int oldCurrent = m_current;

    // Same rows in the same places but for some values: no keys needed.
    bool samePlaces = rows.size() == m_rows.size();
    // A pair keeps its place when it shares data or has the same raw key. The first pair whose key
    // differs sends the merge down the keyed path. Without a key column, equal sizes always count
    // as the same places.
    for (int i = 0; i < rows.size() && samePlaces; ++i)
        if (!rows[i].sharesWith(m_rows[i]) && m_keyCol >= 0 &&
            rows[i].raw(m_keyCol) != m_rows[i].raw(m_keyCol))
            samePlaces = false;

    // With no key column, or with every key where it was, rows are matched by index alone.
    if (m_keyCol < 0 || samePlaces) {
        applyPositional(std::move(rows));
    } else {
        // newIndex maps each new key to its new index. A null or repeated key on either side makes
        // a match by key ambiguous, so that case falls back to matching by index.
        QHash<QByteArray, int> newIndex;
        newIndex.reserve(rows.size());
        bool unique = true;
        for (int i = 0; i < rows.size() && unique; ++i) {
            const QByteArray k = keyOf(rows[i]);
            if (k.isNull() || newIndex.contains(k)) unique = false;
            newIndex.insert(k, i);
        }
        // oldSeen holds the keys from before the merge. Step 3 uses it to tell rows that stayed
        // from new rows.
        QHash<QByteArray, int> oldSeen;
        for (int i = 0; i < m_rows.size() && unique; ++i) {
            const QByteArray k = keyOf(m_rows[i]);
            if (k.isNull() || oldSeen.contains(k)) unique = false;
            oldSeen.insert(k, i);
        }
        if (!unique) {
            applyPositional(std::move(rows));
        } else {
            // 1. rows that went away, from the bottom up
            int i = m_rows.size() - 1;
            // Removal goes upward so the indexes of rows still to be checked stay valid, and each
            // run of adjacent gone rows is one removal. With old keys A,B,C,D and B and C gone,
            // i=2 walks j to 1, rows 1..2 go in one signal, and i resumes at 0.
            while (i >= 0) {
                if (newIndex.contains(keyOf(m_rows[i]))) {
                    --i;
                    continue;
                }
                int j = i;
                while (j - 1 >= 0 && !newIndex.contains(keyOf(m_rows[j - 1]))) --j;
                emit rowsAboutToBeRemoved(j, i);
                m_rows.remove(j, i - j + 1);
                emit rowsRemoved();
                i = j - 1;
            }
            // 2. rows that stayed but moved
            QList<int> target(m_rows.size());
            // target is each surviving row's index in the new list. Ascending targets mean the
            // order already matches, so no layout change is needed.
            bool sorted = true;
            for (int k = 0; k < m_rows.size(); ++k) {
                target[k] = newIndex.value(keyOf(m_rows[k]));
                if (k > 0 && target[k] < target[k - 1]) sorted = false;
            }
            if (!sorted) {
                emit layoutAboutToChange();
                QList<int> order(m_rows.size());
                for (int k = 0; k < order.size(); ++k) order[k] = k;
                // Old indexes are sorted by target, and oldToNew tells the grids where each row
                // went. Targets [2,0,1] give order [1,2,0] and oldToNew [2,0,1].
                std::sort(order.begin(), order.end(),
                          [&](int a, int b) { return target[a] < target[b]; });
                QList<Row> moved;
                moved.reserve(m_rows.size());
                QList<int> oldToNew(m_rows.size());
                for (int k = 0; k < order.size(); ++k) {
                    moved.append(m_rows[order[k]]);
                    oldToNew[order[k]] = k;
                }
                m_rows = std::move(moved);
                emit layoutChanged(oldToNew);
            }
            // 3. new rows, and values that changed
            int pos = 0;
            int changedFirst = -1;
            // Emits one rowsChanged for the open run of changed rows ending at `last`, then closes
            // the run.
            auto flush = [&](int last) {
                if (changedFirst >= 0) emit rowsChanged(changedFirst, last);
                changedFirst = -1;
            };
            // After steps 1 and 2, the old rows still present stand in new-list order, so a key
            // mismatch at pos marks rows[j] as new.
            for (int j = 0; j < rows.size();) {
                if (pos < m_rows.size() && keyOf(m_rows[pos]) == keyOf(rows[j])) {
                    if (m_rows[pos] != rows[j]) {
                        m_rows[pos] = rows[j];
                        if (changedFirst < 0) changedFirst = pos;
                    } else {
                        // An unchanged row ends the run of changed rows before it.
                        flush(pos - 1);
                    }
                    ++pos;
                    ++j;
                    continue;
                }
                flush(pos - 1);
                int e = j;
                while (e < rows.size() && !oldSeen.contains(keyOf(rows[e]))) ++e;
                emit rowsAboutToBeInserted(pos, pos + (e - j) - 1);
                m_rows.insert(pos, e - j, Row());
                for (int k = j; k < e; ++k) m_rows[pos + k - j] = rows[k];
                emit rowsInserted();
                pos += e - j;
                j = e;
            }
            // Closes a run of changed rows that reaches the end of the list.
            flush(pos - 1);
        }
    }
    bumpGeneration();

    // The current row follows its key; else it keeps its place.
    int cur = oldCurrent;
    // The current row is looked up by its key. If the key is gone, the old index is kept and then
    // clamped below.
    if (m_keyCol >= 0 && !curKey.isNull()) {
        cur = -1;
        for (int k = 0; k < m_rows.size(); ++k)
            if (keyOf(m_rows[k]) == curKey) {
                cur = k;
                break;
            }
        if (cur < 0) cur = oldCurrent;
    }
    // Old current 5 with 3 rows left becomes 2. An empty list leaves -1, and a list that gained
    // its first rows gets 0.
    if (cur >= m_rows.size()) cur = m_rows.size() - 1;
    if (cur < 0 && !m_rows.isEmpty()) cur = 0;
    const bool changed = cur != oldCurrent || (cur >= 0 && m_rows[cur] != curRow);
    m_current = cur;
    // An empty list sets both flags. Otherwise a flag survives only while the current row still
    // sits at that end.
    m_eof = m_rows.isEmpty() ? true : m_eof && cur == m_rows.size() - 1;
    m_bof = m_rows.isEmpty() ? true : m_bof && cur == 0;
    if (changed) emit currentChanged();
}

// Overwrites rows index by index and reports each contiguous run of changed rows once, then
// appends or trims the tail. Old 5 rows and new 3 with row 1 different give rowsChanged(1,1), then
// rows 3..4 removed.
void Dataset::applyPositional(QList<Row> rows) {
    const int common = std::min(m_rows.size(), rows.size());
    int first = -1;
    for (int i = 0; i < common; ++i) {
        if (m_rows[i] != rows[i]) {
            m_rows[i] = rows[i];
            if (first < 0) first = i;
        } else if (first >= 0) {
            // The run ends at the row before this unchanged one.
            emit rowsChanged(first, i - 1);
            first = -1;
        }
    }
    if (first >= 0) emit rowsChanged(first, common - 1);
    if (rows.size() > m_rows.size()) {
        const int from = m_rows.size();
        emit rowsAboutToBeInserted(from, rows.size() - 1);
        for (int i = from; i < rows.size(); ++i) m_rows.append(rows[i]);
        emit rowsInserted();
    } else if (rows.size() < m_rows.size()) {
        emit rowsAboutToBeRemoved(rows.size(), m_rows.size() - 1);
        m_rows.resize(rows.size());
        emit rowsRemoved();
    }
}

}  // namespace cr
