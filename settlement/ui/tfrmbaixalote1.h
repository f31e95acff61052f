#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QPushButton;

namespace cr {

class Connection;
class Dataset;
class DbGrid;

// "Baixa de Cartão de Credito Por Lote": the open card installments of one
// card type due in a period, all settled at their value with one "OK".
class Tfrmbaixalote1 : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmbaixalote1(QWidget *parent = nullptr);

    Dataset *MyTipoCartao;
    Dataset *MyReceber;
    QDateEdit *DTI;
    QDateEdit *DTF;
    QComboBox *LkpTipoCartao;
    QPushButton *SpeedButton2;  // &Localizar
    DbGrid *DBGrid1;
    QPushButton *BitBtn1;  // OK
    QPushButton *BitBtn2;  // Cancelar

    void localizar();
    void ok();

private:
    Connection *m_conn;
};

}  // namespace cr
