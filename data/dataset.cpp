/*
 * Holds the rows of one SELECT run through a Connection, with a current-row cursor, begin and end
 * flags, and named fields. The named fields are the result's columns plus declared calculated and
 * lookup fields. setSql() fixes the text and its parameters, and open() or refresh() fetch rows
 * that adoptOpened() and adoptColumns() install together with the field index and the single key
 * column. An optional filter keeps every fetched row in m_all and shows a subset in m_rows. A
 * master adds :__mN conditions. Every reset bumps a generation counter that invalidates the cached
 * lookup indexes of findRow().
 */
#include "data/dataset.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "data/backgroundrefresh.h"
#include "data/dataset_p.h"
#include "data/datasetstream.h"
#include "data/sqltext.h"

namespace cr {

namespace detail {
std::function<void(const DbError &)> &errorReporter() {
    static std::function<void(const DbError &)> r;
    return r;
}

QStringList splitFields(const QString &s) {
    QStringList out;
    for (const QString &p : s.split(u';', Qt::SkipEmptyParts)) out.append(p.trimmed());
    return out;
}

// Joins the values with the 0x1f separator into one hash key. A null becomes QChar(0), so it never
// equals an empty string. A double is written with 17 significant digits, so two different doubles
// never share a key. Example: [7, null] gives "7", 0x1f, QChar(0).
QString keyText(const QList<QVariant> &values) {
    QString k;
    for (const QVariant &v : values) {
        if (!k.isEmpty()) k += QChar(0x1f);
        if (v.isNull())
            k += QChar(0);
        else if (v.typeId() == QMetaType::Double)
            k += QString::number(v.toDouble(), 'g', 17);
        else
            k += v.toString();
    }
    return k;
}
}  // namespace detail

using namespace detail;

// ---- RecordView / Field

QVariant RecordView::value(int field) const { return m_ds->rawValue(m_row, m_index, field); }

// Unknown names throw instead of returning a null value, so a misspelled field is not mistaken for
// an empty one.
QVariant RecordView::value(const QString &field) const {
    const int i = m_ds->fieldIndex(field);
    if (i < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(field));
    return value(i);
}

bool RecordView::isNull(const QString &field) const { return isNullValue(value(field)); }

QString Field::name() const { return m_ds->fieldName(m_index); }
QVariant Field::value() const { return m_ds->value(m_ds->currentRow(), m_index); }
bool Field::isNull() const { return isNullValue(value()); }
// Doubles are shown with 15 significant digits and dates as dd/MM/yyyy. A null value gives an
// empty string.
QString Field::asString() const {
    const QVariant v = value();
    if (isNullValue(v)) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString();
}
double Field::asFloat() const { return value().toDouble(); }
int Field::asInteger() const { return int(value().toLongLong()); }
// A DATETIME column is accepted too, and its time part is dropped.
QDate Field::asDate() const {
    const QVariant v = value();
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}
QDateTime Field::asDateTime() const { return value().toDateTime(); }
void Field::setValue(const QVariant &v) { m_ds->setFieldValue(m_index, v); }

// ---- Dataset

Dataset::Dataset(Connection *conn, QObject *parent) : QObject(parent), m_conn(conn) {
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &Dataset::onTimer);
    // Rows that arrived during an edit are appended once it ends.
    connect(this, &Dataset::stateChanged, this, [this] {
        // Runs on every state change, but it only drains while a stream is open and the dataset is
        // back in Browse.
        if (m_stream && m_state == State::Browse) postDrain();
    });
}

Dataset::Dataset(Connection *conn, QObject *parent, const QString &objectName,
                 const QString &sql)
    : Dataset(conn, parent) {
    setObjectName(objectName);
    if (!sql.isEmpty()) setSql(sql);
}

Dataset::~Dataset() = default;

void Dataset::setErrorReporter(std::function<void(const DbError &)> reporter) {
    errorReporter() = std::move(reporter);
}

void Dataset::reportError(const DbError &e) {
    if (errorReporter()) errorReporter()(e);
}

void Dataset::setSql(const QString &sql) {
    if (isActive()) close();
    m_sql = sql;
    // Values of parameters that the new text still names are kept. Names that are gone are
    // dropped, and new ones start null.
    m_params.reshape(sqltext::paramNames(sql));
}

void Dataset::setTableName(const QString &table) {
    setSql(QStringLiteral("SELECT * FROM %1").arg(table));
}

