/*
 * Turns query results into the report engine's records and applies the fiscal row filter.
 * fiscalMode parses the setting, passesFiscal tests one row, and fiscalFilter wraps that test as a
 * RowFilter for the sources. Each RowSource's run builds one record per row and hands it to the
 * callback. DatasetSource wraps rows of an open dataset. StreamSource builds a column schema when
 * the server reports the columns, then wraps each streamed row. ResultSetSource does the same over
 * rows already read, and all records of one result share that schema and its name cache.
 */
#include "reports/source.h"

#include <QHash>

namespace reports {

// Exact, case-sensitive comparison: "f" or " F" give nullopt, which the menu treats as no mode at
// all.
std::optional<FiscalMode> fiscalMode(const QString &s) {
    if (s == u"F") return FiscalMode::Fiscal;
    if (s == u"N") return FiscalMode::NonFiscal;
    if (s == u"A") return FiscalMode::All;
    return std::nullopt;
}

// Example: mode Fiscal, Nfce 123, Pago " f ": trimmed and compared without case it equals F, so
// the row is dropped although it has an NFC-e.
bool passesFiscal(FiscalMode mode, const QVariant &nfce, const QVariant &pago) {
    if (mode == FiscalMode::All) return true;
    // Pago <> 'F' is unknown for a null Pago; "or Pago is null" lets it in.
    const bool notRefinanced =
        pago.isNull() ||
        QString::compare(pago.toString().trimmed(), QStringLiteral("F"), Qt::CaseInsensitive) != 0;
    const bool hasNfce = !nfce.isNull();
    return notRefinanced && (mode == FiscalMode::Fiscal ? hasNfce : !hasNfce);
}

RowFilter fiscalFilter(FiscalMode mode) {
    // All yields an empty std::function, which the sources test with !m_filter to skip filtering
    // entirely.
    if (mode == FiscalMode::All) return {};
    // The mode is captured by value because the lambda outlives this call.
    return [mode](const rpt::Record &r) {
        return passesFiscal(mode, r.value(QStringLiteral("Nfce")), r.value(QStringLiteral("Pago")));
    };
}

namespace {

class DatasetRecord : public rpt::Record {
public:
    DatasetRecord(const cr::Dataset &ds, int row) : m_ds(ds), m_row(row) {}
    QVariant value(const QString &field) const override {
        // An unknown field gives a null QVariant instead of reaching the dataset's value lookup.
        return m_ds.fieldIndex(field) < 0 ? QVariant() : m_ds.value(m_row, field);
    }
    std::unique_ptr<rpt::Record> clone() const override {
        return std::make_unique<DatasetRecord>(m_ds, m_row);
    }

private:
    // A reference, so this record and every clone are valid only while the dataset lives.
    const cr::Dataset &m_ds;
    int m_row;
};

// Columns of a streamed result and where each name the layout asks for is.
struct StreamSchema {
    QList<cr::ColumnMeta> columns;
    // Lowercased column name to its position, filled by schemaOf.
    QHash<QString, int> byLower;
    // Mutable so const lookups can remember each spelling, misses included as -1. Example: "NFCE"
    // is lowercased once, found at 3 and stored under "NFCE"; later asks skip toLower.
    mutable QHash<QString, int> asked;  // names as the layout spells them
    int indexOf(const QString &name) const {
        auto it = asked.constFind(name);
        if (it != asked.constEnd()) return *it;
        const int i = byLower.value(name.toLower(), -1);
        asked.insert(name, i);
        return i;
    }
};

class StreamRecord : public rpt::Record {
public:
    StreamRecord(std::shared_ptr<const StreamSchema> schema, cr::Row row)
        : m_schema(std::move(schema)), m_row(std::move(row)) {}
    QVariant value(const QString &field) const override {
        const int i = m_schema->indexOf(field);
        return i < 0 ? QVariant() : m_row.value(i, m_schema->columns[i]);
    }
    std::unique_ptr<rpt::Record> clone() const override {
        return std::make_unique<StreamRecord>(m_schema, m_row);
    }

private:
    // Shared, so every record and clone of one result points at the same schema and name cache.
    std::shared_ptr<const StreamSchema> m_schema;
    cr::Row m_row;
};

std::shared_ptr<StreamSchema> schemaOf(const QList<cr::ColumnMeta> &cols) {
    auto schema = std::make_shared<StreamSchema>();
    schema->columns = cols;
    // The first of two equal names wins, as a dataset's field lookup does.
    for (int i = 0; i < cols.size(); ++i)
        if (!schema->byLower.contains(cols[i].name.toLower()))
            schema->byLower.insert(cols[i].name.toLower(), i);
    return schema;
}

}  // namespace

void DatasetSource::run(const std::function<void(const rpt::Record &)> &onRow) {
    // Each row gets a fresh record that the filter sees before onRow does.
    for (int i = 0; i < m_ds.rowCount(); ++i) {
        const DatasetRecord rec(m_ds, i);
        if (!m_filter || m_filter(rec)) onRow(rec);
    }
}

void StreamSource::run(const std::function<void(const rpt::Record &)> &onRow) {
    // Filled by the columns callback; each row's record shares it.
    std::shared_ptr<StreamSchema> schema;
    m_conn.selectStream(
        m_sql, m_params,
        [&](const QList<cr::ColumnMeta> &cols) { schema = schemaOf(cols); },
        [&](const cr::Row &row) {
            const StreamRecord rec(schema, row);
            if (!m_filter || m_filter(rec)) onRow(rec);
            return true;
        });
}

void ResultSetSource::run(const std::function<void(const rpt::Record &)> &onRow) {
    // A null result set yields no rows.
    if (!m_rows) return;
    const std::shared_ptr<const StreamSchema> schema = schemaOf(m_rows->columns);
    // No filter applies here: every row is passed on.
    for (const cr::Row &row : m_rows->rows) onRow(StreamRecord(schema, row));
}

ValuesRecord::ValuesRecord(QVariantHash values) {
    // Keys are lowercased so value() matches any spelling. Two keys differing only in case
    // collapse into one entry, and which value survives depends on hash order.
    for (auto it = values.cbegin(); it != values.cend(); ++it) m_v.insert(it.key().toLower(), *it);
}

QVariant ValuesRecord::value(const QString &field) const { return m_v.value(field.toLower()); }

std::unique_ptr<rpt::Record> ValuesRecord::clone() const {
    // The stored keys are already lowercased, so the constructor's lowering leaves them unchanged.
    return std::make_unique<ValuesRecord>(m_v);
}

}  // namespace reports
