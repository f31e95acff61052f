// The main list's automatic refresh: changes written elsewhere show up, an
// idle list costs the server almost nothing, a slow server never freezes
// the window, a row deleted under an edit says so, and the refresh
// connection's losses go through the program's loss policy.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/settings.h"
#include "data/backgroundrefresh.h"
#include "data/connectionfactory.h"
#include "data/datasetstream.h"
#include "data/tdm.h"
#include "receivables/receberdata.h"
#include "receivables/ui/tfrmreceber.h"
#include "tests/support/boxes.h"
#include "tests/support/money.h"
#include "tests/support/tcpproxy.h"
#include "tests/support/testdb.h"
#include "widgets/dbgrid.h"
#include "widgets/errorbox.h"

using namespace cr;

class TstLiveRefresh : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TfrmReceber> w;
    std::unique_ptr<crtest::TcpProxy> proxy;

    void fixture() {
        for (const char *t : {"receber", "itenssaida", "parcela", "caixa", "cliente"})
            db->exec(QString("DELETE FROM %1").arg(t));
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, DataVenc, Valor, Total, CodigoParcela, NFCancelada, Pago) VALUES "
            "(1,'12','12/1',12,'ANA SOUZA','2026-01-05','2026-02-05',100,300,1,'N',NULL),"
            "(2,'13','13/1',13,'ANTONIO REIS','2026-01-06','2026-02-06',50,50,1,'N','N'),"
            "(3,'14','14/1',14,'BRUNO LIMA','2026-01-07','2026-02-07',80,80,1,'N',NULL),"
            "(4,'15','15/1',15,'AURORA DIAS','2026-01-08','2026-02-08',30,30,1,'N',NULL)");
        db->exec(
            "INSERT INTO parcela (CodigoParcela, Descparcela, Aplicacao) VALUES "
            "(1,'CREDIARIO 3X','CREDIARIO')");
    }
    QList<int> listed() const {
        QList<int> out;
        Dataset *ds = w->data()->MyReceber;
        for (int r = 0; r < ds->rowCount(); ++r) out << ds->value(r, "Controle").toInt();
        return out;
    }
    QString valor(int controle) const {
        Dataset *ds = w->data()->MyReceber;
        const int r = listed().indexOf(controle);
        return r < 0 ? QString() : crtest::money(ds->value(r, "Valor").toDouble());
    }
    QPushButton *btn(const char *name) { return w->button(QString::fromLatin1(name)); }
    void search(const QString &typed) {
        w->edtLocalizar->setText(typed);
        btn("BtnPorNome")->click();
    }
    // Sends the refresh connection (made afresh) through a relay.
    void throughRelay() {
        proxy = std::make_unique<crtest::TcpProxy>(db->port());
        const int port = proxy->port();
        RefreshService::connectionHook() = [port](Connection &c) { c.setPort(port); };
        restartDataModule();  // a new program connection, a new refresh service
        newWindow();
    }
    // Many rows of one search, after the fixture's: Controle 101.., names
    // "MARCOS 00001".. in the order the search lists them.
    void manyRows(int n) {
        db->exec(QString("INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, "
                         "Nome, DataEmissao, DataVenc, Valor, Total, CodigoParcela, "
                         "NFCancelada, Pago) SELECT 100 + seq, CONCAT('N', seq), "
                         "CONCAT('N', seq, '/1'), 1000 + seq, CONCAT('MARCOS ', LPAD(seq, 5, "
                         "'0')), '2026-01-05', '2026-02-05', 10, 10, 1, 'N', NULL "
                         "FROM seq_1_to_%1")
                     .arg(n));
    }
    // Sends each streamed read (made afresh) through a relay that holds the
    // server's answers after the first `bytes`.
    void streamThroughHeldRelay(qint64 bytes) {
        proxy = std::make_unique<crtest::TcpProxy>(db->port());
        const int port = proxy->port();
        StreamRead::connectionHook() = [port](Connection &c) { c.setPort(port); };
        proxy->holdNewLinksAfter(bytes);
    }
    // The list as the whole read (no streaming) gives it.
    QList<int> wholeRead(const QString &typed) {
        Dataset::setStreaming(false);
        search(typed);
        Dataset::setStreaming(true);
        return listed();
    }
    void restartDataModule() {
        w.reset();
        setDM(nullptr);
        dm.reset();
        dm = db->startDataModule();
    }
    void newWindow() {
        w = std::make_unique<TfrmReceber>();
        QVERIFY(w->initialize("MARIA"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("live_refresh");
        settings() = Settings();
        dm = db->startDataModule();
    }
    void init() {
        fixture();
        newWindow();
    }
    void cleanup() {
        w.reset();
        RefreshService::connectionHook() = nullptr;
        StreamRead::connectionHook() = nullptr;
        Dataset::setStreaming(true);
        if (proxy) {
            restartDataModule();
            proxy.reset();
        }
    }
    void cleanupTestCase() {
        w.reset();
        setDM(nullptr);
        dm.reset();
    }

    // The change time says "maybe changed" when unknown, when it is in or
    // after the second the last full read began, and every five minutes; a
    // costly full read waits nineteen times its cost, the rows on screen first.
    void decision_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("changed");
        QTest::addColumn<qint64>("lastStart");
        QTest::addColumn<qint64>("sinceMs");
        QTest::addColumn<qint64>("costMs");
        QTest::addColumn<qint64>("sinceEndMs");
        QTest::addColumn<int>("step");
        const int nothing = int(RefreshStep::Nothing), full = int(RefreshStep::Full),
                  keys = int(RefreshStep::Keys);
        QTest::newRow("changed before the read began")
            << true << qint64(99) << qint64(100) << qint64(4000) << qint64(0) << qint64(0)
            << nothing;
        QTest::newRow("changed in the second the read began")
            << true << qint64(100) << qint64(100) << qint64(4000) << qint64(0) << qint64(0) << full;
        QTest::newRow("changed after")
            << true << qint64(105) << qint64(100) << qint64(4000) << qint64(0) << qint64(0) << full;
        QTest::newRow("start unknown")
            << true << qint64(50) << qint64(-1) << qint64(4000) << qint64(0) << qint64(0) << full;
        QTest::newRow("five minutes without a change")
            << true << qint64(99) << qint64(100) << qint64(300000) << qint64(0) << qint64(0)
            << full;
        QTest::newRow("no change time: rows on screen")
            << false << qint64(-1) << qint64(100) << qint64(29999) << qint64(0) << qint64(0)
            << keys;
        QTest::newRow("no change time: full every 30 s")
            << false << qint64(-1) << qint64(100) << qint64(30000) << qint64(0) << qint64(0)
            << full;
        QTest::newRow("changed, last read cost 2 s, ended 10 s ago")
            << true << qint64(105) << qint64(100) << qint64(12000) << qint64(2000) << qint64(10000)
            << keys;
        QTest::newRow("changed, last read cost 2 s, ended 18 s ago")
            << true << qint64(105) << qint64(100) << qint64(20000) << qint64(2000) << qint64(18000)
            << keys;
        QTest::newRow("changed, last read cost 2 s, ended 28 s ago")
            << true << qint64(105) << qint64(100) << qint64(30000) << qint64(2000) << qint64(28000)
            << keys;
        QTest::newRow("changed, last read cost 2 s, ended 38 s ago")
            << true << qint64(105) << qint64(100) << qint64(40000) << qint64(2000) << qint64(38000)
            << full;
        QTest::newRow("unchanged, costly read, five minutes")
            << true << qint64(99) << qint64(100) << qint64(300000) << qint64(2000) << qint64(1000)
            << full;
    }
    void decision() {
        QFETCH(bool, known);
        QFETCH(qint64, changed);
        QFETCH(qint64, lastStart);
        QFETCH(qint64, sinceMs);
        QFETCH(qint64, costMs);
        QFETCH(qint64, sinceEndMs);
        QFETCH(int, step);
        QCOMPARE(int(decideRefresh(known, changed, lastStart, sinceMs, costMs, sinceEndMs)), step);
    }

    // Written by another connection: a listed row changes, a new matching
    // row enters, a row that stops matching leaves; the current row stays.
    void changesShowUp_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("changedRow");
        QTest::addColumn<QString>("changedValue");
        QTest::newRow("listed row changed") << "UPDATE receber SET Valor = 321.5 WHERE Controle = 2"
                                            << QList<int>{1, 2, 4} << 2 << "321.50";
        QTest::newRow("new matching row")
            << "INSERT INTO receber (Controle, Nome, NFCancelada, Valor) "
               "VALUES (50,'ALICE NOVA','N',12)"
            << QList<int>{50, 1, 2, 4} << 50 << "12.00";
        QTest::newRow("row stops matching") << "UPDATE receber SET Pago = 'F' WHERE Controle = 4"
                                            << QList<int>{1, 2} << 1 << "100.00";
        QTest::newRow("row deleted")
            << "DELETE FROM receber WHERE Controle = 2" << QList<int>{1, 4} << 4 << "30.00";
    }
    void changesShowUp() {
        QFETCH(QString, sql);
        QFETCH(QList<int>, expected);
        QFETCH(int, changedRow);
        QFETCH(QString, changedValue);
        search("A");
        QCOMPARE(listed(), (QList<int>{1, 2, 4}));
        Dataset *ds = w->data()->MyReceber;
        ds->setCurrentRow(0);
        auto other = db->connect("other");
        other->execute(sql);
        QTRY_COMPARE_WITH_TIMEOUT(listed(), expected, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(valor(changedRow), changedValue, 10000);
        QCOMPARE(ds->field("Controle").asInteger(), 1);
        QCOMPARE(w->DBGrid1->currentIndex().row(), ds->currentRow());
    }

    // Once settled, an idle list sends no full re-read: over five seconds
    // the server sends the refresh connection at most the rows on screen.
    void idleListSendsNoFullRead() {
        db->exec(
            "INSERT INTO receber (Controle, Nome, NFCancelada, Valor) "
            "SELECT 100 + seq, CONCAT('AMANDA ', seq), 'N', seq FROM seq_1_to_300");
        throughRelay();
        search("A");
        QTRY_COMPARE_WITH_TIMEOUT(w->data()->MyReceber->rowCount(), 303, 20000);
        // Quiet: two ticks of the three lists (six statements) that brought
        // back one row each at most, and no answer on its way.
        int lastStatements = proxy->statementsSeen();
        qint64 lastRows = proxy->rowsFromServer();
        bool reached = false;  // the macro evaluates more than once
        auto quiet = [&] {
            if (reached) return true;
            const int s = proxy->statementsSeen();
            const qint64 r = proxy->rowsFromServer();
            if (s - lastStatements < 6 || w->data()->MyReceber->refreshInFlight()) return false;
            reached = r - lastRows <= s - lastStatements;
            lastStatements = s;
            lastRows = r;
            return reached;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 20000);
        const int first = w->DBGrid1->rowAt(0);
        const int last = w->DBGrid1->rowAt(w->DBGrid1->viewport()->height() - 1);
        QVERIFY(first >= 0 && last > first);
        const qint64 onScreen = last - first + 1;
        const qint64 rows0 = proxy->rowsFromServer();
        const int statements0 = proxy->statementsSeen();
        QTest::qWait(5000);                                   // measures an absence
        QVERIFY(proxy->statementsSeen() - statements0 >= 3);  // still asking
        QVERIFY2(proxy->rowsFromServer() - rows0 <= onScreen,
                 qPrintable(QString::number(proxy->rowsFromServer() - rows0)));
        // And a change still shows.
        db->exec("UPDATE receber SET Valor = 7 WHERE Controle = 250");
        QTRY_COMPARE_WITH_TIMEOUT(valor(250), QString("7.00"), 10000);
    }

    // A refresh waiting on a slow server leaves the window answering: typed
    // text shows, a search runs at once and its result is not overwritten
    // by the late refresh.
    void slowRefreshKeepsWindowResponsive() {
        throughRelay();
        search("A");
        Dataset *ds = w->data()->MyReceber;
        proxy->setAnswerDelay(2500);
        QTRY_VERIFY_WITH_TIMEOUT(ds->refreshInFlight(), 10000);
        // The event loop keeps turning meanwhile.
        int turns = 0;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, &probe, [&] { ++turns; });
        probe.start();
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 10, 10000);
        QVERIFY(ds->refreshInFlight());
        w->edtLocalizar->clear();
        QTest::keyClicks(w->edtLocalizar, "BRUNO");
        QCOMPARE(w->edtLocalizar->text(), QString("BRUNO"));
        btn("BtnPorNome")->click();
        QCOMPARE(listed(), QList<int>{3});
        QVERIFY(ds->refreshInFlight());  // the search did not wait for it
        // The late answer (to the old search) never reaches the list.
        QSignalSpy inserted(ds, &Dataset::rowsInserted);
        QSignalSpy removed(ds, &Dataset::rowsRemoved);
        QSignalSpy reset(ds, &Dataset::reset);
        proxy->setAnswerDelay(0);
        QTRY_VERIFY_WITH_TIMEOUT(!ds->refreshInFlight(), 30000);
        QCOMPARE(listed(), QList<int>{3});
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
    }

    // A row deleted elsewhere while the operator edits it: the save says so
    // and the row leaves the list.
    void deletedRowUnderEdit() {
        search("A");
        Dataset *ds = w->data()->MyReceber;
        QVERIFY(ds->locate("Controle", 2));
        btn("BtnAlterar")->click();
        QVERIFY(ds->isEditing());
        ds->field("Valor").setValue(77.0);
        db->exec("DELETE FROM receber WHERE Controle = 2");
        crtest::BoxRecorder boxes(QMessageBox::Ok);
        btn("BtnSalvar")->click();
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        QCOMPARE(
            boxes.texts,
            QStringList{"A parcela foi excluída em outra estação. A alteração não foi gravada."});
        QVERIFY(!ds->isEditing());
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM receber WHERE Controle = 2").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(listed(), (QList<int>{1, 4}), 10000);
    }

    // The refresh connection's losses count with the program's; when the
    // policy raises, the list stops following with the yellow note.
    void refreshLossesGoThroughThePolicy() {
        dm->MyConnection1->onConnectionLost = connectionLostPolicy;
        search("A");
        QLabel *note = w->findChild<QLabel *>("lblSemAtualizacao");
        QVERIFY(note->isHidden());
        RefreshService *svc = RefreshService::of(dm->MyConnection1);
        QTRY_VERIFY_WITH_TIMEOUT(svc->threadId() != 0, 10000);
        crtest::BoxRecorder boxes(QMessageBox::Ok);
        ConnectionLostCount() = 4;
        unsigned long id = svc->threadId();
        db->kill(id);
        QTRY_COMPARE_WITH_TIMEOUT(ConnectionLostCount(), 5, 10000);
        QVERIFY(note->isHidden());
        QVERIFY(w->data()->MyReceber->autoRefresh());
        // Connected again on a later tick; the next loss is raised.
        QTRY_VERIFY_WITH_TIMEOUT(svc->threadId() != id && svc->threadId() != 0, 10000);
        id = svc->threadId();
        db->kill(id);
        QTRY_VERIFY_WITH_TIMEOUT(!note->isHidden(), 10000);
        QCOMPARE(ConnectionLostCount(), 0);
        QVERIFY(!w->data()->MyReceber->autoRefresh());
        // The list no longer follows...
        db->exec("UPDATE receber SET Valor = 5 WHERE Controle = 1");
        // ...until the next search.
        search("A");
        QVERIFY(note->isHidden());
        QCOMPARE(valor(1), QString("5.00"));
        QVERIFY(w->data()->MyReceber->autoRefresh());
    }

    // A large search shows its first rows while the server still holds
    // back the rest; the window answers and the program's connection stays
    // free meanwhile; at the end the list is exactly the whole read's.
    void largeSearchStreams() {
        manyRows(3000);
        const QList<int> whole = wholeRead("MARCOS");
        QCOMPARE(whole.size(), 3000);
        QCOMPARE(whole.first(), 101);
        streamThroughHeldRelay(60000);
        search("MARCOS");
        Dataset *ds = w->data()->MyReceber;
        QVERIFY(ds->isStreaming());
        QVERIFY2(ds->rowCount() >= 100 && ds->rowCount() < 3000,
                 qPrintable(QString::number(ds->rowCount())));
        QCOMPARE(ds->currentRow(), 0);
        QCOMPARE(ds->value(0, "Nome").toString(), QString("MARCOS 00001"));
        // The window answers: typing goes into the search field.
        QTest::keyClicks(w->edtLocalizar, "XY");
        QCOMPARE(w->edtLocalizar->text(), QString("MARCOSXY"));
        // A save runs on the program's connection while the rows wait.
        ds->edit();
        ds->field("Valor").setValue(12.5);
        ds->post();
        QCOMPARE(db->scalar("SELECT Valor FROM receber WHERE Controle = 101").toString(),
                 QString("12.5"));
        QVERIFY(ds->isStreaming());
        proxy->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isStreaming(), 20000);
        QCOMPARE(listed(), whole);
        QCOMPARE(ds->currentRow(), 0);
        QCOMPARE(w->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(w->DBGrid1->model()->rowCount(), 3000);
        QCOMPARE(valor(101), QString("12.50"));
    }

    // A server silent before its first row (sorting the whole result): the
    // first screen is read on its own meanwhile; a save on it stays, and
    // once all is in the list is exactly the whole read's.
    void silentServerFirstScreenReadApart() {
        manyRows(3000);
        const QList<int> whole = wholeRead("MARCOS");
        proxy = std::make_unique<crtest::TcpProxy>(db->port());
        const int port = proxy->port();
        StreamRead::connectionHook() = [port](Connection &c) { c.setPort(port); };
        proxy->setAnswerDelay(300);
        search("MARCOS");
        Dataset *ds = w->data()->MyReceber;
        QVERIFY(ds->isStreaming());
        QCOMPARE(ds->rowCount(), 100);
        QCOMPARE(listed(), whole.mid(0, 100));
        ds->edit();
        ds->field("Valor").setValue(12.5);
        ds->post();
        proxy->setAnswerDelay(0);
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isStreaming(), 20000);
        QCOMPARE(listed(), whole);
        QCOMPARE(valor(101), QString("12.50"));
    }

    // The streamed search sends the server the very statement of the whole
    // read.
    void streamedSearchSendsTheSameStatement() {
        manyRows(300);
        QList<QByteArray> whole;
        dm->MyConnection1->onStatement = [&](const QByteArray &s) {
            if (s.contains("MARCOS")) whole << s;
        };
        wholeRead("MARCOS");
        dm->MyConnection1->onStatement = nullptr;
        auto streamed = std::make_shared<QList<QByteArray>>();
        auto lock = std::make_shared<std::mutex>();
        StreamRead::connectionHook() = [streamed, lock](Connection &c) {
            c.onStatement = [streamed, lock](const QByteArray &s) {
                std::lock_guard<std::mutex> g(*lock);
                if (s.contains("MARCOS")) *streamed << s;
            };
        };
        search("MARCOS");
        QTRY_VERIFY_WITH_TIMEOUT(!w->data()->MyReceber->isStreaming(), 20000);
        QCOMPARE(whole.size(), 1);
        std::lock_guard<std::mutex> g(*lock);
        QCOMPARE(*streamed, whole);
        QCOMPARE(listed().size(), 300);
    }

    // A new search while the first still streams shows only its own rows.
    void newSearchDropsOldStream() {
        manyRows(3000);
        streamThroughHeldRelay(60000);
        search("MARCOS");
        Dataset *ds = w->data()->MyReceber;
        QVERIFY(ds->isStreaming());
        search("ANA");
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isStreaming(), 20000);
        QCOMPARE(listed(), QList<int>{1});
        proxy->releaseHeld();
        QCoreApplication::processEvents();
        QCOMPARE(listed(), QList<int>{1});
        QVERIFY(!ds->isStreaming());
    }

    // A link lost while rows arrive goes through the loss policy: the open
    // runs again whole, or the list goes and the error is shown; never a
    // part of the list left as if it were all of it.
    void lostLinkMidStream_data() {
        QTest::addColumn<int>("lossesBefore");
        QTest::addColumn<bool>("raised");
        QTest::newRow("policy runs the search again") << 0 << false;
        QTest::newRow("policy raises") << 5 << true;
    }
    void lostLinkMidStream() {
        QFETCH(int, lossesBefore);
        QFETCH(bool, raised);
        manyRows(3000);
        dm->MyConnection1->onConnectionLost = connectionLostPolicy;
        const QList<int> whole = wholeRead("MARCOS");
        streamThroughHeldRelay(60000);
        search("MARCOS");
        Dataset *ds = w->data()->MyReceber;
        QVERIFY(ds->isStreaming());
        crtest::BoxRecorder boxes(QMessageBox::Ok);
        ConnectionLostCount() = lossesBefore;
        db->kill(ds->streamSessionId());
        if (raised) {
            QTRY_VERIFY_WITH_TIMEOUT(!ds->isStreaming(), 20000);
            QCOMPARE(ConnectionLostCount(), 0);
            QVERIFY(!ds->isActive());
            QCOMPARE(ds->rowCount(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(boxes.titles.size(), 1, 20000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ConnectionLostCount(), 1, 20000);
            // The search runs again from its start (held again by the relay).
            proxy->releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(ds->isActive() && !ds->isStreaming(), 20000);
            QCOMPARE(listed(), whole);
            QVERIFY(boxes.titles.isEmpty());
        }
        ConnectionLostCount() = 0;
    }
};

QTEST_MAIN(TstLiveRefresh)
#include "tst_live_refresh.moc"