QString Dataset::updateTable() const {
    return m_updateTableOverride.isEmpty() ? sqltext::firstTable(m_sql) : m_updateTableOverride;
}

// Example: detail fields [CLIENTE, LOJA] add "CLIENTE = :__m0 AND LOJA = :__m1". fetch() fills
// those names from m_linkValues by the same index.
QString Dataset::effectiveSql() const {
    if (!m_master || m_detailFields.isEmpty()) return m_sql;
    QStringList conds;
    for (int i = 0; i < m_detailFields.size(); ++i)
        conds.append(QStringLiteral("%1 = :__m%2").arg(m_detailFields[i]).arg(i));
    return sqltext::addCondition(m_sql, conds.join(QStringLiteral(" AND ")));
}

ResultSet Dataset::fetch(const QString &sql, bool reuse) {
    Params p = m_params;
    for (int i = 0; i < m_linkValues.size(); ++i)
        p.set(QStringLiteral("__m%1").arg(i), m_linkValues[i]);
    // The keeper hands back the old row when the fresh row at the same position is equal, so
    // unchanged rows share storage with the previous result. Under a filter m_rows is only a
    // subset, so the comparison uses m_all, which holds every fetched row in fetch order.
    if (!reuse) return m_conn->select(sql, p);
    // Rows mostly come back as they were, and in the same order.
    const QList<Row> &old = (m_filtered && m_filter) ? m_all : m_rows;
    return m_conn->select(sql, p, [&old](Row &&fresh, int i) {
        if (i < old.size() && old[i] == fresh) return old[i];
        return std::move(fresh);
    });
}

void Dataset::adoptColumns(const QList<ColumnMeta> &cols) {
    m_columns = cols;
    m_fields.clear();
    m_fieldIndex.clear();
    for (const ColumnMeta &c : cols) {
        FieldDef d;
        d.name = c.name;
        d.type = c.type;
        m_fields.append(d);
    }
    m_fields += m_extra;
    // Among columns the first occurrence wins (a select list may repeat a
    // name); a declared calculated or lookup field wins over a column.
    for (int i = int(cols.size()) - 1; i >= 0; --i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);
    for (int i = int(cols.size()); i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);

    // A key column is chosen only when the update table has exactly one key column. It must come
    // from that table, with orgTable equal as written and orgName compared without case. Otherwise
    // m_keyCol stays -1.
    m_keyCol = -1;
    const QString table = updateTable();
    if (!table.isEmpty()) {
        try {
            const TableInfo &info = m_conn->tableInfo(table);
            if (info.keyColumns.size() == 1) {
                for (int i = 0; i < cols.size(); ++i)
                    if (cols[i].orgTable == table &&
                        cols[i].orgName.compare(info.keyColumns[0], Qt::CaseInsensitive) == 0) {
                        m_keyCol = i;
                        break;
                    }
            }
        } catch (const DbError &) {
            // A derived table or a view: browse only by position.
        }
    }
}

void Dataset::open() {
    if (isActive()) return;
    if (canStream()) {
        openStreamed();
        return;
    }
    // The master's values are captured before the fetch, and fetch() binds them to the :__mN
    // names.
    if (m_master) m_linkValues = masterValues();
    noteSyncRead();
    ResultSet rs = fetch(effectiveSql());
    adoptOpened(rs.columns, std::move(rs.rows));
}

void Dataset::adoptOpened(const QList<ColumnMeta> &cols, QList<Row> rows) {
    emit aboutToReset();
    adoptColumns(cols);
    // The complete row list is kept in m_all, so a filter change or a refresh can work from every
    // row.
    if (m_filtered && m_filter) {
        m_all = rows;
        m_rows = filtered(m_all);
    } else {
        m_all.clear();
        m_rows = std::move(rows);
    }
    m_state = State::Browse;
    // The cursor starts on the first row, or at -1 when there are no rows. BOF is always set, and
    // EOF is set only for an empty result.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    bumpGeneration();
    emit reset();
    emit stateChanged();
    emit opened();
    emit currentChanged();
    startTimer();
}

void Dataset::close() {
    // This comes before the active check, so a stream still running is stopped even if the dataset
    // is not active.
    stopStream();
    if (!isActive()) return;
    m_timer.stop();
    emit aboutToReset();
    m_rows.clear();
    m_all.clear();
    m_buf.clear();
    m_mod.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    bumpGeneration();
    emit reset();
    emit stateChanged();
    emit closed();
    emit currentChanged();
}

