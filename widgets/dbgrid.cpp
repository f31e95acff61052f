/*
 * Builds a table view over a DatasetModel that selects one whole row and keeps its current row in
 * step with the dataset's. A move in the view calls setCurrentRow, and a move or reset in the
 * dataset calls followDataset; m_syncing stops the two from feeding each other. Column widths are
 * set in stages: setDataset starts each column at its title width, and fitFigures widens each
 * column once to its type's longest figure when the fields are known. fillRoom then gives the fill
 * column the room the other columns leave. Text cut off in a cell appears as its tooltip.
 */
#include "widgets/dbgrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "core/brformat.h"

namespace cr {

namespace {
// Keeps the model's text colour on the selected row, painted on aqua.
class RowTextColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        const QVariant c = i.data(Qt::ForegroundRole);
        if (!c.isValid()) return;
        // Only rows the model gives a colour are changed. That colour is used both normally and
        // when the row is selected, and the highlight becomes aqua (0,255,255) so the colour stays
        // readable.
        o->palette.setColor(QPalette::Text, c.value<QColor>());
        o->palette.setColor(QPalette::HighlightedText, c.value<QColor>());
        o->palette.setColor(QPalette::Highlight, QColor(0, 255, 255));
    }
};
}  // namespace

DbGrid::DbGrid(QWidget *parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
}

void DbGrid::setRowTextColor(std::function<QColor(const RecordView &)> color) {
    // Wraps the plain colour function in the model's optional form. The result is never nullopt,
    // so every row takes the given text colour.
    m_model->rowTextColor = [color = std::move(color)](const RecordView &r) {
        return std::optional<QColor>(color(r));
    };
    setItemDelegate(new RowTextColorDelegate(this));
}

void DbGrid::setDataset(Dataset *ds, const QList<DatasetModel::Column> &cols) {
    m_model = new DatasetModel(ds, this);
    m_model->setColumns(cols);
    setModel(m_model);
    // A column is never narrower than its title ("Dt.Vencimento" whole).
    const QFontMetrics fm(horizontalHeader()->font());
    for (int i = 0; i < cols.size(); ++i) {
        // The title's width plus two average characters plus 8 px. For example, a 90 px title in a
        // font averaging 7 px needs 90+14+8 = 112 px, which replaces any smaller given or default
        // width.
        const int title = fm.horizontalAdvance(cols[i].title) + 2 * fm.averageCharWidth() + 8;
        const int width = cols[i].width > 0 ? cols[i].width : columnWidth(i);
        setColumnWidth(i, std::max(width, title));
    }
    // One flag per column, so fitFigures widens each column only the first time its field is
    // found.
    m_fitted = QList<bool>(cols.size(), false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                // followDataset raises m_syncing while it moves the selection, so that move is not
                // sent back to the dataset.
                if (m_syncing || !cur.isValid()) return;
                Dataset *d = dataset();
                if (!d || d->currentRow() == cur.row()) return;
                try {
                    d->setCurrentRow(cur.row());  // saves a pending edit first
                } catch (const DbError &e) {
                    // The edit could not be saved: stay on its row.
                    Dataset::reportError(e);
                    // Queued to the next turn of the event loop, so the selection is put back on
                    // the dataset's row after the view has finished its own move.
                    QTimer::singleShot(0, this, &DbGrid::followDataset);
                }
            });
    connect(ds, &Dataset::currentChanged, this, &DbGrid::followDataset);
    connect(ds, &Dataset::reset, this, &DbGrid::followDataset);
    // After a reset the field types may be known for the first time, so widths are fitted again.
    connect(ds, &Dataset::reset, this, &DbGrid::fitFigures);
    // What the operator sees is what the refresh reads back by key when the
    // server keeps no change time.
    ds->setVisibleRows([grid = QPointer<DbGrid>(this), ds]() -> QPair<int, int> {
        // A grid that is gone or hidden reports 20 rows either side of the current row. With no
        // row at the top of the viewport it reports rows 0 to 40. When the viewport's bottom edge
        // is below the last row, the range ends at the last row.
        const int cur = ds->currentRow();
        if (!grid || !grid->isVisible()) return {cur - 20, cur + 20};
        const int first = grid->rowAt(0);
        if (first < 0) return {0, 40};
        int last = grid->rowAt(grid->viewport()->height() - 1);
        if (last < 0) last = ds->rowCount() - 1;
        return {first, last};
    });
    // Also run here for a dataset already open when it is bound; before that, fitFigures returns
    // at once.
    fitFigures();
}

QString DbGrid::longestFigure(ColType type, const QString &mask) {
    switch (type) {
        // Fixed sample values are formatted as the widest text a value of each type can show.
        // Doubles use 1234567,89, or the mask's rendering of 1234567.89, and ints use eight nines.
        case ColType::Double:
            // Without a mask a number shows as stored: up to cents here.
            return mask.isEmpty() ? QStringLiteral("1234567,89")
                                  : br::formatFloat(mask, 1234567.89);
        case ColType::Int:
            return mask.isEmpty() ? QStringLiteral("99999999") : br::formatFloat(mask, 99999999.0);
        case ColType::Date:
            return br::formatDate(QDate(2026, 12, 28));
        case ColType::DateTime:
            return br::formatDateTime(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)));
        case ColType::Time:
            return br::formatTime(QTime(23, 58, 58));
        default:
            return {};
    }
}

