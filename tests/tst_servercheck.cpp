// The technician's side: --version, the account of Admin.ini, --verificar
// on servers with faults, and the TLS link (verified, refused).
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings.h"
#include "data/connectionfactory.h"
#include "tests/support/testdb.h"

namespace {

// The base for the helper script and schema paths. If CR_SOURCE_DIR is unset it is empty, and
// those paths start at "/".
QString sourceDir() { return qEnvironmentVariable("CR_SOURCE_DIR"); }

// The default exit code of -1 with empty output is what run returns when the process does not
// finish in time.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Waits up to 120 s. On a timeout it returns the default Run; on a crash the exit code is -1 but
// the output is still read. Both streams are decoded as UTF-8.
Run run(const QString &exe, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Runs the headless exporter's server check on one ini file, with the system environment.
Run check(const QString &ini) { return run(CR_HEADLESS_EXE, {"--verificar", "--ini", ini}); }

// The lines of a --verificar run that are not "OK: ...", in order.
QStringList notOkLines(const QString &out) {
    // Keeps the AVISO and ERRO lines and drops blank ones. serverCheck compares the result as an
    // ordered list.
    QStringList found;
    for (const QString &l : out.split(u'\n', Qt::SkipEmptyParts))
        if (!l.startsWith("OK: ")) found << l;
    return found;
}

// A private server of this suite's own (lower_case_table_names=0, TLS).
struct OwnServer {
    // dir is the data directory given to the script, and port is what the script printed on start
    // (0 until started).
    QString dir;
    int port = 0;
    // The server arguments reach the script through CR_DB_SERVER_ARGS. Any output that is not a
    // number gives port 0, a warning with the script's stderr, and false.
    bool start(const QString &d, const QString &args) {
        dir = d;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CR_DB_SERVER_ARGS", args);
        const Run r = run("bash", {sourceDir() + "/scripts/mariadb-private.sh", "start", dir}, env);
        port = r.out.trimmed().toInt();
        if (port == 0) qWarning() << r.err;
        return port > 0;
    }
    // Runs the statements through the script's sql mode with -e. The caller checks the exit code.
    Run sql(const QString &statements) const {
        return run("bash",
                   {sourceDir() + "/scripts/mariadb-private.sh", "sql", dir, "-e", statements});
    }
    // Does nothing before a start or after a stop. Clearing dir makes the destructor's call
    // harmless after an explicit stop.
    void stop() {
        if (!dir.isEmpty()) run("bash", {sourceDir() + "/scripts/mariadb-private.sh", "stop", dir});
        dir.clear();
    }
    // A failed QVERIFY returns early from the test, and this still stops the server.
    ~OwnServer() { stop(); }
};

// Runs in dir, so every file name in the arguments is relative to it. It fails on a 60 s timeout
// or a nonzero exit.
bool openssl(const QString &dir, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// A CA, and server certificates for 127.0.0.1 and for another address.
bool makeCertificates(const QString &dir) {
    // Writes an extension file holding one subjectAltName line, which the signing step reads
    // through -extfile.
    auto cnf = [&](const QString &name, const QString &san) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(QString("subjectAltName=%1\n").arg(san).toUtf8());
    };
    cnf("ok.ext", "IP:127.0.0.1");
    cnf("other.ext", "IP:10.9.8.7");
    // A self-signed CA valid for two days, with an unencrypted key (-nodes) so the signing steps
    // need no passphrase.
    if (!openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=Loja CA", "-keyout", "ca-key.pem", "-out", "ca.pem"}))
        return false;
    // For each name this makes a key and request, then signs it with the CA and that name's SAN
    // file. -CAcreateserial creates the serial file on the first signing.
    for (const QString n : {"ok", "other"}) {
        if (!openssl(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=servidor",
                           "-keyout", n + "-key.pem", "-out", n + ".csr"}) ||
            !openssl(dir,
                     {"x509", "-req", "-in", n + ".csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
                      "-CAcreateserial", "-days", "2", "-extfile", n + ".ext", "-out", n + ".pem"}))
            return false;
    }
    // The server starts with the ok pair under these names. QFile::copy does not overwrite, which
    // is why tls() removes them before putting the other pair in place.
    return QFile::copy(dir + "/ok.pem", dir + "/server.pem") &&
           QFile::copy(dir + "/ok-key.pem", dir + "/server-key.pem");
}

}  // namespace

// Checks the program's command-line side: --version, how Admin.ini keys become connection options,
// the --verificar report and its exit codes, and TLS connections.
class TstServerCheck : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The suite's shared database. initTestCase grants account rights on it, and wrongPassword and
    // the no-TLS case of tls() connect to it.
    std::unique_ptr<crtest::TestDb> db;
    // Its name carries the process id. It gets only data and temporary-table rights in
    // initTestCase and is dropped in cleanupTestCase.
    QString account;  // a least-privilege account on db

