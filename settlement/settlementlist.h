#pragma once

#include <QDate>
#include <QObject>

#include "data/searchcondition.h"
#include "receivables/installments.h"

namespace cr {
class Connection;
class Dataset;
}  // namespace cr

namespace settlement {

// The settlement window's data: the open installments `MytbReceber` with
// their days late and amount due on `dueDate()`, the sellers for its lookup
// `MyFuncionario`, the sale's products `myvendas` (linked to the current
// installment's note) and the payment list `mycaixatemp`.
class SettlementList : public QObject {
    Q_OBJECT
public:
    explicit SettlementList(cr::Connection *conn, QObject *parent = nullptr);

    static const char *const kDesignSql;
    static const char *const kFuncionarioSql;
    static const char *const kVendasSql;
    static const char *const kCaixaTempSql;

    cr::Dataset *MytbReceber;
    cr::Dataset *MyFuncionario;
    cr::Dataset *mycaixatemp;
    cr::Dataset *myvendas;

    // The date the days late and amounts are computed to: today unless a
    // quote's date is set (an invalid date goes back to today).
    QDate dueDate() const { return m_dueDate.isValid() ? m_dueDate : QDate::currentDate(); }
    void setDueDate(const QDate &date) { m_dueDate = date; }

    // What the current installment's client owes on `dueDate()`: the sum of
    // the listed amounts due, each to the cent.
    double clientTotalDue() const;

    // Lists the installments a typed text, a letter or a period finds.
    void searchText(receivables::TextSearch kind, const QString &typed);
    void searchDates(receivables::DateSearch kind, const QDate &dti, const QDate &dtf);

private:
    void run(const cr::BoundSql &search);
    void refreshSellers();

    QDate m_dueDate;
};

}  // namespace settlement
