#pragma once

#include <QTableView>

#include "widgets/datasetmodel.h"

namespace cr {

// A read-only grid bound to a dataset: whole-row selection, the view's
// current row and the dataset's current row follow each other, fixed row
// height, and Ctrl+Delete swallowed (grids never delete).
//
// Columns are never narrower than their title, and once the dataset says
// what a column holds, never narrower than its longest figure (a date, or
// 1.234.567,89 in the column's mask). A cell whose text does not fit shows
// the whole text as its tooltip.
class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget *parent = nullptr);
    void setDataset(Dataset *ds, const QList<DatasetModel::Column> &cols);
    DatasetModel *datasetModel() const { return m_model; }
    Dataset *dataset() const { return m_model ? m_model->dataset() : nullptr; }
    // Typing into a cell edits it in place (the list of installments).
    void setEditable(bool on);
    // Hands the text of an open cell editor to the dataset now. Return in
    // an editor commits through a queued call, which a window closing
    // straight after would otherwise miss.
    void commitOpenEditor();
    // The column (a name) that takes the room the others leave in the
    // grid, never less than `minWidth` (its own width when -1); -1 for none.
    void setFillColumn(int col, int minWidth = -1);
    // Every row's text in the colour `color` gives, also on the selected
    // row, which is then painted aqua so the colour still reads.
    void setRowTextColor(std::function<QColor(const RecordView &)> color);

    // The widest text a value of this type shows with `mask`; empty for
    // texts, whose width is the column's own.
    static QString longestFigure(ColType type, const QString &mask);
    // The pixels a cell needs around its text.
    int cellPadding() const;
    // The whole text of a cell when the cell shows it cut, else empty.
    QString cutText(const QModelIndex &index) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void followDataset();
    void fitFigures();
    void fillRoom();
    DatasetModel *m_model = nullptr;
    bool m_syncing = false;
    int m_fillColumn = -1;
    int m_fillBase = 0;
    QList<bool> m_fitted;  // per column: sized for its figures
};

}  // namespace cr
