// The dataset layer against a real server: statements, quoting, editing,
// refresh in place, master-detail, filters, calculated and lookup fields,
// automatic refresh and the loss policy.
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "data/dataset.h"
#include "data/likepattern.h"
#include "widgets/datasetmodel.h"
#include "data/sqltext.h"
#include "data/tdm.h"
#include "data/unitofwork.h"
#include "tests/support/money.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"

using namespace cr;

// Each private slot runs against a real database server; init rebuilds the fixture before every
// test function and every data row, so each one starts from the same rows whatever the previous
// test changed or deleted.
class TstDataset : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Session shared by most tests, opened once in initTestCase; tests that need their own
    // options, proxy or name open separate connections and leave this one alone.
    std::unique_ptr<Connection> conn;

    // Five installments of two clients, one settled, with their sale items.
    void fixture() {
        // Everything is deleted before the inserts with explicit keys, so the Controle values 1 to
        // 5 that the tests address rows by are always the same.
        db->exec("DELETE FROM receber");
        db->exec("DELETE FROM itenssaida");
        db->exec("DELETE FROM parcela");
        // Client 12 holds note 100 twice and client 7 holds notes 120 and 1234. Row 3 is the only
        // settled row and the only one with a Percentual. Plan 9 on row 4 exists nowhere, which
        // the lookup test relies on.
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, DataVenc, "
            "Valor, Percentual, CodigoParcela, DataQuitacao) VALUES "
            "(1,'100','100/1',12,'ANA SOUZA','2026-01-10',100.0,NULL,1,NULL),"
            "(2,'100','100/2',12,'ANA SOUZA','2026-02-10',100.0,NULL,1,NULL),"
            "(3,'120','120/1',7,'BRUNO LIMA','2026-01-15',50.5,3.5,2,'2026-01-15'),"
            "(4,'1234','1234/1',7,'BRUNO LIMA','2026-03-01',80.0,NULL,9,NULL),"
            "(5,'130','130/1',7,'CARLA DIAS','2026-04-01',10.0,NULL,1,NULL)");
        // Note 100 with client 12 totals 30*2+30*1=90 for product 1 and 110 for product 2. Note
        // 120 with client 7 totals 5*3=15. The last MEIA row is note 120 under client 12, so a
        // detail keyed on the note alone would wrongly include it.
        db->exec(
            "INSERT INTO itenssaida (Codigonota, Codigocliente, Codigoproduto, Produto, Preco, Qt) "
            "VALUES (100,12,1,'CAMISA',30,2),(100,12,1,'CAMISA',30,1),(100,12,2,'CALCA',110,1),"
            "(120,7,3,'MEIA',5,3),(120,12,3,'MEIA',5,1)");
        // Only plans 1 and 2 exist; the second description holds a non-ASCII character.
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Aplicacao) VALUES "
            "(1,'CREDIARIO 3X','CREDIARIO'),(2,'CARTAO 1X','CARTÃO CREDITO')");
    }

    // Reads through value, so the row number is taken in the dataset's current order and under any
    // active filter.
    int controleAt(Dataset &ds, int row) { return ds.value(row, "Controle").toInt(); }

