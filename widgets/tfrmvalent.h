#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace cr {

// "Valor da Entrada": asks the down payment of a refinancing. OK closes
// only with an amount that is not zero; the caller reads value() after.
class Tfrmvalent : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmvalent(QWidget *parent = nullptr);

    double value() const { return m_value; }

    QLineEdit *edtEntrada;
    QPushButton *btnOK;

private:
    void ok();
    double m_value = 0;
};

}  // namespace cr
