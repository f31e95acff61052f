#pragma once

#include <QObject>

namespace cr {
class Connection;
class Dataset;
}  // namespace cr

namespace sales {

// The sales window's data: the sales `MySaida` a note or a client's name
// finds (cancelled ones hidden), and the selected sale's items, installments
// and cash rows (`MyItensSaida`, `MyReceber`, `MyCaixa`).
class SaleList : public QObject {
    Q_OBJECT
public:
    explicit SaleList(cr::Connection *conn, QObject *parent = nullptr);

    static const char *const kSqlNota;
    static const char *const kSqlNome;
    static const char *const kItensSql;
    static const char *const kReceberSql;
    static const char *const kCaixaSql;

    cr::Dataset *MySaida;
    cr::Dataset *MyItensSaida;
    cr::Dataset *MyReceber;
    cr::Dataset *MyCaixa;

    // A note number found exactly (through its key when a plain number), or
    // a client's name as a prefix.
    void searchByNote(const QString &typed);
    void searchByName(const QString &typed);
    // The selected sale's note; -1 when none.
    qint64 currentNote() const;
    // The three lists of sale `nota` (closed when -1).
    void showSale(qint64 nota);
};

}  // namespace sales