private slots:
    void initTestCase() {
        db = std::make_unique<crtest::TestDb>("dataset");
        conn = db->connect();
    }
    // Qt Test calls init before each test function and each data row, so data-driven tests never
    // see rows left by an earlier row.
    void init() { fixture(); }

    // Each row pairs a statement with what sqltext::addCondition must return when given the
    // condition "x = 1".
    void addCondition_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Without a WHERE the condition goes before the GROUP BY, the line break before it is
        // kept, and "Group by" is recognised in mixed case.
        QTest::newRow("no where, group by") << "SELECT a FROM t\nGroup by a"
                                            << "SELECT a FROM t WHERE (x = 1)\nGroup by a";
        // The existing condition is parenthesised before AND. Without that, a = 1 OR b = 2 AND x =
        // 1 would bind as a = 1 OR (b = 2 AND x = 1) and let rows through.
        QTest::newRow("where keeps its OR inside parentheses")
            << "SELECT * FROM t WHERE a = 1 OR b = 2 ORDER BY a"
            << "SELECT * FROM t WHERE (a = 1 OR b = 2) AND (x = 1) ORDER BY a";
        // Keywords inside a quoted literal or a parenthesised subquery do not count as clause
        // boundaries, so the whole existing condition is wrapped and the new one is appended at
        // the end.
        QTest::newRow("keywords inside strings and subqueries are not clauses")
            << "SELECT * FROM t WHERE n = 'x where y order by' AND c IN (SELECT c FROM u WHERE d)"
            << "SELECT * FROM t WHERE (n = 'x where y order by' AND c IN (SELECT c FROM u WHERE "
               "d)) "
               "AND (x = 1)";
        // A statement with no clauses at all simply gets WHERE (x = 1) appended.
        QTest::newRow("plain") << "SELECT * FROM CAIXA"
                               << "SELECT * FROM CAIXA WHERE (x = 1)";
    }
    void addCondition() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(sqltext::addCondition(sql, "x = 1"), expected);
    }

    void paramsSkipStringsAndComments() {
        const QString sql =
            "select ':nope', \":no\" -- :gone\n from t /* :x */ where a >=:Dti and b <= :dtf "
            "and c = :DTI and h = '08:00'";
        QCOMPARE(sqltext::paramNames(sql), (QStringList{"Dti", "dtf"}));
        // The table name comes back lowercased and without backticks, and the alias r is ignored.
        QCOMPARE(sqltext::firstTable("SELECT * from `Receber` r where 1"), QString("receber"));
    }

    // Typed texts travel as literals; nothing in them is ever executed.
    // Inside LIKE the backslash stays LIKE's own escape character, and the
    // wildcards keep their meaning.
    void hostileTexts_data() {
        // name is the value stored in a new row, typed is the search text handed to likeLiteral,
        // and likeCount is how many rows that search must find. The fixture names start with A, B
        // or C, so one match means only the inserted row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("likeCount");
        // A backslash right before a quote must not end the literal early.
        QTest::newRow("backslash-quote breakout") << "X\\' OR 1=1 -- "
                                                  << "X\\' OR 1=1 -- " << 1;
        QTest::newRow("quote breakout") << "D' OR ''='"
                                        << "D' OR ''='" << 1;
        // A trailing backslash must not swallow the closing quote or, inside LIKE, escape it.
        QTest::newRow("trailing backslash") << "BARRA\\"
                                            << "BARRA\\" << 1;
        // The stored % is data; the search for Z still reaches it, so the pattern matches past the
        // typed text.
        QTest::newRow("percent wildcard") << "ZE%"
                                          << "Z" << 1;
        // Z_L finds ZULU: the underscore keeps its one-character meaning and the pattern matches
        // beyond the typed text.
        QTest::newRow("underscore wildcard") << "ZULU"
                                             << "Z_L" << 1;
        QTest::newRow("comment and semicolon") << "A'; DROP TABLE receber; #"
                                               << "A'; DROP" << 1;
    }
    void hostileTexts() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, likeCount);
        // The selection matches no rows, so the post writes exactly one new row holding name; the
        // check that follows proves it was stored unchanged.
        Dataset ins(conn.get());
        ins.setSql("SELECT * FROM receber WHERE CodigoNota < 0");
        ins.open();
        ins.append();
        ins["Nome"] = name;
        ins["CodigoNota"] = "900";
        ins.post();
        QCOMPARE(db->scalar("SELECT Nome FROM receber WHERE CodigoNota='900'").toString(), name);

        // As a parameter ...
        Dataset q(conn.get());
        q.setSql("SELECT * FROM receber WHERE Nome = :p");
        // Bound as a parameter, the text is compared as a value.
        q.setParam("p", name);
        q.open();
        QCOMPARE(q.rowCount(), 1);
        // ... and as literals built the old way, with quotes doubled.
        auto quoted = [](QString t) { return "'" + t.replace("'", "''") + "'"; };
        Dataset eq(conn.get());
        // With a backslash before a quote in name, this count of one holds only when the session
        // treats backslash as an ordinary character. connectionLossPolicy checks that through
        // sql_mode.
        eq.setSql("SELECT * FROM RECEBER WHERE Nome = " + quoted(name));
        eq.open();
        QCOMPARE(eq.rowCount(), 1);
        // A search as the windows build it: the typed text is searched as
        // itself, on utf8mb4 and latin1 columns alike.
        Dataset like(conn.get());
        // In SQL this reads ESCAPE '\', a literal that parses only when backslash is not an escape
        // in string literals. The double-quoted "S" is a string literal in MySQL's default mode.
        // The inserted row passes because NfCancelada defaults to N.
        like.setSql("SELECT * FROM RECEBER WHERE (NfCancelada <>\"S\") and Nome LIKE(" +
                    likeLiteral(typed, true) + ") ESCAPE '\\' ORDER BY Nome");
        like.open();
        QCOMPARE(like.rowCount(), likeCount);
        // Five fixture rows plus the one insert. Any statement run from the texts, such as the
        // DROP or a broadened DELETE, would change this count.
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber").toInt(), 6);
    }

    void textsCutToWidth_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // 5 characters times 12 gives 60. É takes two bytes in UTF-8, so a cut at 50 must count
        // characters, not bytes.
        const QString accented = QString("JOSÉ ").repeated(12);  // 60 characters
        QTest::newRow("accented over 50") << accented << accented.left(50);
        QTest::newRow("exactly 50") << QString(50, 'A') << QString(50, 'A');
        // The emoji is one character but two UTF-16 units in QString. 49 B's plus the emoji make
        // exactly 50 characters, so only the C is dropped and the pair is never split.
        QTest::newRow("emoji kept whole")
            << QString(49, 'B') + QString::fromUtf8("\xF0\x9F\x98\x80") + "C"
            << QString(49, 'B') + QString::fromUtf8("\xF0\x9F\x98\x80");
    }
    void textsCutToWidth() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM RECEBER WHERE Controle = 1");
        ds.open();
        ds.edit();
        ds["Nome"] = typed;
        // Turno holds one character, so 12 must be stored as 1.
        ds["Turno"] = "12";  // text(1)
        // Only the emoji row on a latin1 server takes this branch; the accented rows still go
        // through the normal path there.
        if (stored.contains(QString::fromUtf8("\xF0\x9F\x98\x80")) &&
            qEnvironmentVariable("CR_TEST_CHARSET") == "latin1") {
            // A latin1 column cannot hold it: refused in plain words, nothing written.
            try {
                ds.post();
                QFAIL("an emoji was stored in a latin1 column");
            } catch (const DbError &e) {
                QVERIFY2(e.message().startsWith(
                             "O texto contém caracteres que o banco de dados não aceita.\n"),
                         qPrintable(e.message()));
            }
            // A refused post leaves the dataset editing so the typed values survive. Cancel then
            // discards them, and the server row is untouched.
            QVERIFY(ds.isEditing());
            ds.cancel();
            QCOMPARE(db->scalar("SELECT Nome FROM receber WHERE Controle=1").toString(),
                     QString("ANA SOUZA"));
            return;
        }
        ds.post();
        QCOMPARE(db->scalar("SELECT Nome FROM receber WHERE Controle=1").toString(), stored);
        QCOMPARE(db->scalar("SELECT Turno FROM receber WHERE Controle=1").toString(), QString("1"));
        // The dataset's own field also shows the cut value, not what was typed.
        QCOMPARE(ds.field("Nome").asString(), stored);
    }

    void editAppendDelete() {
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM receber ORDER BY Controle");
        ds.open();
        QCOMPARE(ds.rowCount(), 5);
        // Row 2 is Controle 3 under ORDER BY Controle, which the server check below uses.
        ds.setCurrentRow(2);
        ds.edit();
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds["valor"] = 60.25;  // field names without regard to case
        ds.post();
        // crtest::money renders the double with a fixed number of decimals, two unless a count is
        // given, so float noise does not break the comparison.
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=3").toDouble()), QString("60.25"));
        QCOMPARE(ds.state(), Dataset::State::Browse);

        ds.append();
        ds["Nome"] = "NOVO";
        ds["CodigoNota"] = "555";
        ds.post();
        // Controle was never assigned; post fills it from the server's new row.
        const int id = ds.field("Controle").asInteger();
        QVERIFY(id > 5);
        // Server defaults come back with the new row.
        QCOMPARE(ds.field("NFCancelada").asString(), QString("N"));
        QVERIFY(ds.field("Pago").isNull());

        // remove deletes the current row, the one just appended, both on the server and in the
        // dataset, which goes back to the five fixture rows.
        ds.remove();
        QCOMPARE(
            db->scalar(QString("SELECT COUNT(*) FROM receber WHERE Controle=%1").arg(id)).toInt(),
            0);
        QCOMPARE(ds.rowCount(), 5);

        ds.first();
        ds.edit();
        ds["Nome"] = "DESCARTADO";
        // cancel restores the value read at open.
        ds.cancel();
        QCOMPARE(ds.field("Nome").asString(), QString("ANA SOUZA"));
    }

    // The walk every posting loop makes: first, then next until eof.
    void walkRows_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("rows");
        // The none row proves first on an empty result leaves eof true at once, so the loop body
        // never runs.
        QTest::newRow("none") << "Controle < 0" << 0;
        QTest::newRow("one") << "Controle = 3" << 1;
        QTest::newRow("all") << "1=1" << 5;
    }
    void walkRows() {
        QFETCH(QString, where);
        QFETCH(int, rows);
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM receber WHERE " + where);
        ds.open();
        int seen = 0;
        ds.first();
        while (!ds.eof()) {
            ++seen;
            ds.next();
        }
        QCOMPARE(seen, rows);
        // After last, eof is true even when rows exist. The backward walk therefore tests bof and
        // counts each row once on its way past the first.
        ds.last();
        QVERIFY(ds.eof());
        seen = 0;
        while (!ds.bof()) {
            ++seen;
            ds.prior();
        }
        QCOMPARE(seen, rows);
    }

    // An insert on an empty selection, as the windows do it.
    void appendOnEmptySelection() {
        Dataset ds(conn.get());
        // A newline before a mixed-case Where, as the windows write it.
        ds.setSql("SELECT * FROM CAIXA\nWhere codigonota < 0");
        ds.open();
        QVERIFY(ds.isEmpty());
        ds.append();
        ds["CodigoNota"] = "77";
        ds["Credito"] = 12.5;
        ds["Data"] = QDate(2026, 5, 1);
        ds.post();
        // After posting the first row into an empty result, the dataset holds exactly that row.
        QCOMPARE(ds.rowCount(), 1);
        QCOMPARE(crtest::money(db->scalar("SELECT Credito FROM caixa WHERE CodigoNota='77'").toDouble()), QString("12.50"));
    }

    void refusedWritesKeepTheRowInEditing() {
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM receber ORDER BY Controle");
        ds.open();
        // Deleted elsewhere while being edited: the save must not pass as done.
        ds.edit();
        ds["Nome"] = "X";
        db->exec("DELETE FROM receber WHERE Controle=1");
        // The update then matches no row; post throws instead of reporting success, and the
        // dataset stays in Edit.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.cancel();
        // A value the strict server refuses.
        ds.setCurrentRow(1);
        ds.edit();
        ds["DataVenc"] = QString("não é data");
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // After the refusal the field still holds the invalid text as typed, so the operator can
        // correct it.
        QCOMPARE(ds.field("DataVenc").asString(), QString("não é data"));
    }

    // Changes made elsewhere reach the grid row by row: the current row,
    // the selection and the scroll position stay.
    void refreshInPlace() {
        Dataset ds(conn.get());
        // The initial order is Controle 1, 2, 3, 4, 5, since ANA, BRUNO and CARLA are ordered by
        // name and ties by Controle. Row 3 is therefore Controle 4.
        ds.setSql("SELECT * FROM receber ORDER BY Nome, Controle");
        ds.open();
        DatasetModel model(&ds);
        // Each column is given as title, field name and display format.
        model.setColumns({{"Nome", "Nome", ""}, {"Parcela R$", "Valor", "#,##0.00"}});
        QTableView view;
        view.setModel(&model);
        view.selectRow(3);
        // A persistent index follows its row only through row-level insert, remove and move
        // signals, so its survival shows the refresh did not reset the model.
        QPersistentModelIndex sel = model.index(3, 0);
        ds.setCurrentRow(3);
        QCOMPARE(controleAt(ds, 3), 4);
        // Any modelReset would lose the selection and scroll position; the refresh must emit none.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        db->exec("UPDATE receber SET Valor = 81 WHERE Controle = 4");
        db->exec("DELETE FROM receber WHERE Controle = 1");
        db->exec("INSERT INTO receber (Controle, Nome) VALUES (9, 'AAA PRIMEIRO')");
        db->exec("UPDATE receber SET Nome = 'ZECA' WHERE Controle = 2");  // moves to the end
        // The new order is 9 (AAA PRIMEIRO), 3 and 4 (BRUNO), 5 (CARLA), then 2 (ZECA). Controle 4
        // moves from index 3 to index 2 and stays current.
        ds.refresh();

        QCOMPARE(resets.count(), 0);
        QCOMPARE(ds.rowCount(), 5);
        QCOMPARE(controleAt(ds, ds.currentRow()), 4);
        QCOMPARE(crtest::money(ds.field("Valor").asFloat()), QString("81.00"));
        // The #,##0.00 format renders with a comma as the decimal mark, giving 81,00.
        QCOMPARE(model.displayText(ds.currentRow(), 1), QString("81,00"));
        QVERIFY(sel.isValid());
        QCOMPARE(controleAt(ds, sel.row()), 4);
        QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), sel.row());
        QList<int> order;
        for (int r = 0; r < ds.rowCount(); ++r) order << controleAt(ds, r);
        QCOMPARE(order, (QList<int>{9, 3, 4, 5, 2}));

        // The current row deleted elsewhere: its place stays current.
        db->exec("DELETE FROM receber WHERE Controle = 4");
        ds.refresh();
        QCOMPARE(ds.rowCount(), 4);
        QCOMPARE(ds.currentRow(), 2);
    }

    void masterDetailFollows() {
        Dataset master(conn.get());
        master.setSql("SELECT * FROM receber ORDER BY Controle");
        Dataset detail(conn.get());
        detail.setSql(
            "SELECT data,contador,codigoproduto,produto,preco,qt,obs,codigonota,sum(preco*qt) as "
            "total FROM itenssaida\nGroup by codigoproduto");
        // The two semicolon lists pair master and detail fields by position, so the detail follows
        // both note and client of the master's current row.
        detail.setMaster(&master, "CodigoNota;CodigoCliente", "Codigonota;Codigocliente");
        master.open();
        detail.open();
        // The first detail row is product 1 at 30*2+30*1=90; product 2 at 110 is the second.
        QCOMPARE(detail.rowCount(), 2);  // note 100, client 12: two products
        QCOMPARE(crtest::money(detail.value(0, "total").toDouble()), QString("90.00"));
        QSignalSpy reopened(&detail, &Dataset::reset);
        // Controle 2 has the same note and client, so the spy on reset stays at zero: the detail
        // is not reopened.
        master.next();  // same note and client: not re-run
        QCOMPARE(reopened.count(), 0);
        // Note 120 with client 7 has only the three MEIA at 5, giving 15. The MEIA row of client
        // 12 is excluded.
        master.next();  // note 120, client 7
        QCOMPARE(detail.rowCount(), 1);
        QCOMPARE(crtest::money(detail.value(0, "total").toDouble()), QString("15.00"));
        master.next();  // note 1234: no items
        QCOMPARE(detail.rowCount(), 0);
        // Reopening the master lands on its first row again, and the detail follows back to note
        // 100 with two products.
        master.close();
        master.open();
        QCOMPARE(detail.rowCount(), 2);
    }

    void filterCalculatedAndLookup() {
        Dataset plans(conn.get());
        plans.setSql("select * from parcela");
        plans.open();
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM receber ORDER BY Controle");
        // For row 2 (Controle 3): 50.5 - 3.5*50.5/100 = 50.5 - 1.7675 = 48.7325. For row 0 the
        // Percentual is NULL; the expected 100.00 shows asFloat reads NULL as 0.
        ds.addCalculatedField("CartaoLiquido", ColType::Double, [](const RecordView &r) {
            const double v = r.asFloat("Valor");
            return QVariant(v - r.asFloat("Percentual") * v / 100);
        });
        // Each row's CodigoParcela is looked up in plans' CodigoParcela and Descparcela is
        // returned. plans is opened above, before ds.
        ds.addLookupField("Descricaoparcela", ColType::String, "CodigoParcela", &plans,
                          "CodigoParcela", "Descparcela");
        ds.open();
        QCOMPARE(crtest::money(ds.value(2, "CartaoLiquido").toDouble(), 4), QString("48.7325"));
        QCOMPARE(crtest::money(ds.value(0, "CartaoLiquido").toDouble()), QString("100.00"));  // no percentage
        // Field names are matched without regard to case here too.
        QCOMPARE(ds.value(2, "descricaoparcela").toString(), QString("CARTAO 1X"));
        QVERIFY(ds.value(3, "Descricaoparcela").isNull());  // plan 9 does not exist
        // Recomputed while the row changes.
        ds.setCurrentRow(2);
        // Assigning without an explicit edit call; the later cancel undoes it. The new result is
        // 200 - 3.5*200/100 = 193.
        ds["Valor"] = 200.0;
        QCOMPARE(crtest::money(ds.field("CartaoLiquido").asFloat()), QString("193.00"));
        ds["CodigoParcela"] = 1;
        QCOMPARE(ds.field("Descricaoparcela").asString(), QString("CREDIARIO 3X"));
        ds.cancel();

        ds.setFilter([](const RecordView &r) { return r.asString("Nome").startsWith("BRUNO"); });
        ds.setFiltered(true);
        // Only Controle 3 and 4 are named BRUNO.
        QCOMPARE(ds.rowCount(), 2);
        // A row edited under the filter is the same row afterwards, not a copy.
        ds.setCurrentRow(0);
        // Filtered row 0 is Controle 3. Unfiltered it sits at index 2, where the new value shows
        // up below.
        ds["Valor"] = 51.0;
        ds.post();
        ds.setFiltered(false);
        QCOMPARE(ds.rowCount(), 5);
        QCOMPARE(crtest::money(ds.value(2, "Valor").toDouble()), QString("51.00"));
        ds.setFiltered(true);
        QCOMPARE(ds.rowCount(), 2);
        // Renaming Controle 5 makes it match; the refresh reapplies the filter, giving three rows.
        db->exec("UPDATE receber SET Nome='BRUNO Z' WHERE Controle=5");
        ds.refresh();
        QCOMPARE(ds.rowCount(), 3);
        ds.setFiltered(false);
        QCOMPARE(ds.rowCount(), 5);
    }

    // Rows handed out one by one; stopping early leaves the session usable.
    void streamedSelect() {
        QStringList names;
        // The row callback's return value decides whether streaming goes on. Valor >= 50 matches
        // Controle 1 to 4, but false is returned once two names are collected.
        conn->selectStream(
            "SELECT Nome FROM receber WHERE Valor >= :v ORDER BY Controle",
            [] {
                Params p;
                p.set("v", 50);
                return p;
            }(),
            [](const QList<ColumnMeta> &cols) { QCOMPARE(cols.size(), 1); },
            [&](const Row &r) {
                names << r.value(0, ColumnMeta{}).toString();
                return names.size() < 2;
            });
        QCOMPARE(names, (QStringList{"ANA SOUZA", "ANA SOUZA"}));
        // A normal select on the same connection still works after the early stop.
        QCOMPARE(conn->select("SELECT COUNT(*) FROM receber").rows.size(), 1);
    }

    void emptyTable() {
        Dataset ds(conn.get());
        // With only a table name, open reads the whole table: the five item rows.
        ds.setTableName("itenssaida");
        ds.open();
        QCOMPARE(ds.rowCount(), 5);
        // The rows are gone both in the dataset and on the server.
        ds.emptyTable();
        QCOMPARE(ds.rowCount(), 0);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM itenssaida").toInt(), 0);
    }

    void autoRefresh() {
        Dataset ds(conn.get());
        ds.setSql("SELECT * FROM receber ORDER BY Controle");
        // Enables the periodic refresh; the QTRY waits below allow up to 4000 ms for a change to
        // appear.
        ds.setAutoRefresh(true, 1);
        ds.open();
        db->exec("UPDATE receber SET Nome='ALTERADA' WHERE Controle=1");
        QTRY_COMPARE_WITH_TIMEOUT(ds.value(0, "Nome").toString(), QString("ALTERADA"), 4000);

        // Never while the operator edits.
        ds.edit();
        ds["Valor"] = 1.0;
        db->exec("UPDATE receber SET Nome='OUTRA' WHERE Controle=1");
        QTest::qWait(1500);
        QCOMPARE(ds.field("Nome").asString(), QString("ALTERADA"));
        // Once browsing again the refresh resumes and picks up OUTRA.
        ds.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(ds.value(0, "Nome").toString(), QString("OUTRA"), 4000);

        // An error is reported once and switches the refresh off.
        int reported = 0;
        // The reporter is static, shared by all datasets, and collects refresh errors here.
        Dataset::setErrorReporter([&](const DbError &) { ++reported; });
        // Renaming the table makes every refresh statement fail.
        db->exec("ALTER TABLE receber RENAME TO receber_x");
        QTRY_COMPARE_WITH_TIMEOUT(reported, 1, 4000);
        // A further 2500 ms without a second report, together with autoRefresh() turning false,
        // shows the refresh stopped after the first error.
        QTest::qWait(2500);
        QCOMPARE(reported, 1);
        QVERIFY(!ds.autoRefresh());
        // The table name and the reporter are restored so later tests see neither change.
        db->exec("ALTER TABLE receber_x RENAME TO receber");
        Dataset::setErrorReporter(nullptr);
    }

    // Five losses are overcome silently, the sixth is raised, and the count
    // goes on after that; a success never resets it.
    void connectionLossPolicy() {
        auto c = db->connect("lossy");
        // connectionLostPolicy decides what a loss does, and ConnectionLostCount() is a reference
        // to the counter it keeps, reset here.
        c->onConnectionLost = connectionLostPolicy;
        ConnectionLostCount() = 0;
        Dataset ds(c.get());
        ds.setSql("SELECT COUNT(*) AS n FROM receber");
        for (int i = 1; i <= 5; ++i) {
            // Ends this session's server thread, so the next statement meets a lost link.
            db->kill(c->threadId());
            ds.close();
            ds.open();  // reconnects and runs again
            QCOMPARE(ds.field("n").asInteger(), 5);
            // Each of the first five losses is overcome silently and adds one to the counter.
            QCOMPARE(ConnectionLostCount(), i);
        }
        // The sixth loss is raised; afterwards the counter reads 0, so the next loss counts as the
        // first again.
        db->kill(c->threadId());
        ds.close();
        QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
        QCOMPARE(ConnectionLostCount(), 0);
        // The next operation connects afresh; the next loss is silent again.
        ds.open();
        QCOMPARE(ConnectionLostCount(), 0);
        db->kill(c->threadId());
        ds.close();
        ds.open();
        QCOMPARE(ConnectionLostCount(), 1);
        Dataset mode(c.get());
        // Opened on the reconnected session, this shows the session settings include
        // NO_BACKSLASH_ESCAPES after a reconnect, which the quoting tests depend on.
        mode.setSql("SELECT @@SESSION.sql_mode AS m");
        mode.open();
        QVERIFY(mode.field("m").asString().contains("NO_BACKSLASH_ESCAPES"));
        // A lone write whose answer was lost is never replayed blindly (it
        // may have been done): the loss is reported on a fresh session, and
        // the next write goes through. Saves run as units instead.
        db->kill(c->threadId());
        // The session is killed before this lone write, so execute throws and the loss counter
        // reaches 2.
        QVERIFY_THROWS_EXCEPTION(DbError, c->execute("UPDATE receber SET Valor = Valor + 1 WHERE Controle = 5"));
        QCOMPARE(ConnectionLostCount(), 2);
        // Valor stays at the fixture's 10: the update was neither done on the killed session nor
        // run again on the new one.
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=5").toDouble()), QString("10.00"));
        c->execute("UPDATE receber SET Valor = 7 WHERE Controle = 5");
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=5").toDouble()), QString("7.00"));
    }

    // A save is one unit: the link cut before or after the write or its
    // COMMIT reached the server leaves the row written exactly once, and a
    // write whose answer was lost is never replayed blindly.
    void saveIsOneUnit_data() {
        // insert chooses append or edit. When cutAt is nonzero, the proxy cuts at that statement
        // and deliver says whether it is passed on first; otherwise it cuts after the named text.
        QTest::addColumn<bool>("insert");
        QTest::addColumn<QByteArray>("cutAfter");
        QTest::addColumn<int>("cutAt");
        QTest::addColumn<bool>("deliver");
        QTest::newRow("insert, COMMIT answer lost") << true << QByteArray("COMMIT") << 0 << true;
        QTest::newRow("insert, INSERT answer lost") << true << QByteArray("INSERT") << 0 << true;
        QTest::newRow("insert, INSERT never arrives") << true << QByteArray() << 2 << false;
        QTest::newRow("update, COMMIT answer lost") << false << QByteArray("COMMIT") << 0 << true;
        QTest::newRow("update, COMMIT never arrives") << false << QByteArray() << 3 << false;
    }
    void saveIsOneUnit() {
        QFETCH(bool, insert);
        QFETCH(QByteArray, cutAfter);
        QFETCH(int, cutAt);
        QFETCH(bool, deliver);
        // All traffic goes through a proxy on its own port so the test can cut the link at a
        // chosen point.
        crtest::TcpProxy proxy(db->port());
        ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        auto c = makeConnection(o, "unitsave");
        c->onConnectionLost = connectionLostPolicy;
        c->open();
        // Reset after open, so only the loss during the save is counted.
        ConnectionLostCount() = 0;
        Dataset ds(c.get());
        // The insert selects no rows; the update selects Controle 4 alone.
        ds.setSql(insert ? "SELECT * FROM receber WHERE CodigoNota < 0"
                         : "SELECT * FROM receber WHERE Controle = 4");
        ds.open();
        if (insert) {
            ds.append();
            ds["CodigoNota"] = "950";
            ds["Nome"] = "NOVA PARCELA";
        } else {
            ds.edit();
            ds["Valor"] = 81.5;
        }
        if (cutAt)
            proxy.cutAtStatement(cutAt, deliver);
        else
            proxy.cutAfterText(cutAfter);
        // post must not throw: the save is completed across the cut as one unit.
        ds.post();
        QVERIFY(proxy.hasCut());
        // Exactly one loss was met, whatever the cut point.
        QCOMPARE(ConnectionLostCount(), 1);
        if (insert) {
            // One row for note 950, neither none nor a duplicate, and its Controle came back from
            // the server.
            QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE CodigoNota='950'").toInt(), 1);
            QVERIFY(ds.field("Controle").asInteger() > 5);
        } else {
            QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=4").toDouble()),
                     QString("81.50"));
        }
    }

    // A server that stops answering ends the call in the loss policy once
    // the read timeout runs out, instead of freezing the window.
    void silentServerEndsInThePolicy() {
        crtest::TcpProxy proxy(db->port());
        ConnectionOptions o = db->options(db->name());
        o.port = proxy.port();
        // A short read timeout lets the silent proxy end the call quickly.
        o.readTimeout = 2;
        auto c = makeConnection(o, "silent");
        c->open();
        int busy = 0;
        QList<bool> seen;
        // onBusy is called with true when a call starts and false when it ends. busy nets to zero
        // only if each start is matched by an end.
        c->onBusy = [&](bool on) {
            busy += on ? 1 : -1;
            seen << on;
        };
        // The proxy keeps the link open but passes on no answers.
        proxy.setSilent(true);
        try {
            // No onConnectionLost is set on this connection; the select throws with the loss
            // message once the timeout runs out.
            c->select("SELECT COUNT(*) FROM receber");
            QFAIL("answered");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith("Conexão com o servidor perdida."),
                     qPrintable(e.message()));
        }
        QCOMPARE(seen, (QList<bool>{true, false}));  // the wait cursor came and went
        QCOMPARE(busy, 0);
    }

    // Quoting never depends on whether the session is open: a save after a
    // reported loss stores exactly what was typed.
    void saveAfterReportedLossStoresWhatWasTyped() {
        auto c = db->connect("quoting");
        Dataset ds(c.get());
        ds.setSql("SELECT * FROM receber WHERE Controle = 2");
        ds.open();
        // post below succeeds on the closed connection, so the save opens a session on its own.
        c->close();  // as after the sixth loss was reported
        ds.edit();
        ds["Nome"] = QString("C:\\LOJA\\NF O'BRIEN");
        ds.post();
        QCOMPARE(db->scalar("SELECT Nome FROM receber WHERE Controle=2").toString(),
                 QString("C:\\LOJA\\NF O'BRIEN"));
    }

    // The session is strict whatever the server's global mode: a bad value is
    // refused in plain words and nothing is stored as 0 or 0000-00-00.
    void strictSessionOnALaxServer_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("letters in a money column") << "Valor" << "abc";
        QTest::newRow("31 February") << "DataQuitacao" << "2025-02-31";
    }
    void strictSessionOnALaxServer() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        // The global mode is saved, cleared so new sessions start lax, and put back right after
        // connecting. The empty catch lets the restore run even if connect throws; QVERIFY(c) then
        // fails the test.
        const QString global = db->scalar("SELECT @@GLOBAL.sql_mode").toString();
        db->exec("SET GLOBAL sql_mode = ''");
        std::unique_ptr<Connection> c;
        try {
            c = db->connect();
        } catch (...) {
        }
        db->exec(QString("SET GLOBAL sql_mode = '%1'").arg(global));
        QVERIFY(c);
        Dataset ds(c.get());
        ds.setSql("SELECT * FROM receber WHERE Controle = 1");
        ds.open();
        ds.edit();
        ds[column] = value;
        try {
            ds.post();
            QFAIL("stored");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith("Um valor digitado não é aceito pelo banco de dados.\n"),
                     qPrintable(e.message()));
        }
        // Valor and the still-NULL DataQuitacao, shown as -, are unchanged from the fixture: the
        // refused value was not stored as 0 or a zero date.
        QCOMPARE(db->scalar("SELECT CONCAT_WS('|', Valor, IFNULL(DataQuitacao, '-')) FROM receber "
                            "WHERE Controle=1").toString(),
                 QString("100|-"));
    }

    // A lock held elsewhere (lock-wait timeout) re-runs the whole unit.
    void lockWaitRerunsTheUnit() {
        auto other = db->connect("holder");
        // With a one-unit timeout on both sessions, the waiting update fails quickly instead of
        // blocking the test.
        other->execute("SET SESSION innodb_lock_wait_timeout = 1");
        other->beginUnit();
        // FOR UPDATE inside the open unit holds the row lock on Controle 1 until rollbackUnit.
        other->execute("SELECT * FROM receber WHERE Controle = 1 FOR UPDATE");
        conn->execute("SET SESSION innodb_lock_wait_timeout = 1");
        int attempts = 0;
        // runUnit runs the lambda as one unit and re-runs it after a lock-wait timeout. The first
        // attempt times out on the held row; the second releases the other lock first, so the
        // update succeeds.
        runUnit(*conn, [&] {
            if (++attempts == 2) other->rollbackUnit();  // the other station lets go
            conn->execute("UPDATE receber SET Valor = 99 WHERE Controle = 1");
        });
        QCOMPARE(attempts, 2);
        QCOMPARE(crtest::money(db->scalar("SELECT Valor FROM receber WHERE Controle=1").toDouble()),
                 QString("99.00"));
        // Restores 50, the usual server default, since conn is shared with later tests.
        conn->execute("SET SESSION innodb_lock_wait_timeout = 50");
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TstDataset)
#include "tst_dataset.moc"
