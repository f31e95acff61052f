#pragma once

#include "sales/ui/tfrmvendas.h"

namespace cr {

// Products sold in the sale behind the settlement window's current
// installment. The same view as TFrmvendas; the opener's product dataset
// carries its own master link (the note only).
class TFrmvendas01 : public TFrmvendas {
    Q_OBJECT
public:
    TFrmvendas01(Dataset *products, double saleTotal, QWidget *parent = nullptr);
};

}  // namespace cr
