/*
 * Lays out the batch payment receipt as a matrix page with fixed captions and dashed separators.
 * It shows the last settled installment's note, emission date, client and name, the paid total
 * under a money mask, and the payment type.
 */
#include "settlement/batchreceipt.h"

#include "core/brformat.h"
#include "data/rowwriter.h"

namespace settlement {

using matrix::Align;

matrix::Page batchReceiptPage(const BatchReceipt &r) {
    matrix::Page page(48, 1, matrix::Pitch::Cpi20);
    const QString dash(48, QLatin1Char('-'));
    const bool normal = true, def = false;
    page.place(1, 25, r.company, Align::Center, normal);
    page.place(2, 5, QStringLiteral("CONTROLE DE PAGAMENTO"), Align::Center, normal);
    page.place(3, 1, dash, Align::Left, def);
    page.place(4, 1, QStringLiteral("Nº..: ") + r.nota, Align::Center, def);
    page.place(4, 22, QStringLiteral("Data: ") + br::formatDate(r.emissao), Align::Center, def);
    page.place(4, 40, QStringLiteral("Hora: ") + r.hora, Align::Center, def);
    page.place(5, 1, dash, Align::Left, def);
    // A null CodigoCliente prints as an empty client number instead of going through decimalText.
    const QString cliente = r.cliente.isNull() ? QString() : cr::decimalText(r.cliente.toDouble());
    page.place(6, 1, QStringLiteral("Cliente : ") + cliente, Align::Center, def);
    page.place(6, 31, QStringLiteral(" - : ") + r.nome, Align::Center, def);
    page.place(7, 1, dash, Align::Left, def);
    page.place(8, 1, QStringLiteral("Valor Pago        "), Align::Left, def);
    const QString mask = QStringLiteral("###,###,##0.00");
    // The amount is right-aligned in a field as wide as the mask, 14 characters, starting at
    // column 20.
    page.place(8, 20, br::formatFloat(mask, r.total), Align::Right, normal, int(mask.size()));
    page.place(9, 1, dash, Align::Left, def);
    page.place(10, 1, QStringLiteral("Forma de Pagamento.:") + r.tipo, Align::Center, def);
    page.place(11, 1, dash, Align::Left, def);
    page.place(12, 25, QStringLiteral("Obrigado pela preferência"), Align::Center, def);
    page.place(13, 25, QStringLiteral("VOLTE SEMPRE"), Align::Center, def);
    page.place(14, 1, dash, Align::Left, def);
    // The page is set to 22 lines, and its last line gets a single space.
    page.setLines(22);
    page.place(22, 1, QStringLiteral(" "), Align::Left, def);
    return page;
}

}  // namespace settlement