void Dataset::execute() {
    // A statement that returns rows reopens the dataset. Any other statement runs with m_params
    // only, without the master link values.
    if (sqltext::returnsRows(m_sql)) {
        close();
        open();
        return;
    }
    m_conn->execute(m_sql, m_params);
}

void Dataset::refresh() {
    if (!isActive()) return;
    if (isEditing()) return;  // never under the operator's hands
    // The whole read below supersedes rows still arriving.
    stopStream();
    noteSyncRead();
    ResultSet rs = fetch(effectiveSql(), true);
    // A different column count means the old field layout no longer applies, so a full reopen
    // rebuilds the fields and the index.
    if (rs.columns.size() != m_columns.size()) {
        close();
        open();
        return;
    }
    if (m_filtered && m_filter) {
        m_all = rs.rows;
        applyRows(filtered(m_all));
    } else {
        applyRows(std::move(rs.rows));
    }
    emit refreshed();
}

void Dataset::notifyValuesChanged() {
    if (m_rows.isEmpty()) return;
    // Rows only: a control holding typed text keeps it.
    emit rowsChanged(0, int(m_rows.size()) - 1);
}

void Dataset::emptyTable() {
    const QString table = updateTable();
    // Without a table there is nothing to delete, so this throws before any statement is sent.
    if (table.isEmpty()) throw DbError(QStringLiteral("Tabela não definida."), m_sql);
    // DELETE, not TRUNCATE: TRUNCATE needs the DROP privilege, which the
    // program's account does not hold, and commits an open unit.
    m_conn->execute(QStringLiteral("DELETE FROM %1").arg(table));
    if (isActive()) refresh();
}

QList<Row> Dataset::filtered(const QList<Row> &all) const {
    QList<Row> out;
    for (int i = 0; i < all.size(); ++i)
        if (m_filter(RecordView(this, &all[i], -1))) out.append(all[i]);
    return out;
}

QByteArray Dataset::keyOf(const Row &r) const {
    // A null key gives an empty byte array.
    return r.isNull(m_keyCol) ? QByteArray() : r.raw(m_keyCol).toByteArray();
}

// ---- navigation

void Dataset::setCurrentRow(int row) {
    if (!isActive()) return;
    // Clamps the row into range. With 10 rows, 15 becomes 9 and -3 becomes 0. With no rows the
    // result is -1.
    if (row >= m_rows.size()) row = m_rows.size() - 1;
    if (row < 0) row = m_rows.isEmpty() ? -1 : 0;
    setCurrentInternal(row, false);
    // Any explicit move clears both flags unless there are no rows. first() and last() set their
    // flag again afterwards.
    m_bof = m_eof = m_rows.isEmpty();
}

void Dataset::first() {
    setCurrentRow(0);
    m_bof = true;
}

void Dataset::last() {
    setCurrentRow(rowCount() - 1);
    m_eof = true;
}

void Dataset::setCurrentInternal(int row, bool force) {
    if (row == m_current && !force) return;
    // Leaving an edited row posts it before the cursor moves.
    if (isEditing() && row != m_current) post();
    m_current = row;
    emit currentChanged();
}

void Dataset::next() {
    if (!isActive()) return;
    // At the last row only EOF is set, and the cursor stays where it is.
    if (m_current + 1 >= m_rows.size()) {
        m_eof = true;
        return;
    }
    setCurrentInternal(m_current + 1, false);
    m_bof = false;
    m_eof = false;
}

void Dataset::prior() {
    if (!isActive()) return;
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    setCurrentInternal(m_current - 1, false);
    m_bof = false;
    m_eof = false;
}

bool Dataset::locate(const QString &field, const QVariant &value) {
    const int r = findRow({field}, {value});
    if (r < 0) return false;
    setCurrentRow(r);
    return true;
}

