// Start-up offscreen through the real windows: the title, the missing
// operator name, an unreachable server, and the single-instance guard.
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/singleinstance.h"
#include "app/startup.h"
#include "data/tdm.h"
#include "receivables/ui/tfrmreceber.h"
#include "tests/support/boxes.h"
#include "tests/support/testdb.h"
#include "widgets/errorbox.h"
#include "widgets/tfrmgeral.h"

using namespace cr;

namespace {
using crtest::BoxRecorder;

// Writes body as UTF-8 to Admin.ini inside dir and returns that path. The file is flushed and
// closed when f goes out of scope, so the path can be read as soon as this returns. An empty body
// leaves an empty file.
QString writeIni(const QTemporaryDir &dir, const QString &body) {
    const QString path = dir.filePath("Admin.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(body.toUtf8());
    return path;
}
}  // namespace

// Every test here builds its own Startup or TDM against the one test database made in
// initTestCase, so they all share the rows inserted there.
class TstStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<crtest::TestDb> db;

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        db = std::make_unique<crtest::TestDb>("startup");
        // Two configuracao rows and two filial rows. Branch 3 goes in before branch 1, so a reader
        // that takes the first stored row gets 3, not the lowest code.
        db->exec("INSERT INTO configuracao (Nome) VALUES ('LOJA MODELO'), ('SEGUNDA LOJA')");
        db->exec("INSERT INTO filial (Codigofilial, Nomefilial) VALUES (3,'MATRIZ'),(1,'OUTRA')");
    }

    void titleShowsShopOperatorAndServer() {
        QTemporaryDir dir;
        // CRLF line ends here and LF in the other tests, so both forms of Admin.ini are read.
        const QString ini = writeIni(dir, QString("[LOCAL]\r\nSERVIDOR=127.0.0.1\r\nPORTA=%1\r\n"
                                                  "BANCO=%2\r\n")
                                              .arg(db->port())
                                              .arg(db->name()));
        // The third argument is the operator name, which shows in the title and comes back from
        // currentUserName.
        Startup s({"ContasReceber", "X", "MARIA"}, ini);
        QVERIFY(s.run());
        // The title joins a fixed update stamp, the first configuracao name, the operator and the
        // SERVIDOR host.
        QCOMPARE(s.mainWindow()->windowTitle(),
                 QString("Atualizado 04-02-2025 / 19:30  - Loja : LOJA MODELO -  Usuario : MARIA - "
                         "127.0.0.1"));
        QCOMPARE(QApplication::applicationName(), QString("Manutenção Contas a Receber"));
        QCOMPARE(currentUserName(), QString("MARIA"));
        // run() builds the period dialog hidden, and runPeriodDialog hands back that same
        // instance.
        QVERIFY(s.periodDialog() && !s.periodDialog()->isVisible());
        QCOMPARE(runPeriodDialog(), s.periodDialog());
        QCOMPARE(s.dm()->currentBranchCode(), 3);  // the first row, as stored
        QVERIFY(s.dm()->tbFilial->isActive());
        // Closing the main window closes tbConfiguracao, so companyName below must reopen it to
        // answer.
        s.mainWindow()->close();
        QVERIFY(!s.dm()->tbConfiguracao->isActive());
        // Readers open it again and get the first row.
        QCOMPARE(s.dm()->companyName(), QString("LOJA MODELO"));
    }

    // Late-charge settings that cannot be used as written: told once in one
    // box over the main window.
    void settingsWarningsOverTheMainWindow() {
        QTemporaryDir dir;
        const QString ini =
            writeIni(dir, QString("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\n"
                                  "MULTARECEBER=2,5\nCARENCIARECEBER=1,5\n")
                              .arg(db->port())
                              .arg(db->name()));
        Startup s({"ContasReceber", "X", "MARIA"}, ini);
        QVERIFY(s.run());
        // MULTARECEBER=2,5 is read with a comma decimal and held down to 2.0.
        QCOMPARE(settings().multaReceber, 2.0);
        // The recorder must exist before the warnings are shown so it can catch them. Both
        // warnings arrive as one text, joined by a newline under one title.
        BoxRecorder boxes;
        s.showSettingsWarnings();
        QCOMPARE(boxes.titles, QStringList{"Atenção"});
        QCOMPARE(boxes.texts,
                 QStringList{"A multa de 2,5% em Admin.ini passa do limite de 2% do Código de "
                             "Defesa do Consumidor; será usada 2%.\n[LOCAL] CARENCIARECEBER em "
                             "Admin.ini não é um número de dias válido; será usada 0."});
        s.mainWindow()->close();
    }

    // The first filial row is the current branch; the shift is the lowest
    // controle, and 0 when the table is empty.
    void sharedDatasetRows() {
        // A bare TDM opened by hand, without Startup, so the row readers are checked on their own.
        TDM dm;
        dm.MyConnection1->setHost("127.0.0.1");
        dm.MyConnection1->setPort(db->port());
        dm.MyConnection1->setDatabase(db->name());
        dm.MyConnection1->open();
        // turno is empty here, so the shift is 0.
        QCOMPARE(dm.currentShift(), 0);
        // Closed so that the next currentShift reads the rows inserted below.
        dm.tbturno->close();
        // Controle 2 goes in first, so getting 1 shows that the lowest controle wins over the
        // first stored row.
        db->exec("INSERT INTO turno (controle, descricao) VALUES (2,'TARDE'),(1,'MANHÃ')");
        QCOMPARE(dm.currentShift(), 1);
        QCOMPARE(dm.currentBranchName(), QString("MATRIZ"));
        // Emptied again so later tests find turno as it was.
        db->exec("DELETE FROM turno");
    }

    void missingOperatorNameEnds() {
        QTemporaryDir dir;
        // Only two arguments, so there is no operator name, and the Admin.ini is empty with no
        // server given.
        Startup s({"ContasReceber", "X"}, writeIni(dir, ""));
        BoxRecorder boxes;
        QVERIFY(!s.run());
        // The connection error (no server given) comes first, then the name.
        QCOMPARE(boxes.titles.size(), 2);
        QCOMPARE(boxes.titles.last(), QString("Erro de Inicialização"));
        QCOMPARE(boxes.texts.last(),
                 QString("Este sistema só pode ser executado através dos aplicativos da TELVO "
                         "SISTEMAS."));
    }

    void unreachableServerShowsErrorAndGoesOn() {
        QTemporaryDir dir;
        // A port nobody listens on.
        const QString ini = writeIni(dir, "[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=1\nBANCO=x\n");
        Startup s({"ContasReceber", "X", "JOAO"}, ini);
        BoxRecorder boxes;
        // A failed connection is reported, but run() still succeeds and the title still names the
        // operator and host.
        QVERIFY(s.run());
        QCOMPARE(boxes.titles, QStringList{"Manutenção Contas a Receber"});
        // Either connection error number is accepted; the text is printed if the check fails.
        QVERIFY2(boxes.texts[0].contains("2002") || boxes.texts[0].contains("2003"),
                 qPrintable(boxes.texts[0]));
        QVERIFY(s.mainWindow()->windowTitle().contains(" -  Usuario : JOAO - 127.0.0.1"));
    }

    // Nothing reaches the server: the one box says what to fix.
    void invalidTlsSettingRefusesAtStart() {
        QTemporaryDir dir;
        QTcpServer listener;
        // A real listener on the port written to the ini would see any connection attempt. None
        // arriving within 100 ms shows that the bad TLS value stopped start-up before connecting.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        // TLSBANCO only takes 1 or 0, so sim is refused.
        const QString ini = writeIni(dir, QString("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=x\n"
                                                  "TLSBANCO=sim\n")
                                              .arg(listener.serverPort()));
        Startup s({"ContasReceber", "X", "JOAO"}, ini);
        BoxRecorder boxes;
        QVERIFY(s.run());
        QCOMPARE(boxes.texts.value(0), QString("Valor inválido em [LOCAL] TLSBANCO: use 1 ou 0."));
        QVERIFY(!listener.waitForNewConnection(100));
    }

    void missingIniNamesThePath() {
        QTemporaryDir dir;
        // The path is never written, so Admin.ini does not exist.
        const QString ini = dir.filePath("Admin.ini");
        Startup s({"ContasReceber", "X", "JOAO"}, ini);
        BoxRecorder boxes;
        QVERIFY(s.run());
        // The missing-file line follows a newline and ends the first box's text with the full
        // path.
        QVERIFY2(boxes.texts.value(0).endsWith("\nAdmin.ini não encontrado ou ilegível: " + ini),
                 qPrintable(boxes.texts.value(0)));
    }

    void wrongDatabaseShowsError() {
        QTemporaryDir dir;
        const QString ini = writeIni(
            dir,
            QString("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=nao_existe\n").arg(db->port()));
        Startup s({"ContasReceber", "X", "JOAO"}, ini);
        BoxRecorder boxes;
        QVERIFY(s.run());
        // Exactly one box, naming the unknown database.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains("nao_existe"), qPrintable(boxes.texts[0]));
    }

    void errorBoundaryShowsTheBox() {
        BoxRecorder boxes;
        QWidget w;
        // guarded returns false when the call throws and shows only the DbError message, not its
        // SQL or code.
        QVERIFY(!guarded(&w, [] { throw DbError("falhou (1146)", "SELECT 1", 1146); }));
        QCOMPARE(boxes.texts, QStringList{"falhou (1146)"});
        // An error escaping a handler stops at the application, not the program.
        QPushButton b;
        // This handler throws inside the event loop. The box text recorded below shows that the
        // cr::Application built in main caught the error.
        QObject::connect(&b, &QPushButton::clicked, [] { throw DbError("no clique (2006)"); });
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(boxes.texts.last(), QString("no clique (2006)"));
    }

    void secondCopyBringsTheFirstToFront() {
        // The pid keeps the key distinct between runs at the same time.
        const QString key = "tst-single-" + QString::number(QCoreApplication::applicationPid());
        SingleInstance first(key);
        // No copy holds the key yet, so activation finds nothing.
        QVERIFY(!first.activateRunning());
        QVERIFY(first.listen());
        QWidget w;
        w.show();
        // Shown and then minimised, so the restore can be checked at the end.
        w.showMinimized();
        first.setWindow(&w);
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        // The second copy runs in another process, as it would for real.
        QProcess second;
        // Starts this same test binary with -second and the key, which main turns into the second
        // copy.
        second.start(QCoreApplication::applicationFilePath(), {"-second", key});
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
        // Exit code 0 means the helper's activateRunning reached the first copy.
        QCOMPARE(second.exitCode(), 0);
        // The request brought the window back from minimised.
        QVERIFY(!w.isMinimized());
    }
};

int main(int argc, char **argv) {
    // Helper mode for the single-instance test: act as the second copy.
    if (argc == 3 && qstrcmp(argv[1], "-second") == 0) {
        QCoreApplication app(argc, argv);
        // Exits 0 when a running copy was reached and 3 otherwise, which the test reads as the
        // exit code.
        return cr::SingleInstance(QString::fromLocal8Bit(argv[2])).activateRunning() ? 0 : 3;
    }
    // cr::Application rather than a plain QApplication, which the error-boundary test relies on
    // for exceptions thrown in handlers.
    cr::Application app(argc, argv);
    TstStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
