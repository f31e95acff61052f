// The command-line export as a scheduled job runs it: written into devices
// and pipes without replacing them, and one line on standard error per
// error in cron's bare environment.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/testdb.h"

namespace {

// Inside a private mount namespace with a /dev of its own (never the
// machine's devices): /dev/null, /dev/full, the FIFO /dev/fifo, read by a
// cat into $OUT/received, and /dev/stdout, the export's standard output
// redirected to the file $OUT/stdout. Prints the export's exit status and
// what the targets are afterwards.
//   $1 exporter  $2 Admin.ini  $3 format  $4 target under /dev  $5 OUT
const char *const kNamespaceScript = R"sh(
set -u
mount -t tmpfs none /dev || exit 90
mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 && mkfifo -m 666 /dev/fifo &&
  ln -s /proc/self/fd/1 /dev/stdout || exit 91
export TMPDIR="$5/tmp"
mkdir -p "$TMPDIR"
# A writer held open on the FIFO keeps the reader from waiting forever
# when the export never opens it; closed once the export is over.
exec 3<>/dev/fifo
cat /dev/fifo 3>&- >"$5/received" &
reader=$!
"$1" --relatorio TRptValesAberto --de 01/03/2025 --ate 31/03/2025 --ini "$2" \
  --formato "$3" --saida "/dev/$4" 3>&- >"$5/stdout" 2>"$5/stderr"
echo "exit=$?"
exec 3>&-
wait $reader
test -c /dev/null && echo "null=device"
test -c /dev/full && echo "full=device"
test -p /dev/fifo && echo "fifo=fifo"
test -L /dev/stdout && echo "stdout=link"
echo "dev=$(ls -A /dev | tr '\n' ' ')"
# Qt's own runtime folder aside, the temporary folder is left empty.
echo "tmp=$(ls -A "$TMPDIR" | grep -v '^runtime-' | tr '\n' ' ')"
)sh";

// Returns the file's whole content, or an empty array when it cannot be opened, so a missing
// received, stdout or stderr file compares equal to empty output instead of stopping the test.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Runs the export binary CR_HEADLESS_EXE as a separate process against one test database, then
// checks its exit code, its standard error text and the bytes it wrote.
class TstHeadless : public QObject {
    Q_OBJECT

    std::unique_ptr<crtest::TestDb> db;
    // Holds every settings file and output the cases write and is shared by all of them, so each
    // case removes its own output before running.
    QTemporaryDir dir;

    QString ini(const QString &name, int port, const QString &database, const QString &extra = {}) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral(
                    "[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\nFILTRORELATORIOFISCAL=A\n")
                    .arg(port)
                    .arg(database)
                    .toUtf8() +
                extra.toUtf8());
        return path;
    }