int Dataset::findRow(const QStringList &fields, const QList<QVariant> &values) const {
    // Any reset since the last call invalidates every cached index.
    if (m_lookupGen != m_generation) {
        m_lookupIndex.clear();
        m_lookupGen = m_generation;
    }
    QList<int> idx;
    for (const QString &f : fields) {
        const int i = fieldIndex(f);
        if (i < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(f));
        idx.append(i);
    }
    const QString sig = fields.join(u';').toLower();
    auto it = m_lookupIndex.find(sig);
    if (it == m_lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(m_rows.size());
        // Walking from the last row to the first lets the earliest row with a given key win,
        // because insert() overwrites. The index uses stored values (row index -1), so it does not
        // see the edit buffer.
        for (int r = m_rows.size() - 1; r >= 0; --r) {
            QList<QVariant> vals;
            for (int i : idx) vals.append(rawValue(&m_rows[r], -1, i));
            index.insert(keyText(vals), r);
        }
        it = m_lookupIndex.insert(sig, index);
    }
    // The record being edited is not in the index; check it first.
    if (isEditing() && m_current >= 0) {
        QList<QVariant> vals;
        for (int i : idx) vals.append(value(m_current, i));
        if (keyText(vals) == keyText(values)) return m_current;
    }
    // A key that is not in the index returns -1.
    return it->value(keyText(values), -1);
}

// ---- fields

int Dataset::fieldIndex(const QString &name) const {
    return m_fieldIndex.value(name.toLower(), -1);
}

Field Dataset::field(const QString &name) {
    const int i = fieldIndex(name);
    if (i < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(name), m_sql);
    return Field(this, i);
}

QVariant Dataset::rawValue(const Row *row, int rowIndex, int field) const {
    if (field < 0 || field >= m_fields.size()) return {};
    const FieldDef &d = m_fields[field];
    switch (d.kind) {
        case FieldKind::Data:
            // While editing, a data field of the current row is read from the edit buffer. Any
            // other row reads its stored value.
            if (rowIndex >= 0 && rowIndex == m_current && isEditing() && field < m_buf.size())
                return m_buf[field];
            return row ? row->value(field, m_columns[field]) : QVariant();
        case FieldKind::Calculated:
            // Calculated and lookup values are not stored and are worked out on each read.
            return d.calc ? d.calc(RecordView(this, row, rowIndex)) : QVariant();
        case FieldKind::Lookup:
            return lookupValue(d, RecordView(this, row, rowIndex));
    }
    return {};
}

QVariant Dataset::lookupValue(const FieldDef &def, const RecordView &rec) const {
    // An inactive lookup dataset, or any null key value, gives a null result instead of a search.
    if (!def.lookup || !def.lookup->isActive()) return {};
    QList<QVariant> keys;
    for (const QString &k : def.keyFields) {
        const QVariant v = rec.value(k);
        if (isNullValue(v)) return {};
        keys.append(v);
    }
    const int r = def.lookup->findRow(def.lookupKeys, keys);
    if (r < 0) return {};
    return def.lookup->value(r, def.resultField);
}

QVariant Dataset::value(int row, int field) const {
    if (row < 0 || row >= m_rows.size()) return {};
    return rawValue(&m_rows[row], row, field);
}

QVariant Dataset::value(int row, const QString &field) const {
    const int i = fieldIndex(field);
    if (i < 0) throw DbError(QStringLiteral("Campo '%1' não encontrado.").arg(field), m_sql);
    return value(row, i);
}

RecordView Dataset::record(int row) const {
    // An index out of range gives a view with no row, and its data fields read as null.
    return RecordView(this, (row >= 0 && row < m_rows.size()) ? &m_rows[row] : nullptr, row);
}

void Dataset::addCalculatedField(const QString &name, ColType type,
                                 std::function<QVariant(const RecordView &)> calc) {
    FieldDef d;
    d.name = name;
    d.kind = FieldKind::Calculated;
    d.type = type;
    d.calc = std::move(calc);
    m_extra.append(d);
    // Rebuilding the fields while active brings the new name into the field index at once.
    if (isActive()) adoptColumns(m_columns);
}

void Dataset::addLookupField(const QString &name, ColType type, const QString &keyFields,
                             Dataset *lookup, const QString &lookupKeys,
                             const QString &resultField) {
    FieldDef d;
    d.name = name;
    d.kind = FieldKind::Lookup;
    d.type = type;
    d.keyFields = splitFields(keyFields);
    d.lookup = lookup;
    d.lookupKeys = splitFields(lookupKeys);
    d.resultField = resultField;
    m_extra.append(d);
    if (isActive()) adoptColumns(m_columns);
    // Lookup values change with the lookup table's rows.
    connect(lookup, &Dataset::reset, this, [this] {
        if (!m_rows.isEmpty()) emit rowsChanged(0, m_rows.size() - 1);
    });
}

}  // namespace cr
