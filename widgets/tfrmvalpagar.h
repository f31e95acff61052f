#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace cr {

class Dataset;

// "Valor a Pagar": the amount paid of the current installment of `target`.
// OK puts that row into editing with TotalPg := the amount (zero allowed)
// and closes; the caller saves the row.
class Tfrmvalpagar : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmvalpagar(Dataset *target, QWidget *parent = nullptr);

    QLineEdit *edtValor;
    QPushButton *btnOK;

private:
    void ok();
    Dataset *m_target;
};

}  // namespace cr