// For example, with a focus-frame margin of 2 the padding is 2*(2+1)+1+4 = 11 px.
int DbGrid::cellPadding() const {
    // The item's text margins either side, the grid line and a little air.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1 + 4;
}

// Column types are known once the dataset has opened: each column is then
// widened (never narrowed) to show its longest figure whole, once.
void DbGrid::fitFigures() {
    Dataset *d = dataset();
    if (!d || !m_model || d->fieldCount() == 0) return;
    const QList<DatasetModel::Column> &cols = m_model->columnsDef();
    const QFontMetrics fm(font());
    for (int i = 0; i < cols.size() && i < m_fitted.size(); ++i) {
        if (m_fitted[i]) continue;
        const int f = d->fieldIndex(cols[i].field);
        // A column whose field the dataset lacks stays unmarked, so a later reset can still fit
        // it. A text column is marked even though nothing is widened for it.
        if (f < 0) continue;
        m_fitted[i] = true;
        const QString longest = longestFigure(d->fieldType(f), cols[i].mask);
        if (longest.isEmpty()) continue;
        const int need = fm.horizontalAdvance(longest) + cellPadding();
        // Widths only grow here, so a wider width set by the caller or by the title is kept.
        if (columnWidth(i) < need) setColumnWidth(i, need);
    }
    fillRoom();
}

void DbGrid::setFillColumn(int col, int minWidth) {
    m_fillColumn = col;
    // With minWidth -1, the column's current width becomes its floor. With no fill column there is
    // no floor.
    m_fillBase = col < 0 ? 0 : minWidth >= 0 ? minWidth : columnWidth(col);
    fillRoom();
}

void DbGrid::fillRoom() {
    // Also runs on each resize and after each fitting. It does nothing without a model and a fill
    // column in range.
    if (m_fillColumn < 0 || !m_model || m_fillColumn >= m_model->columnCount()) return;
    int others = 0;
    for (int i = 0; i < m_model->columnCount(); ++i)
        if (i != m_fillColumn && !isColumnHidden(i)) others += columnWidth(i);
    // Room for the vertical scroll bar, so a long list does not push the
    // last column out of sight.
    const int room =
        maximumViewportSize().width() - verticalScrollBar()->sizeHint().width() - 2 * frameWidth();
    // For example, a 600 px viewport, a 16 px scroll bar, a 1 px frame and 400 px of other columns
    // leave 600-16-2-400 = 182 px. m_fillBase is used instead if it is larger.
    setColumnWidth(m_fillColumn, std::max(m_fillBase, room - others));
}

void DbGrid::resizeEvent(QResizeEvent *e) {
    QTableView::resizeEvent(e);
    fillRoom();
}

QString DbGrid::cutText(const QModelIndex &index) const {
    if (!index.isValid()) return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return {};
    const QFontMetrics fm(font());
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = visualRect(index).width() - 2 * margin;
    // The text's width is compared with the cell's width minus the item margin on each side. Only
    // text wider than that room is returned.
    return fm.horizontalAdvance(text) > room ? text : QString();
}

bool DbGrid::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const QModelIndex index = indexAt(he->pos());
        const QString whole = cutText(index);
        if (!whole.isEmpty()) {
            // Shown only for cut-off text, and tied to the cell's rectangle so it hides when the
            // pointer leaves the cell. Other tooltips go to the base view.
            QToolTip::showText(he->globalPos(), whole, viewport(), visualRect(index));
            return true;
        }
    }
    return QTableView::viewportEvent(e);
}

void DbGrid::setEditable(bool on) {
    // Editing is switched on or off in both the model and the view's key triggers, so a key opens
    // an editor only when the model will also accept the edit.
    if (m_model) m_model->setEditable(on);
    setEditTriggers(on ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

void DbGrid::commitOpenEditor() {
    const QModelIndex i = currentIndex();
    if (state() != EditingState || !i.isValid()) return;
    // commitData sends the editor's text to the model now rather than when the editor closes.
    if (QWidget *editor = indexWidget(i)) commitData(editor);
}

void DbGrid::followDataset() {
    Dataset *d = dataset();
    if (!d || !selectionModel()) return;
    const int r = d->currentRow();
    const QModelIndex cur = currentIndex();
    // Nothing is done without a dataset row, or when the view is already on that row; this also
    // ends the round trip that a move in the view starts.
    if (r < 0 || (cur.isValid() && cur.row() == r)) return;
    m_syncing = true;
    // Keeps the operator in the same column when the row changes.
    const int col = cur.isValid() ? cur.column() : 0;
    selectionModel()->setCurrentIndex(
        m_model->index(r, col), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void DbGrid::keyPressEvent(QKeyEvent *e) {
    // Accepted and dropped here, so neither the base view nor a parent widget receives the key.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

}  // namespace cr
