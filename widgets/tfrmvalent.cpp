/*
 * Asks for a down payment. The field is set up by watchAmount. OK reads it with typedAmount and
 * closes only with an amount that is not zero at two decimals, which it stores in `m_value` for
 * the caller. Otherwise it keeps the dialog open with the field selected for retyping.
 */
#include "widgets/tfrmvalent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/routines.h"
#include "widgets/amountfield.h"

namespace cr {

Tfrmvalent::Tfrmvalent(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmvalent"));
    setWindowTitle(QStringLiteral("Valor da Entrada"));
    auto *v = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Entrada:"), this);
    edtEntrada = new QLineEdit(this);
    edtEntrada->setObjectName(QStringLiteral("edtEntrada"));
    edtEntrada->setAccessibleName(label->text());
    label->setBuddy(edtEntrada);
    // The amount field's watching and parsing live in amountfield, which typedAmount and
    // amountProblem also use.
    watchAmount(edtEntrada);
    row->addWidget(label);
    row->addWidget(edtEntrada, 1);
    v->addLayout(row);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &Tfrmvalent::ok);
    v->addWidget(btnOK, 0, Qt::AlignRight);
}

void Tfrmvalent::ok() {
    // No value when the text is not an amount.
    const std::optional<double> v = typedAmount(edtEntrada);
    // Zero, empty or not an amount: the dialog stays for a real value,
    // saying why when the text is no amount.
    if (!v) QMessageBox::warning(this, QStringLiteral("Atenção"), amountProblem(edtEntrada));
    // Values that round to zero at two decimals are refused here too, without a message.
    if (!v || RoundDecimals(2, *v) == 0) {
        edtEntrada->setFocus();
        // Selecting all lets the next keystroke replace the whole entry.
        edtEntrada->selectAll();
        return;
    }
    // The value is kept as typed, not rounded.
    m_value = *v;
    accept();
}

}  // namespace cr