    QString writeIni(const QString &name, int port, const QString &database,
                     const QString &extra = {}) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QString("[LOCAL]\nSERVIDOR=127.0.0.1\nPORTA=%1\nBANCO=%2\n%3")
                    .arg(port)
                    .arg(database, extra)
                    .toUtf8());
        return path;
    }

private slots:
    // The process id in the account name keeps suites running in different processes from
    // colliding on one server account.
    void initTestCase() {
        QVERIFY(dir.isValid());
        db = std::make_unique<crtest::TestDb>("servercheck");
        account = QString("crchk%1").arg(QCoreApplication::applicationPid());
        db->exec(QString("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'Se-nha#1'").arg(account));
        db->exec(QString("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES ON `%1`.* "
                         "TO '%2'@'127.0.0.1'")
                     .arg(db->name(), account));
    }

    // Guards on db because initTestCase may have failed before creating it.
    void cleanupTestCase() {
        if (db) db->exec(QString("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(account));
    }

    // Both executables must print their own name and 1.0.0 followed by a newline.
    void version_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program") << QString(CR_PROGRAM_EXE) << "ContasReceber 1.0.0\n";
        QTest::newRow("exporter") << QString(CR_HEADLESS_EXE) << "ContasReceberRelatorio 1.0.0\n";
    }

    // Before any display: a platform that cannot open would end the run.
    void version() {
        QFETCH(QString, exe);
        QFETCH(QString, expected);
        // The environment is empty except for PATH and an xcb platform, with no display variable.
        // An exit code of 0 and an empty stderr therefore show that --version is answered before
        // the platform is opened.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("QT_QPA_PLATFORM", "xcb");
        const Run r = run(exe, {"--version"}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, expected);
        QCOMPARE(r.err, QString());
    }

    // With no keys, the suite's root account is used. A password containing ';' and '=' must come
    // through whole, and a missing SENHABANCO gives an empty password.
    void dbAccount_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("no keys: the suite's account") << ""
                                                      << "root"
                                                      << "kqv7315";
        QTest::newRow("own account") << "USUARIOBANCO=caixa1\nSENHABANCO=p;w=1\n"
                                     << "caixa1"
                                     << "p;w=1";
        QTest::newRow("own account without password") << "USUARIOBANCO=caixa1\n"
                                                      << "caixa1"
                                                      << "";
    }

    // Only the options are computed, so port 1 and database "x" are never contacted. None of the
    // rows asks for TLS or is refused.
    void dbAccount() {
        QFETCH(QString, ini);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const cr::ConnectionOptions o =
            cr::connectionOptions(cr::Settings::load(writeIni("acct.ini", 1, "x", ini)));
        QCOMPARE(o.user, user);
        QCOMPARE(o.password, password);
        QVERIFY(!o.tls);
        QVERIFY(o.refusal.isEmpty());
    }

    // Uses the real least-privilege account with a wrong password. The message must start with the
    // program's sentence, carry the server's own text, and never contain the password.
    void wrongPassword() {
        auto s = cr::Settings::load(
            writeIni("wrong.ini", db->port(), db->name(),
                     QString("USUARIOBANCO=%1\nSENHABANCO=errada\n").arg(account)));
        const auto c = cr::makeConnection(cr::connectionOptions(s), "wrong");
        try {
            c->open();
            QFAIL("a wrong password connected");
        } catch (const cr::DbError &e) {
            QVERIFY2(e.message().startsWith("Usuário ou senha do banco de dados recusados.\n"
                                            "Access denied for user"),
                     qPrintable(e.message()));
            QVERIFY(!e.message().contains("errada"));
        }
    }

    // The suites' switch: the program's connections log in as an account of
    // their own, which cannot change the schema.
    void leastPrivilegeSwitch() {
        // The variable is set only while this TestDb is built, so later TestDb objects in the
        // process use the normal account. The connection user must start with crlp_ and DROP TABLE
        // must fail with the privilege message. The count then confirms that receber still exists.
        qputenv("CR_TEST_LEAST_PRIVILEGE", "1");
        crtest::TestDb shop("lp");
        qunsetenv("CR_TEST_LEAST_PRIVILEGE");
        const auto c = shop.connect();
        QVERIFY(c->select("SELECT CURRENT_USER()").rows[0].raw(0).startsWith("crlp_"));
        try {
            c->execute("DROP TABLE receber");
            QFAIL("the account dropped a table");
        } catch (const cr::DbError &e) {
            QVERIFY2(e.message().startsWith("A conta do banco de dados não tem o privilégio que "
                                            "esta operação pede.\n"),
                     qPrintable(e.message()));
        }
        QCOMPARE(shop.scalar("SELECT COUNT(*) FROM receber").toInt(), 0);
    }

    // Rows with an ERRO line expect exit code 7, and a row with only an AVISO expects 0. The
    // placeholders {db} and {user} are filled in by serverCheck for both the damage and the
    // expected lines.
    void serverCheck_data() {
        QTest::addColumn<bool>("ownAccount");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("notOk");  // every line that is not "OK: ", in order
        QTest::newRow("clean least-privilege account") << true << "" << 0 << QStringList();
        QTest::newRow("root")
            << false << "" << 0
            << QStringList{
                   "AVISO: Privilégios: a conta root@127.0.0.1 tem muito mais do que o "
                   "programa precisa (todos os privilégios em todos os bancos (*.*); "
                   "GRANT OPTION). Crie uma conta só para ele (USUARIOBANCO e SENHABANCO) "
                   "com SELECT, INSERT, UPDATE, DELETE e CREATE TEMPORARY TABLES em `{db}`."};
        QTest::newRow("missing column, other family")
            << true << "ALTER TABLE receber DROP COLUMN DataVenc, MODIFY Valor VARCHAR(20)" << 7
            << QStringList{
                   "ERRO: Tabelas e colunas: faltam as colunas receber.DataVenc; "
                   "receber.Valor é texto (varchar), o programa espera número."};
        QTest::newRow("missing index")
            << true << "ALTER TABLE caixa DROP INDEX ix_caixa_data" << 0
            << QStringList{
                   "AVISO: Índice ausente em caixa(Data): buscas e baixas ficam lentas. "
                   "Crie fora do horário de expediente: ALTER TABLE `caixa` ADD INDEX "
                   "`ix_caixa_data` (`Data`), ALGORITHM=INPLACE, LOCK=NONE;"};
        QTest::newRow("missing privilege")
            << true
            << "REVOKE DELETE, CREATE TEMPORARY TABLES ON `{db}`.* FROM '{user}'@'127.0.0.1'" << 7
            << QStringList{
                   "ERRO: Privilégios: falta à conta {user}@127.0.0.1 no banco `{db}`: DELETE, "
                   "CREATE TEMPORARY TABLES. Como administrador: GRANT SELECT, INSERT, "
                   "UPDATE, DELETE, CREATE TEMPORARY TABLES ON `{db}`.* TO "
                   "'{user}'@'127.0.0.1';"};
    }

    // Each row gets a fresh database with its own account, separate from initTestCase's. The
    // damage is applied after the grants, so the REVOKE row removes rights just given.
    void serverCheck() {
        QFETCH(bool, ownAccount);
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QFETCH(QStringList, notOk);
        crtest::TestDb shop("chk");
        const QString user = QString("crchk%1b").arg(QCoreApplication::applicationPid());
        shop.exec(QString("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'Se-nha#2'").arg(user));
        shop.exec(QString("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES ON "
                          "`%1`.* TO '%2'@'127.0.0.1'")
                      .arg(shop.name(), user));
        auto fill = [&](QString t) {
            return t.replace("{db}", shop.name()).replace("{user}", user);
        };
        if (!damage.isEmpty()) shop.exec(fill(damage));
        const QString ini = writeIni(
            "check.ini", shop.port(), shop.name(),
            ownAccount ? QString("USUARIOBANCO=%1\nSENHABANCO=Se-nha#2\n").arg(user) : QString());
        const Run r = check(ini);
        // Dropped before any comparison, so a failing compare does not leave the account behind.
        shop.exec(QString("DROP USER '%1'@'127.0.0.1'").arg(user));
        QStringList expected;
        for (const QString &l : notOk) expected << fill(l);
        QCOMPARE(notOkLines(r.out), expected);
        // Every check has its line, in the fixed order.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 7);
        QVERIFY2(lines[0].startsWith(
                     QString("OK: Servidor 127.0.0.1:%1 alcançado: versão ").arg(shop.port())),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QString("OK: lower_case_table_names = 1."));
        QVERIFY(lines[2].startsWith("OK: Conjunto de caracteres do banco"));
        QVERIFY(lines[6].startsWith("OK: Relógio desta estação confere com o do servidor"));
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, exitCode);
    }

    // Listening and then closing gives a local port that nothing listens on. The check must stop
    // after a single ERRO line, with exit code 7.
    void serverCheckUnreachable() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const int port = closed.serverPort();
        closed.close();
        const Run r = check(writeIni("down.ini", port, "loja"));
        QCOMPARE(r.exitCode, 7);
        QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 1);
        QVERIFY2(r.out.startsWith(QString("ERRO: Conexão com o servidor 127.0.0.1:%1 falhou: Não "
                                          "foi possível conectar ao servidor de banco de dados. — ")
                                      .arg(port)),
                 qPrintable(r.out));
        // A missing ini also gives exit code 7, and its first line says the defaults apply.
        const Run missing = check(dir.filePath("nenhum/Admin.ini"));
        QCOMPARE(missing.exitCode, 7);
        QVERIFY(missing.out.startsWith(QString("ERRO: Admin.ini não encontrado ou ilegível em %1: "
                                               "valem os valores padrão.\n")
                                           .arg(dir.filePath("nenhum/Admin.ini"))));
    }

    // The server starts with lower_case_table_names=0 and the schema is loaded from
    // data/schema.sql through stdin. The case-sensitivity ERRO must be the first line that is not
    // OK.
    void caseSensitiveServer() {
        QTemporaryDir d;
        OwnServer srv;
        QVERIFY(srv.start(d.path() + "/srv", "--lower-case-table-names=0"));
        QCOMPARE(srv.sql("CREATE DATABASE loja").exitCode, 0);
        QProcess load;
        load.setStandardInputFile(sourceDir() + "/data/schema.sql");
        load.start("bash", {sourceDir() + "/scripts/mariadb-private.sh", "sql", srv.dir, "loja"});
        QVERIFY(load.waitForFinished(60000) && load.exitCode() == 0);
        const Run r = check(writeIni("lower.ini", srv.port, "loja"));
        QCOMPARE(r.exitCode, 7);
        QCOMPARE(notOkLines(r.out).value(0),  // the next line: root's AVISO
                 QString("ERRO: lower_case_table_names = 0: o servidor distingue maiúsculas nos "
                         "nomes das tabelas e as instruções do programa escrevem RECEBER, "
                         "Receber e receber. Configure lower_case_table_names = 1 no my.cnf "
                         "(seção [mysqld]) antes de criar o diretório de dados."));
    }

    // Neither "2" nor "sim" is accepted; the expected message allows only 1 or 0.
    void invalidTlsSetting_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("2") << "2";
        QTest::newRow("sim") << "sim";
    }

    // Refused before anything reaches the server.
    void invalidTlsSetting() {
        // Opening the connection must throw, and the check must end with the message and exit code
        // 7. The listener then shows no connection ever arrived, both already pending and within
        // 200 ms.
        QFETCH(QString, value);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString ini =
            writeIni("tls.ini", listener.serverPort(), "loja", "TLSBANCO=" + value + "\n");
        const auto c = cr::makeConnection(cr::connectionOptions(cr::Settings::load(ini)), "tlsbad");
        QVERIFY_THROWS_EXCEPTION(cr::DbError, c->open());
        const Run r = check(ini);
        QCOMPARE(r.exitCode, 7);
        QVERIFY2(r.out.endsWith(": Valor inválido em [LOCAL] TLSBANCO: use 1 ou 0.\n"),
                 qPrintable(r.out));
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(!listener.waitForNewConnection(200));
    }

    // The private server requires secure transport and presents the ok certificate signed by the
    // test CA. The CA file is copied next to the ini files so that its relative name resolves.
    void tls() {
        QTemporaryDir d;
        QVERIFY(makeCertificates(d.path()));
        OwnServer srv;
        QVERIFY(srv.start(d.path() + "/srv",
                          QString("--ssl-ca=%1/ca.pem --ssl-cert=%1/server.pem "
                                  "--ssl-key=%1/server-key.pem --require-secure-transport=ON")
                              .arg(d.path())));
        QCOMPARE(srv.sql("CREATE DATABASE loja").exitCode, 0);
        QFile::copy(d.path() + "/ca.pem", dir.filePath("ca-loja.pem"));

        // Verified against the CA file named relative to Admin.ini.
        const QString on =
            writeIni("tls-on.ini", srv.port, "loja", "TLSBANCO=1\nCERTIFICADOSBANCO=ca-loja.pem\n");
        {
            const auto c = cr::makeConnection(cr::connectionOptions(cr::Settings::load(on)), "tls");
            c->open();
            // A non-empty Ssl_cipher value shows that the session is encrypted.
            const cr::ResultSet rs = c->select("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
            QVERIFY(!rs.rows.isEmpty());
            QVERIFY(!rs.rows[0].raw(1).isEmpty());
            // A killed TLS session is a lost connection: reconnected, over TLS again.
            c->onConnectionLost = [] { return cr::Connection::LostAction::ReconnectExecute; };
            // The session is killed from a separate client. The next select must reconnect with a
            // new thread id and be encrypted again.
            const unsigned long first = c->threadId();
            QCOMPARE(srv.sql(QString("KILL CONNECTION %1").arg(first)).exitCode, 0);
            const cr::ResultSet again = c->select("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
            QVERIFY(c->threadId() != first);
            QVERIFY(!again.rows[0].raw(1).isEmpty());
        }
        // The check's first line must both report the server reached and end with ", conexão
        // TLS.".
        const Run ok = check(on);
        QVERIFY2(ok.out.startsWith(
                     QString("OK: Servidor 127.0.0.1:%1 alcançado: versão ").arg(srv.port)) &&
                     ok.out.section(u'\n', 0, 0).endsWith(", conexão TLS."),
                 qPrintable(ok.out));

        // Without TLS the server refuses; the system's CAs do not know ours.
        auto refused = [&](const QString &ini, const QString &sentence) {
            // Opening must throw, and the message must start with sentence; an empty sentence
            // accepts any message.
            const auto c = cr::makeConnection(cr::connectionOptions(cr::Settings::load(ini)), "r");
            try {
                c->open();
                QFAIL("connected");
            } catch (const cr::DbError &e) {
                QVERIFY2(e.message().startsWith(sentence), qPrintable(e.message()));
            }
        };
        // Without TLS the server itself refuses because of require-secure-transport, so any
        // message is accepted.
        refused(writeIni("plain.ini", srv.port, "loja"), "");  // the server's own refusal
        // TLSBANCO=1 without a CA file relies on the system's CAs, which do not know the test CA.
        refused(writeIni("sysca.ini", srv.port, "loja", "TLSBANCO=1\n"),
                "Conexão segura (TLS) com o servidor de banco de dados recusada: o servidor não "
                "oferece TLS ou o certificado dele não foi confirmado para este endereço.");

        // A certificate made out to another address.
        QFile::remove(d.path() + "/server.pem");
        QFile::remove(d.path() + "/server-key.pem");
        QVERIFY(QFile::copy(d.path() + "/other.pem", d.path() + "/server.pem"));
        QVERIFY(QFile::copy(d.path() + "/other-key.pem", d.path() + "/server-key.pem"));
        // FLUSH SSL makes the running server load the replaced files, so new sessions get the
        // other certificate and the verified connection and the check both fail.
        QCOMPARE(srv.sql("FLUSH SSL").exitCode, 0);
        refused(on,
                "Conexão segura (TLS) com o servidor de banco de dados recusada: o servidor não "
                "oferece TLS ou o certificado dele não foi confirmado para este endereço.");
        QCOMPARE(check(on).exitCode, 7);

        // TLS asked of a server without it (the suite's server).
        refused(writeIni("notls.ini", db->port(), db->name(), "TLSBANCO=1\n"),
                "Conexão segura (TLS) com o servidor de banco de dados recusada: o servidor não "
                "oferece TLS ou o certificado dele não foi confirmado para este endereço.");
    }
};

// QTEST_GUILESS_MAIN is enough here: this suite opens no windows and only starts processes and
// connections.
QTEST_GUILESS_MAIN(TstServerCheck)
#include "tst_servercheck.moc"
