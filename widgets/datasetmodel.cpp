/*
 * Connects a Dataset to Qt's item views: each column is matched to a dataset field by name, values
 * are shown in Brazilian form by the column's mask, and edited text is turned back into a typed
 * value before it is written to the dataset's current row. The dataset's reset, insert, remove,
 * reorder and change signals become the model's matching begin and end notifications. Persistent
 * indexes are carried to their rows' new places on a reorder. The free functions convert text to
 * values: a lenient form that passes unreadable text through, and a strict one, used by setData,
 * that refuses it.
 */
#include "widgets/datasetmodel.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include "core/brformat.h"
#include "core/routines.h"

namespace cr {

// Lenient conversion: a date or number text that is empty after trimming becomes null, and one
// that does not parse is stored as its text.
QVariant typedValue(ColType type, const QString &text) {
    const QString t = text.trimmed();
    switch (type) {
        case ColType::Date: {
            const QDate d = br::parseDate(t);
            // A date that does not parse goes as typed: the server refuses it
            // and the row stays in editing for the operator to correct.
            return t.isEmpty() ? QVariant() : d.isValid() ? QVariant(d) : QVariant(t);
        }
        case ColType::Double:
        case ColType::Int: {
            double d = 0;
            // Int columns get a double here too; only parseTyped narrows to an integer.
            return t.isEmpty() ? QVariant() : br::parseDouble(t, &d) ? QVariant(d) : QVariant(t);
        }
        default:
            // An emptied text field stores null, as the suite's programs do.
            return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

// False for a text that does not parse at all, so only real numbers get the limit message.
bool overMoneyLimit(const QString &text) {
    double d = 0;
    return br::parseDouble(text.trimmed(), &d) && exceedsMoneyLimit(d);
}

// Counts the mask's digits after its first dot: "#,##0.00" has 8 characters with the dot at 5, so
// 8 - 5 - 1 = 2. An empty mask gives 2, a mask without a dot gives 0, and an Int column always
// gives 0.
int decimalsOf(ColType type, const QString &mask) {
    if (type == ColType::Int) return 0;
    const int dot = mask.indexOf(QLatin1Char('.'));
    if (mask.isEmpty()) return 2;
    if (dot < 0) return 0;
    return int(mask.size() - dot - 1);
}

// Strict conversion: nullopt means the text is refused, while an empty text gives a null QVariant,
// which still counts as a value.
std::optional<QVariant> parseTyped(ColType type, const QString &text, int decimals) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    switch (type) {
        case ColType::Date:
        case ColType::DateTime: {
            const QDate d = br::parseDate(t);
            if (!d.isValid()) return std::nullopt;
            return QVariant(d);
        }
        case ColType::Double:
        case ColType::Int: {
            // `plain` takes "1234,5"; `grouped` takes "1.234,56" with dots every three digits. The
            // fraction is capture 2 in the first and capture 3 in the second, because the second's
            // capture 1 is the repeated thousands group.
            static const QRegularExpression plain(QStringLiteral("^-?\\d+(,(\\d+))?$"));
            static const QRegularExpression grouped(
                QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+(,(\\d+))?$"));
            QRegularExpressionMatch m = plain.match(t);
            int fracGroup = 2;
            if (!m.hasMatch()) {
                m = grouped.match(t);
                fracGroup = 3;
            }
            // With no comma the capture is empty and passes. "1,234" has three decimals and is
            // refused when two are allowed, and an Int column, with 0 allowed, refuses any comma
            // part.
            if (!m.hasMatch() || m.captured(fracGroup).size() > decimals) return std::nullopt;
            QString n = t;
            // Dots are dropped and the comma becomes a point: "1.234,56" becomes "1234.56" and
            // then 1234.56.
            n.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double d = n.toDouble(&ok);
            if (!ok) return std::nullopt;
            // Amounts (two decimals) beyond what the DOUBLE columns keep to
            // the cent, with room for sums of them.
            if (type == ColType::Double && decimals <= 2 && exceedsMoneyLimit(d))
                return std::nullopt;
            // For an Int column the regex has already refused any fraction, so the cast to
            // qlonglong drops nothing.
            return type == ColType::Int ? QVariant(qlonglong(d)) : QVariant(d);
        }
        default:
            // Other types are stored untrimmed.
            return QVariant(text);
    }
}

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds) {
    connect(ds, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(ds, &Dataset::reset, this, [this] {
        // A reset may reopen the dataset with other fields, so the all-ones value forces fieldOf
        // to rebuild its cache.
        m_cacheFor = ~0ull;
        endResetModel();
    });
    connect(ds, &Dataset::rowsAboutToBeInserted, this,
            [this](int f, int l) { beginInsertRows({}, f, l); });
    connect(ds, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(ds, &Dataset::rowsAboutToBeRemoved, this,
            [this](int f, int l) { beginRemoveRows({}, f, l); });
    connect(ds, &Dataset::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(ds, &Dataset::layoutAboutToChange, this, [this] {
        emit layoutAboutToBeChanged();
        // Taken after layoutAboutToBeChanged and before the dataset reorders, so the indexes still
        // name the old rows.
        m_persistent = persistentIndexList();
    });
    connect(ds, &Dataset::layoutChanged, this, [this](const QList<int> &oldToNew) {
        QModelIndexList to;
        to.reserve(m_persistent.size());
        for (const QModelIndex &i : m_persistent) {
            // oldToNew maps old row to new row: with {2, 0, 1} an index on row 0 moves to row 2.
            // Rows past the end of the map keep their number.
            const int r = i.row() < oldToNew.size() ? oldToNew[i.row()] : i.row();
            to.append(index(r, i.column()));
        }
        changePersistentIndexList(m_persistent, to);
        m_persistent.clear();
        emit QAbstractItemModel::layoutChanged();
    });
    connect(ds, &Dataset::rowsChanged, this, [this](int f, int l) {
        // Nothing is emitted without columns or for a reversed or negative range; a valid range
        // marks whole rows, across all columns, as changed.
        if (m_cols.isEmpty() || f < 0 || l < f) return;
        emit dataChanged(index(f, 0), index(l, m_cols.size() - 1));
    });
}

// The reset tells the views that the column count and headers may change, and the cache is dropped
// with the old columns.
void DatasetModel::setColumns(const QList<Column> &cols) {
    beginResetModel();
    m_cols = cols;
    m_cacheFor = ~0ull;
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_cols.size());
}

// The cache is rebuilt when the number of columns or the dataset's field count differs from what
// it was built for. value() gives -1 for a column outside the list.
int DatasetModel::fieldOf(int col) const {
    // Field positions only change when the dataset reopens.
    if (m_fieldCache.size() != m_cols.size() || m_cacheFor != quint64(m_ds->fieldCount())) {
        m_fieldCache.clear();
        for (const Column &c : m_cols) m_fieldCache.append(m_ds->fieldIndex(c.field));
        m_cacheFor = quint64(m_ds->fieldCount());
    }
    return m_fieldCache.value(col, -1);
}

void DatasetModel::setEditable(bool on) { m_editable = on; }

// Editable only after setEditable(true), and only where the column maps to a field of kind Data.
Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOf(index.column());
    if (m_editable && field >= 0 && m_ds->fieldKind(field) == Dataset::FieldKind::Data)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const int field = fieldOf(index.column());
    if (field < 0) return false;
    const QString text = value.toString();
    // The editor starts from the same formatted text, so an edit left unchanged counts as done
    // without parsing and writing "1.234,56" back.
    if (text == displayText(index.row(), index.column())) return true;  // nothing typed
    // Bad input never reaches the server: the cell keeps its old value.
    const auto typed =
        parseTyped(m_ds->fieldType(field), text,
                   decimalsOf(m_ds->fieldType(field), m_cols.value(index.column()).mask));
    // Returning false keeps the old value in the cell.
    if (!typed) {
        // Too large an amount is said, naming the column; other bad text
        // just leaves the cell as it was.
        if (overMoneyLimit(text))
            Dataset::reportError(DbError(moneyLimitMessage(m_cols[index.column()].title)));
        return false;
    }
    try {
        // The row is made current first, because setFieldValue takes no row.
        m_ds->setCurrentRow(index.row());
        m_ds->setFieldValue(field, *typed);
    } catch (const DbError &e) {
        Dataset::reportError(e);
        return false;
    }
    return true;
}

// Null or invalid values show as empty. A number uses the column's mask when there is one; without
// a mask an Int shows as a plain integer and a Double uses formatFloat with an empty mask.
QString DatasetModel::displayText(int row, int col) const {
    const int f = fieldOf(col);
    if (f < 0) return {};
    const QVariant v = m_ds->value(row, f);
    if (!v.isValid() || v.isNull()) return {};
    const ColType t = m_ds->fieldType(f);
    const QString &mask = m_cols[col].mask;
    switch (t) {
        case ColType::Double:
        case ColType::Int:
            if (!mask.isEmpty()) return br::formatFloat(mask, v.toDouble());
            if (t == ColType::Int) return QString::number(v.toLongLong());
            return br::formatFloat(QString(), v.toDouble());
        case ColType::Date:
            return br::formatDate(v.toDate());
        case ColType::DateTime:
            return br::formatDateTime(v.toDateTime());
        case ColType::Time:
            return br::formatTime(v.toTime());
        default:
            break;
    }
    return v.toString();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    // Rows at or past the dataset's current count give nothing.
    if (!index.isValid() || index.row() >= m_ds->rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        // Editing starts from the displayed text, which setData compares against to spot an
        // unchanged edit.
        case Qt::EditRole:
            return displayText(index.row(), index.column());
        case Qt::TextAlignmentRole: {
            const int f = fieldOf(index.column());
            const ColType t = f >= 0 ? m_ds->fieldType(f) : ColType::String;
            if (t == ColType::Double || t == ColType::Int)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // rowColor may give no colour for a row; the cell then keeps the view's own background.
        case Qt::BackgroundRole:
            if (rowColor) {
                if (auto c = rowColor(m_ds->record(index.row()))) return *c;
            }
            return {};
        case Qt::ForegroundRole:
            if (rowTextColor) {
                if (auto c = rowTextColor(m_ds->record(index.row()))) return *c;
            }
            // A row that has a background but no text colour of its own gets black text.
            if (rowColor && rowColor(m_ds->record(index.row()))) return QColor(Qt::black);
            return {};
        default:
            return {};
    }
}

// Only horizontal display headers come from the column titles; anything else falls back to the
// base class.
QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < m_cols.size())
        return m_cols[section].title;
    return QAbstractTableModel::headerData(section, o, role);
}

}  // namespace cr
