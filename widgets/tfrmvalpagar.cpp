/*
 * Asks the amount paid on `m_target`'s current installment. OK parses the field with typedAmount
 * and refuses text that is no amount, with a message. Otherwise it puts the target row into
 * editing with TotalPg set to the amount, and closes. The row is not saved here. A failure while
 * writing is shown by `guarded` and keeps the dialog open.
 */
#include "widgets/tfrmvalpagar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/dataset.h"
#include "widgets/amountfield.h"
#include "widgets/errorbox.h"

namespace cr {

Tfrmvalpagar::Tfrmvalpagar(Dataset *target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_target(target) {
    setObjectName(QStringLiteral("frmvalpagar"));
    setWindowTitle(QStringLiteral("Valor a Pagar"));
    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Valor R$ :"), this);
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->setAccessibleName(label->text());
    label->setBuddy(edtValor);
    watchAmount(edtValor);
    row->addWidget(label);
    row->addWidget(edtValor, 1);
    v->addLayout(row);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &Tfrmvalpagar::ok);
    v->addWidget(btnOK, 0, Qt::AlignRight);
}

void Tfrmvalpagar::ok() {
    const std::optional<double> v = typedAmount(edtValor);
    if (!v) {  // not an amount: says why and stays, red, for correction
        QMessageBox::warning(this, QStringLiteral("Atenção"), amountProblem(edtValor));
        edtValor->setFocus();
        edtValor->selectAll();
        return;
    }
    // guarded returns false only when the write throws. Then the error box is shown and the dialog
    // stays.
    const bool done = guarded(this, [&] {
        // With no target, an inactive dataset or no current row, nothing is written and guarded
        // still returns true.
        if (!m_target || !m_target->isActive() || m_target->currentRow() < 0) return;
        // edit() is called whatever state the row is in.
        m_target->edit();
        // Zero is accepted, and the value is stored unrounded.
        m_target->field(QStringLiteral("TotalPg")).setValue(*v);
    });
    if (done) accept();
}

}  // namespace cr
