#pragma once

#include <QList>
#include <QString>

namespace cr {
struct Settings;
}

namespace reports {

// The technician's check of a shop's server (`--verificar`): one line per
// check, in a fixed order. GUI-free; the connection is made from the
// settings as the program makes it.
struct CheckLine {
    enum Level { Ok, Aviso, Erro };
    Level level = Ok;
    QString text;
    QString formatted() const;  // "OK: ...", "AVISO: ...", "ERRO: ..."
};

// The schema the program expects, parsed from data/schema.sql.
struct ExpectedColumn {
    QString name;
    QString family;  // "número", "texto" or "data"
};
struct ExpectedTable {
    QString name;
    QList<ExpectedColumn> columns;
    QList<QPair<QString, QString>> indexes;  // index name, first column
};
QList<ExpectedTable> parseSchema(const QString &sql);
QList<ExpectedTable> expectedSchema();  // the copy compiled into the program
// The family of a server DATA_TYPE ("int", "varchar", "date"...), empty if other.
QString typeFamily(const QString &dataType);

QList<CheckLine> checkServer(const cr::Settings &s);

// Prints the lines on standard output; 0 when none is ERRO, else 7.
int runServerCheck(const QString &iniPath);

}  // namespace reports
