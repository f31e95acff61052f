#pragma once

#include <QDialog>

namespace cr {

class Connection;
class Dataset;
class DbGrid;

// "VIisualizar Parcelas Financiadas": the open installments of the note just
// refinanced, whose due date, total and value the operator may adjust.
// An edit is saved, as one unit of work, when its row is left.
class TFrmVisualizarParcelasFinanciadas : public QDialog {
    Q_OBJECT
public:
    TFrmVisualizarParcelasFinanciadas(Connection *conn, const QString &note,
                                      QWidget *parent = nullptr);

    static const char *const kSql;

    Dataset *MyReceber;
    DbGrid *CRDBGrid1;

    // "Imprimir Carnê": the booklet of the listed installments.
    void printCarne(Connection &conn);

public slots:
    void done(int r) override;
};

}  // namespace cr
