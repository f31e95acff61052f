#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace cr {

class DateEdit;

// "Digite a Data do Movimento Refinanciamento": the movement date of a
// refinancing, never later than today; opens the refinancing window for it
// as often as the operator likes.
class TFrmTravaDataRefinanciamento : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTravaDataRefinanciamento(const QString &operatorName, QWidget *parent = nullptr);

    DateEdit *DTITrans;
    QLabel *label2;  // the operator's name
    QPushButton *btnConfirma;
    QPushButton *btnClose;

    // "Data Selecionada é Superior a Data do Dia !!!" and both dates, or
    // empty when `picked` may be used on `today`.
    static QString dateProblem(const QDate &picked, const QDate &today);

    // "Confirma", public so the tests drive the real flow.
    void confirma();
};

}  // namespace cr