private slots:
    // Creates the database once for all cases. The configuracao row gives the 'LOJA TESTE' the txt
    // and csv outputs start with. The three open installments due 5 to 7 March 2025 add up to 100
    // + 250.5 + 49.75 = 400.25, the total intoDevices looks for as 400,25.
    void initTestCase() {
        QVERIFY(dir.isValid());
        db = std::make_unique<crtest::TestDb>("headless");
        db->exec("INSERT INTO configuracao (Nome) VALUES ('LOJA TESTE')");
        db->exec(
            "INSERT INTO receber (Controle, CodigoNota, Controles, CodigoCliente, Nome, "
            "DataEmissao, DataVenc, Valor, NFCancelada, Pago, CodigoParcela, Aplicacao, "
            "DescParcela) VALUES "
            "(1,'11','11/1',1,'ANA','2025-01-01','2025-03-05',100,'N','N',1,'CREDIARIO','C 3X'),"
            "(2,'12','12/1',2,'BRUNO','2025-01-01','2025-03-06',250.5,'N','N',1,'CREDIARIO','C "
            "3X'),"
            "(3,'13','13/1',3,'CARLA','2025-01-01','2025-03-07',49.75,'N','N',1,'CREDIARIO','C "
            "3X')");
    }

    // Gives four rows for each of the four formats, 16 in all. start is the prefix the FIFO's
    // reader or stdout must get, and it is left empty where nothing may arrive anywhere.
    void intoDevices_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("start");  // of what the FIFO's reader or stdout got
        for (const auto &[format, start] :
             {std::pair{"pdf", QByteArray("%PDF")},
              std::pair{"csv", QByteArray("\xEF\xBB\xBFLOJA")},
              std::pair{"txt", QByteArray("LOJA TESTE")}, std::pair{"xlsx", QByteArray("PK")}}) {
            // Whatever is written to /dev/null is discarded, so neither received nor stdout may
            // hold anything.
            QTest::addRow("%s into /dev/null", format) << format << "null" << 0 << QByteArray();
            // Writing to /dev/full fails, so the export must exit 3 with its single error line and
            // deliver no data.
            QTest::addRow("%s into a full device", format) << format << "full" << 3 << QByteArray();
            QTest::addRow("%s into a FIFO", format) << format << "fifo" << 0 << start;
            QTest::addRow("%s into /dev/stdout, a file", format)
                << format << "stdout" << 0 << start;
        }
    }
    // The test first checks that unshare may create a mount namespace, and skips otherwise so that
    // the machine's own /dev is never written. Only then does it run kNamespaceScript inside a
    // private namespace.
    void intoDevices() {
        QFETCH(QString, format);
        QFETCH(QString, target);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, start);
        QProcess probe;
        // Running true under unshare is a cheap permission check. A failure, a crash or a 30 s
        // timeout leads to QSKIP.
        probe.start("unshare", {"--mount", "--propagation", "private", "true"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            QSKIP(
                "unshare --mount is not permitted here (needs root or CAP_SYS_ADMIN); the "
                "export into devices is only tested inside a private /dev");

        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess p;
        // The "sh" after the script becomes $0 of sh -c, so the exporter lands in $1 and
        // out.path() in $5, in the order the script's comment lists.
        p.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", kNamespaceScript,
                            "sh", CR_HEADLESS_EXE, ini("Admin.ini", db->port(), db->name()), format,
                            target, out.path()});
        QVERIFY(p.waitForFinished(120000));
        const QString report = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(readAll(out.filePath("stderr")));
        // The export's own status is read from the script's report, so a non-zero status here
        // means the namespace setup or the shell failed. The report and stderr are shown to help
        // diagnosis.
        QVERIFY2(p.exitCode() == 0,
                 qPrintable(report + QString::fromUtf8(p.readAllStandardError())));
        const QStringList lines = report.split('\n', Qt::SkipEmptyParts);
        // The report must match exactly. The export's status comes first. Each target must keep
        // its original kind: the devices are still character devices, the FIFO is still a FIFO and
        // stdout is still a link. /dev must hold only those four names, and TMPDIR must be empty
        // apart from Qt's runtime folder. A rename over a target or a leftover temporary file
        // fails here.
        QCOMPARE(lines,
                 QStringList({QStringLiteral("exit=%1").arg(exitCode), "null=device", "full=device",
                              "fifo=fifo", "stdout=link", "dev=fifo full null stdout ", "tmp="}));
        // For /dev/stdout the exported bytes land in $OUT/stdout through the redirect. For the
        // other targets the cat reader copied them into received.
        const QByteArray received =
            readAll(out.filePath(target == "stdout" ? "stdout" : "received"));
        if (exitCode == 0) {
            QCOMPARE(err, QString());
        } else {
            // Exactly one line is expected, naming the path together with the system's error text.
            QCOMPARE(err,
                     QStringLiteral("Erro ao gravar \"/dev/full\": No space left on device\n"));
        }
        // Unless stdout is the target, nothing of the report may leak onto standard output.
        if (target != "stdout") QCOMPARE(readAll(out.filePath("stdout")), QByteArray());
        if (start.isEmpty()) {
            QCOMPARE(received, QByteArray());
        } else {
            QVERIFY2(received.startsWith(start), received.left(40).constData());
            // The CSV ends with the total row, 100 + 250.5 + 49.75 = 400,25 with a decimal comma,
            // and CRLF line endings.
            if (format == "csv") QVERIFY(received.endsWith(";;;;Valor Total =>;400,25\r\n"));
            if (format == "txt") QVERIFY(received.contains("400,25"));
        }
    }

    // An ordinary file reached through a symbolic link is replaced; the
    // link stays.
    void keepsLinks_data() {
        // Gives the same prefixes as intoDevices_data for the three binary-or-CSV formats.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("pdf") << "pdf" << QByteArray("%PDF");
        QTest::newRow("csv") << "csv" << QByteArray("\xEF\xBB\xBFLOJA");
        QTest::newRow("xlsx") << "xlsx" << QByteArray("PK");
    }
    // Creates arquivo.<fmt> holding "old" and a link atalho.<fmt> to it, then exports to the link.
    // The link must still be a link afterwards, and the real file must now start with the format's
    // prefix. No --formato is given, so each row relies on the output's extension to choose the
    // format.
    void keepsLinks() {
        QFETCH(QString, format);
        QFETCH(QByteArray, start);
        const QString real = dir.filePath("arquivo." + format);
        const QString link = dir.filePath("atalho." + format);
        // Clears what an earlier row or run left, because QFile::link fails when the link name
        // already exists.
        QFile::remove(real);
        QFile::remove(link);
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The link's target is relative, so it resolves against dir, where the link itself lives.
        QVERIFY(QFile::link("arquivo." + format, link));
        QProcess p;
        p.start(CR_HEADLESS_EXE,
                {"--relatorio", "TRptValesAberto", "--de", "01/03/2025", "--ate", "31/03/2025",
                 "--ini", ini("Admin.ini", db->port(), db->name()), "--saida", link});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(readAll(real).startsWith(start));
    }

    // Covers good settings, good settings with the xcb platform asked for but no display, port 1
    // expected to be unreachable, a database name that does not exist, and an output folder name
    // containing a line break. message is a prefix of the single stderr line expected.
    void cronEnvironment_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM, when set
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("report written") << "good"
                                        << "aberto.pdf"
                                        << "" << 0 << "";
        // Asking for xcb with no DISPLAY set must still produce the report and exit 0.
        QTest::newRow("desktop platform asked, no display") << "good"
                                                            << "aberto.pdf"
                                                            << "xcb" << 0 << "";
        QTest::newRow("server unreachable")
            << "unreachable"
            << "aberto.pdf"
            << "" << 2
            << "Erro no banco de dados: Não foi possível conectar ao servidor de banco de dados. "
               "— Can't connect to server on '127.0.0.1'";
        QTest::newRow("database missing")
            << "no database"
            << "aberto.pdf"
            << "" << 2
            << "Erro no banco de dados: O banco de dados informado não existe no servidor. — "
               "Unknown database 'cr_nao_existe' (1049)\n";
        // The folder name contains '\n', yet the error must still fit on one line, which
        // cronEnvironment checks by counting newlines.
        QTest::newRow("line break in the output's folder") << "good"
                                                           << "sem\npasta/aberto.pdf"
                                                           << "" << 3 << "Não é possível gravar em";
    }
    void cronEnvironment() {
        QFETCH(QString, setting);
        QFETCH(QString, output);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, platform);
        // Picks the settings file by row: the real port and database, then port 1, and otherwise
        // the missing database 'cr_nao_existe'.
        const QString settings = setting == "good" ? ini("cron.ini", db->port(), db->name())
                                 : setting == "unreachable"
                                     ? ini("unreachable.ini", 1, db->name())
                                     : ini("nodb.ini", db->port(), "cr_nao_existe");
        const QString out = dir.filePath(output);
        // Removes the output an earlier row may have left, so the final !exists check means
        // something.
        QFile::remove(out);
        // What cron gives a job: no display, no XDG_RUNTIME_DIR, no HOME.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        if (!platform.isEmpty()) env.insert("QT_QPA_PLATFORM", platform);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(CR_HEADLESS_EXE, {"--relatorio", "TRptValesAberto", "--de", "01/03/2025", "--ate",
                                  "31/03/2025", "--ini", settings, "--saida", out});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // A crash, for instance on a missing display, shows up here as CrashExit instead of
        // passing as a wrong exit code.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        if (exitCode == 0) {
            QCOMPARE(err, QString());
            QVERIFY(readAll(out).startsWith("%PDF"));
            return;
        }
        // There must be exactly one line: a single '\n', at the very end.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.endsWith('\n'));
        QVERIFY2(err.startsWith(message), qPrintable(err));
        // A failed export must leave no partial output file behind.
        QVERIFY(!QFile::exists(out));
    }

    // A late-charge setting that cannot be used as written: one line each on
    // standard error, the report still written, exit 0.
    void settingsWarnings_data() {
        // extra is appended inside [LOCAL] by ini(). message is the entire expected standard error
        // and is compared in full.
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("message");
        // 2,5 uses a decimal comma and is above the cap, so the fee used is 2%.
        QTest::newRow("fee above the limit")
            << "MULTARECEBER=2,5\n"
            << "A multa de 2,5% em Admin.ini passa do limite de 2% do Código de Defesa do "
               "Consumidor; será usada 2%.\n";
        // Two unreadable values give two lines, the fee first and then the grace period.
        QTest::newRow("fee and grace unreadable")
            << "MULTARECEBER=abc\nCARENCIARECEBER=-1\n"
            << "[LOCAL] MULTARECEBER em Admin.ini não é um percentual válido; será usada 0%.\n"
               "[LOCAL] CARENCIARECEBER em Admin.ini não é um número de dias válido; será usada "
               "0.\n";
    }
    // Even with warnings, the export must exit 0 and write a PDF.
    void settingsWarnings() {
        QFETCH(QString, extra);
        QFETCH(QString, message);
        const QString out = dir.filePath("avisos.pdf");
        QFile::remove(out);
        QProcess p;
        p.start(CR_HEADLESS_EXE,
                {"--relatorio", "TRptValesAberto", "--de", "01/03/2025", "--ate", "31/03/2025",
                 "--ini", ini("avisos.ini", db->port(), db->name(), extra), "--saida", out});
        QVERIFY(p.waitForFinished(120000));
        // Standard error is compared before the exit code, so a mismatch prints the warning text
        // first.
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), message);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(readAll(out).startsWith("%PDF"));
    }
};

// Only a QCoreApplication is created, since the export runs in its own process.
QTEST_GUILESS_MAIN(TstHeadless)
#include "tst_headless.moc"
