/*
 * The same product dialog as TFrmvendas, registered under another object name.
 */
#include "sales/ui/tfrmvendas01.h"

namespace cr {

TFrmvendas01::TFrmvendas01(Dataset *products, double saleTotal, QWidget *parent)
    : TFrmvendas(products, saleTotal, parent) {
    setObjectName(QStringLiteral("Frmvendas01"));
}

}  // namespace cr
