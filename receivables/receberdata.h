#pragma once

#include <QDate>
#include <QObject>
#include <optional>

#include "data/dataset.h"
#include "data/searchcondition.h"
#include "receivables/installments.h"

namespace cr {

// The main window's datasets and the rules they carry, apart from any
// widget: the list `MyReceber` with its calculated and plan lookup fields
// and save rules, the products `MyAxVendas` and cash rows `MyCaixa` of the
// current installment's sale, and the plans `MyParcela`.
class ReceberData : public QObject {
    Q_OBJECT
public:
    using TextSearch = receivables::TextSearch;
    using DateSearch = receivables::DateSearch;

    ReceberData(Connection *conn, QObject *parent = nullptr);

    Dataset *MyReceber;
    Dataset *MyAxVendas;
    Dataset *MyCaixa;
    Dataset *MyParcela;

    static const char *const kDesignSql;
    static const char *const kAxVendasSql;
    static const char *const kCaixaSql;

    // The list's statement and values for a typed search, and the text of a
    // date search.
    static BoundSql textSearchSql(Connection &conn, TextSearch kind, const QString &typed);
    static QString dateSearchSql(DateSearch kind);

    // Runs a text search: the list and its products and cash rows.
    void searchText(TextSearch kind, const QString &typed);
    void searchDates(DateSearch kind, const QDate &dti, const QDate &dtf);
    // Opens what "Incluir" needs, then appends an empty installment.
    void appendInstallment();

    // Overdue for open rows past their due date, SettledUnreported for
    // settled ones not reported to the credit-protection service (the grids
    // paint them red and green).
    enum class RowTone { Normal, Overdue, SettledUnreported };
    static RowTone rowTone(const RecordView &r, const QDate &today);

    // Today as the calculated fields see it (tests set another day).
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }
    void setToday(const QDate &d) { m_today = d; }

private:
    void beforePost(Dataset &ds);
    void openDetails();

    QDate m_today;
};

}  // namespace cr
