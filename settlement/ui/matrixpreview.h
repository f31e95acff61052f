#pragma once

#include <QDialog>

#include "printing/matrixpage.h"

class QPushButton;

namespace cr {

// Shows a character-mode page as the matrix printer prints it (wide
// characters twice as wide) and sends it to the printer on "Imprimir";
// a refused job is told and can be sent again.
class TfrmMatrixPreview : public QDialog {
    Q_OBJECT
public:
    TfrmMatrixPreview(const matrix::Page &page, const QString &printer, QWidget *parent = nullptr);

    QPushButton *btnImprimir;
    QPushButton *btnFechar;
    int jobsSent() const { return m_sent; }
    void imprimir();

private:
    matrix::Page m_page;
    QString m_printer;
    int m_sent = 0;
};

}  // namespace cr
